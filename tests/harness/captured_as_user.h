// Runs one of the board program's commands as RunCaptured does, but in a
// child process that has taken on another user's rights (only root can),
// as a sysop who is not root would run it.
//
//   harness::CommandResult result = harness::RunCapturedAs("nobody", board::RunInitCommand, {...});
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "board/setup/service_user.h"
#include "tests/harness/captured_command.h"

namespace harness {

inline CommandResult RunCapturedAs(const std::string& user, int (*command)(int, char**),
                                   std::vector<std::string> words) {
  board::ServiceUser who;
  EXPECT_TRUE(board::FindServiceUser(user, who).ok()) << user;
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    CommandResult result{1, "", "cannot become " + user + "\n"};
    if (board::BecomeUser(who).ok()) result = RunCaptured(command, words);
    // status, then the lengths of out and err, then both.
    const std::string framed = std::to_string(result.status) + " " + std::to_string(result.out.size()) + " " +
                               std::to_string(result.err.size()) + "\n" + result.out + result.err;
    for (size_t written = 0; written < framed.size();) {
      ssize_t step = write(fds[1], framed.data() + written, framed.size() - written);
      if (step <= 0) break;
      written += static_cast<size_t>(step);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string framed;
  char buffer[4096];
  for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) framed.append(buffer, static_cast<size_t>(got));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  CommandResult result{-1, "", ""};
  size_t outSize = 0, errSize = 0;
  const size_t header = framed.find('\n');
  if (header == std::string::npos ||
      std::sscanf(framed.c_str(), "%d %zu %zu", &result.status, &outSize, &errSize) != 3 ||
      framed.size() != header + 1 + outSize + errSize) {
    ADD_FAILURE() << "the command as " << user << " gave no result";
    return result;
  }
  result.out = framed.substr(header + 1, outSize);
  result.err = framed.substr(header + 1 + outSize);
  return result;
}

}  // namespace harness
