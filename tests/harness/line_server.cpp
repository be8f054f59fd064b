/*
 * Finds an unused loopback port and starts socat on it, using socat's own log to tell when
 * connections can be made.
 */
#include "tests/harness/line_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace harness {

namespace {
bool Listening(const std::string& logFile) {
  std::ifstream in(logFile);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str().find("listening on") != std::string::npos;
}
}  // namespace

// The port is left at zero, so bind lets the kernel choose one and getsockname tells which;
// closing the socket frees it for ListenOn().
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

std::unique_ptr<PtyCall> ListenOn(int port, const std::string& command, const std::string& logFile) {
  auto listener = std::make_unique<PtyCall>(std::vector<std::string>{
      "/usr/bin/socat", "-d", "-d", "-lf", logFile,
      "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork", "SYSTEM:" + command});
  // Looks every 20 ms, at most 500 times. logFile should be new: "listening on" from an earlier
  // run would end the wait at once.
  for (int waited = 0; waited < 10000 && !Listening(logFile); waited += 20) usleep(20 * 1000);
  return listener;
}

}  // namespace harness
