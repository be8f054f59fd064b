// Runs one of the board program's commands in-process, as main would, with
// its stdout and stderr captured.
//
//   harness::CommandResult result = harness::RunCaptured(board::RunUsersCommand,
//                                                        {"users", cfg, "list"});
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace harness {

struct CommandResult {
  int status;
  std::string out, err;
};

inline CommandResult RunCaptured(int (*command)(int, char**), std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int status = command(static_cast<int>(argv.size()), argv.data());
  std::fflush(stdout);
  std::fflush(stderr);
  CommandResult result{status, "", ""};
  result.out = testing::internal::GetCapturedStdout();
  result.err = testing::internal::GetCapturedStderr();
  return result;
}

}  // namespace harness
