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

// A command refused for bad use: status 1, nothing on stdout, and one line
// on stderr saying why. words name the case in a failure.
inline void ExpectRefusedInOneLine(const CommandResult& result, const std::vector<std::string>& words) {
  std::string shown;
  for (const std::string& word : words) shown += word + " ";
  EXPECT_EQ(result.status, 1) << shown;
  EXPECT_EQ(result.out, "") << shown;
  ASSERT_FALSE(result.err.empty()) << shown;
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << shown << result.err;
}

// A command line the command cannot take: status 2, nothing on stdout, and
// on stderr a line "velquin-board COMMAND: why" followed by the command's
// usage. words name the case in a failure; words[0] is the command.
inline void ExpectUsageError(const CommandResult& result, const std::vector<std::string>& words) {
  std::string shown;
  for (const std::string& word : words) shown += word + " ";
  EXPECT_EQ(result.status, 2) << shown << result.err;
  EXPECT_EQ(result.out, "") << shown;
  const std::string command = "velquin-board " + (words.empty() ? std::string() : words[0]);
  EXPECT_EQ(result.err.rfind(command + ": ", 0), 0u) << shown << result.err;
  EXPECT_NE(result.err.find("\nusage: " + command + " "), std::string::npos) << shown << result.err;
}

}  // namespace harness
