// Where the caller calls from, for the board's log: the address and port of
// the other end of the socket that inetd or a systemd socket unit
// (Accept=yes) hands the board as stdin, or what the server that started
// the board says in its environment (socat's SOCAT_PEERADDR and
// SOCAT_PEERPORT, systemd's REMOTE_ADDR and REMOTE_PORT, ssh's SSH_CLIENT).
#pragma once

#include <string>

namespace board {

// "192.0.2.1:4000", "[2001:db8::1]:4000", or "" when fd is no TCP socket.
std::string SocketPeer(int fd);

// The peer of the socket on stdin, else the environment's; "" when neither
// says. The environment's words are taken only as far as they look like an
// address and a port, so nothing a client can put there reaches the log.
std::string CallerAddress();

}  // namespace board
