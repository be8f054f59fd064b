// Callers' passwords as the board keeps them: hashes made by the system's
// crypt library (libxcrypt), with the strongest method it offers (yescrypt
// on Debian), never the password itself.
//
// A password is the caller's text in the board's characters (CP437), as the
// console reads it at the login prompt and the users command stores it, so
// the same password matches from a CP437 and from a UTF-8 terminal.
#pragma once

#include <string>
#include <string_view>

#include "board/jam/jam_file.h"

namespace board {

// Passwords shorter than this are refused when one is set.
inline constexpr size_t kShortestPassword = 4;
// The longest password the login prompt takes.
inline constexpr size_t kLongestPassword = 64;

// The reason a password cannot be set (too short, too long, a control
// byte); empty when it can.
std::string PasswordFault(std::string_view password);

// A new hash of password with a fresh random salt.
[[nodiscard]] jam::Status HashPassword(std::string_view password, std::string& hash);

// True when password is the one hash was made from. The comparison takes
// the same time wherever the two differ; a hash that is no crypt hash
// matches nothing.
bool PasswordMatches(std::string_view password, std::string_view hash);

// Hashes password against a hash of no caller's password, and matches
// nothing: a name that has no password costs the same time as one that
// has, so the time of an answer tells nobody which names are known.
void SpendAPasswordCheck(std::string_view password);

// Zeroes a password's bytes where it stood, before its memory goes.
void ForgetPassword(std::string& password);

}  // namespace board
