// Where a caller calls from: the other end of a TCP socket, or what the
// server that started the board says in the environment, taken only as
// far as it looks like an address and a port.
#include "board/terminal/peer_address.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/harness/scoped_env.h"

namespace {

// A connected pair of loopback TCP sockets; closed when it goes.
struct LoopbackPair {
  int listener = -1, client = -1, server = -1;
  explicit LoopbackPair(int family) {
    listener = socket(family, SOCK_STREAM, 0);
    sockaddr_storage address{};
    socklen_t size = 0;
    if (family == AF_INET) {
      auto& four = reinterpret_cast<sockaddr_in&>(address);
      four.sin_family = AF_INET;
      four.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      size = sizeof four;
    } else {
      auto& six = reinterpret_cast<sockaddr_in6&>(address);
      six.sin6_family = AF_INET6;
      six.sin6_addr = in6addr_loopback;
      size = sizeof six;
    }
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    client = socket(family, SOCK_STREAM, 0);
    if (connect(client, reinterpret_cast<sockaddr*>(&address), size) != 0) return;
    server = accept(listener, nullptr, nullptr);
  }
  ~LoopbackPair() {
    for (int fd : {listener, client, server})
      if (fd >= 0) close(fd);
  }
  // The client's port, as the server's side sees its peer.
  int ClientPort() const {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    getsockname(client, reinterpret_cast<sockaddr*>(&address), &size);
    return address.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port)
                                        : ntohs(reinterpret_cast<sockaddr_in6&>(address).sin6_port);
  }
};

TEST(PeerAddress, TheOtherEndOfATcpSocketAndNothingForAPipe) {
  LoopbackPair four(AF_INET);
  ASSERT_GE(four.server, 0);
  EXPECT_EQ(board::SocketPeer(four.server), "127.0.0.1:" + std::to_string(four.ClientPort()));
  LoopbackPair six(AF_INET6);
  if (six.server >= 0) {  // a machine without IPv6 has no such socket
    EXPECT_EQ(board::SocketPeer(six.server), "[::1]:" + std::to_string(six.ClientPort()));
  }
  int line[2];
  ASSERT_EQ(pipe(line), 0);
  EXPECT_EQ(board::SocketPeer(line[0]), "");
  close(line[0]);
  close(line[1]);
}

TEST(PeerAddress, TheEnvironmentOfTheServerThatStartedTheBoard) {
  // The tests' stdin is no TCP socket: the environment speaks.
  ASSERT_EQ(board::SocketPeer(STDIN_FILENO), "");
  struct Case {
    std::vector<std::pair<std::string, std::string>> variables;
    std::string address;
  };
  const std::vector<Case> cases = {
      {{{"SOCAT_PEERADDR", "192.0.2.4"}, {"SOCAT_PEERPORT", "5023"}}, "192.0.2.4:5023"},
      {{{"REMOTE_ADDR", "2001:db8::7"}, {"REMOTE_PORT", "40000"}}, "[2001:db8::7]:40000"},
      {{{"SSH_CLIENT", "198.51.100.3 51234 22"}}, "198.51.100.3:51234"},
      {{{"SOCAT_PEERADDR", "192.0.2.4"}, {"SOCAT_PEERPORT", "50x"}}, "192.0.2.4"},
      // Words that are no address never reach the log.
      {{{"SOCAT_PEERADDR", "1.2.3.4\nforged log line"}}, ""},
      {{{"REMOTE_ADDR", "$(reboot)"}}, ""},
      {{}, ""},
  };
  for (const Case& test : cases) {
    std::vector<std::unique_ptr<harness::ScopedEnv>> set;
    for (const char* name : {"SOCAT_PEERADDR", "SOCAT_PEERPORT", "REMOTE_ADDR", "REMOTE_PORT", "SSH_CLIENT"})
      set.push_back(std::make_unique<harness::ScopedEnv>(name, ""));
    for (const auto& [name, value] : test.variables)
      set.push_back(std::make_unique<harness::ScopedEnv>(name, value));
    EXPECT_EQ(board::CallerAddress(), test.address) << (test.variables.empty() ? "" : test.variables[0].second);
    while (!set.empty()) set.pop_back();  // the last set first: each puts back what it found
  }
}

}  // namespace
