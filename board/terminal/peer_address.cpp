/*
 * Finds the caller's network address as text, from the socket on standard input or else from
 * environment variables. Each source yields an empty string when it has nothing usable, and the
 * first non-empty result wins. Text from the environment must pass a check of length and
 * characters before it is used, while socket addresses are formatted from their binary form; both
 * are put together by the same helper.
 */
#include "board/terminal/peer_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace board {

namespace {

// Hex digits, dots and colons (and a zone's letters after '%'): what an
// IPv4 or IPv6 address is written with.
bool LooksLikeAddress(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  for (char c : text) {
    bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                   c == '.' || c == ':' || c == '%' || c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

// Empty text fails as well, so a missing port and a malformed one are treated alike.
bool LooksLikePort(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Brackets keep the colons of an IPv6 address apart from the one before the port: "::1" with "23"
// gives "[::1]:23". An empty port leaves out its colon too.
std::string Joined(std::string_view address, std::string_view port) {
  bool six = address.find(':') != std::string_view::npos;
  std::string joined = six ? "[" + std::string(address) + "]" : std::string(address);
  if (!port.empty()) joined += ":" + std::string(port);
  return joined;
}

// The address and port from two variables of the environment.
std::string FromVariables(const char* addressName, const char* portName) {
  const char* address = std::getenv(addressName);
  if (address == nullptr || !LooksLikeAddress(address)) return {};
  const char* port = std::getenv(portName);
  // A bad port costs only the port; the address is still returned.
  return Joined(address, port != nullptr && LooksLikePort(port) ? port : "");
}

// ssh's "ADDRESS PORT LOCALPORT".
std::string FromSshClient() {
  const char* value = std::getenv("SSH_CLIENT");
  if (value == nullptr) return {};
  std::string_view words(value);
  size_t space = words.find(' ');
  // Without a space, find gives npos and substr takes the whole value as the address.
  std::string_view address = words.substr(0, space);
  if (!LooksLikeAddress(address)) return {};
  std::string_view port;
  if (space != std::string_view::npos) {
    port = words.substr(space + 1);
    port = port.substr(0, port.find(' '));
  }
  return Joined(address, LooksLikePort(port) ? port : "");
}

}  // namespace

std::string SocketPeer(int fd) {
  // Large enough for either family; ss_family then tells which cast is valid.
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return {};
  char text[INET6_ADDRSTRLEN] = {};
  if (peer.ss_family == AF_INET) {
    const auto& four = reinterpret_cast<const sockaddr_in&>(peer);
    if (!inet_ntop(AF_INET, &four.sin_addr, text, sizeof text)) return {};
    return Joined(text, std::to_string(ntohs(four.sin_port)));
  }
  if (peer.ss_family == AF_INET6) {
    const auto& six = reinterpret_cast<const sockaddr_in6&>(peer);
    if (!inet_ntop(AF_INET6, &six.sin6_addr, text, sizeof text)) return {};
    // An IPv4 caller on an IPv6 socket is shown as IPv4.
    std::string_view shown(text);
    // The prefix is 7 characters long, hence substr(7). What remains has no colon, so it is joined
    // without brackets.
    if (shown.starts_with("::ffff:") && shown.find('.') != std::string_view::npos)
      return Joined(shown.substr(7), std::to_string(ntohs(six.sin6_port)));
    return Joined(shown, std::to_string(ntohs(six.sin6_port)));
  }
  return {};  // a pipe, a terminal, a local socket: no address
}

std::string CallerAddress() {
  // The list's order is the precedence. All four sources are queried before the loop starts, even
  // when the socket already gave an address.
  for (std::string address : {SocketPeer(STDIN_FILENO), FromVariables("SOCAT_PEERADDR", "SOCAT_PEERPORT"),
                              FromVariables("REMOTE_ADDR", "REMOTE_PORT"), FromSshClient()})
    if (!address.empty()) return address;
  return {};
}

}  // namespace board
