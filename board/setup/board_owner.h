// A new board given to the user its calls run as (init --owner): every
// file and directory init made owned by that user and group, with the
// modes the service needs and that keep the group (the sysops) in:
//   the board's own directory  2750  the user writes its log and user file
//                                    there; not group-writable, because it
//                                    is the user's home under ssh, and sshd
//                                    refuses his keys below a home that a
//                                    group with other members can write
//   every directory below it   2770  the group keeps access to what the
//                                    calls make (the set-group-id bit)
//   files                      0660  but a file made for its owner alone
//                                    (0600) stays so
// Nothing that was in the directory before init is touched.
#pragma once

#include <set>
#include <string>

#include "board/jam/jam_file.h"
#include "board/setup/service_user.h"

namespace board {

inline constexpr unsigned kBoardDirectoryMode = 02750;
inline constexpr unsigned kWrittenDirectoryMode = 02770;
inline constexpr unsigned kBoardFileMode = 0660;
inline constexpr unsigned kPrivateFileMode = 0600;

// Every path below root now (none when root is missing).
std::set<std::string> PathsBelow(const std::string& root);

// True when root can be given to the user: missing, empty or his already.
bool MayTakeOver(const std::string& root, const ServiceUser& user);

// Gives root and every path below it that is not in before to the user.
[[nodiscard]] jam::Status GiveBoardTo(const std::string& root, const std::set<std::string>& before,
                                      const ServiceUser& user);

}  // namespace board
