// A listening port on the loopback that starts a command for each
// connection, as inetd or a systemd socket unit does (socat plays them),
// for tests that call the board over a real TCP line.
#pragma once

#include <memory>
#include <string>

#include "tests/harness/pty_call.h"

namespace harness {

// A port on the loopback that is free now.
int FreePort();

// Listens on port (127.0.0.1 only) and runs the shell command for every
// connection, with the connection on its stdin and stdout; socat's log goes
// to logFile. Returns once it listens. Destroying it stops it.
std::unique_ptr<PtyCall> ListenOn(int port, const std::string& command, const std::string& logFile);

}  // namespace harness
