// The login of a call made with --login: before the door starts, on the
// caller's line, the board asks who calls (his name, then his password) and
// makes the call for the caller who logged in.
//
// There is no Call yet: the login has a Console of its own over the
// connection and a waiter of its own in force, which watch what a call's
// waits watch (a hang-up, SIGHUP, SIGTERM) and end the login at once. Each
// prompt waits at most login_seconds for its answer, however many keys come
// before it.
//
// A caller has kLoginTries tries. A try fails on an unknown name, a caller
// with no password set, or a wrong password; the caller is never told
// which. Each failure is a line of the board's log, with the caller's
// address when it is known, and is followed by a pause that doubles each
// time (1, 2, 4 seconds). Where board.cfg allows it (sign_up = yes) a name
// that the board does not know may sign up instead: the board says so,
// asks for the password twice and stores its hash; the caller's record is
// made by the call, as a first-time caller's is.
#pragma once

#include <functional>
#include <string>

#include "board/config/board_config.h"
#include "board/terminal/connection.h"
#include "board/terminal/console.h"

namespace board {

inline constexpr int kLoginTries = 3;

enum class LoginEnd {
  kLoggedIn,
  kRefused,  // no try of kLoginTries was good
  kHungUp,   // the caller hung up, or SIGHUP or SIGTERM came
  kSilent,   // a prompt had no answer within login_seconds
};

struct LoginResult {
  LoginEnd end = LoginEnd::kRefused;
  std::string name;        // who logged in, as the user file keeps names
  bool signedUp = false;   // he signed up on this call
  // The last byte read was the CR of his Enter (for the call's console).
  bool afterCarriageReturn = false;
};

struct LoginPlace {
  const BoardConfig* config = nullptr;
  Connection* connection = nullptr;
  ConsoleOptions console;
  std::string address;  // where the caller calls from; "" when not known
  // Writes one line of the board's log (the node is the writer's to add).
  std::function<void(const std::string& line)> log;
};

// Runs the login; its result says how it ended and who logged in.
LoginResult RunLogin(const LoginPlace& place);

}  // namespace board
