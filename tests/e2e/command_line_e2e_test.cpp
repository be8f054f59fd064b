// The real program's command line as users of any program expect it: help
// and the version on stdout with status 0, every command's --help, and a
// command line it cannot take answered with the command's usage on stderr
// and status 2, making nothing; no option-like word is ever taken for a
// path.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness/scratch_test.h"

namespace {

namespace fs = std::filesystem;

struct Ran {
  int status = -1;
  std::string out, err;
};

class CommandLine : public harness::ScratchTest {
 protected:
  // Runs the program in the scratch directory with no terminal on stdin.
  Ran Run(const std::vector<std::string>& words) {
    std::string line = "cd '" + dir_ + "' && '" + VELQUIN_BOARD_PROGRAM + "'";
    for (const std::string& word : words) line += " '" + word + "'";
    line += " </dev/null >'" + dir_ + "out' 2>'" + dir_ + "err'";
    const int status = std::system(line.c_str());
    Ran ran{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read("out"), Read("err")};
    fs::remove(dir_ + "out");
    fs::remove(dir_ + "err");
    return ran;
  }
  // What the scratch directory holds, beside the captured output.
  std::vector<std::string> Made() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    return names;
  }
};

const char* const kCommands[] = {"init", "check", "call", "demo", "msgbase", "users", "activity", "protocols"};

TEST_F(CommandLine, HelpAndVersionGoToStdoutWithStatusZero) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--help"}, {"-h"}, {"help"}, {"help", "--help"}}) {
    Ran help = Run(words);
    EXPECT_EQ(help.status, 0) << words[0] << help.err;
    EXPECT_EQ(help.err, "") << words[0];
    EXPECT_EQ(help.out.rfind("usage: velquin-board COMMAND", 0), 0u) << help.out;
    for (const char* command : kCommands)
      EXPECT_NE(help.out.find("\n  " + std::string(command) + " "), std::string::npos) << command << help.out;
  }
  Ran version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "velquin-board " VELQUIN_VERSION "\n");
  EXPECT_EQ(version.err, "");
}

TEST_F(CommandLine, EveryCommandShowsItsOwnUsageForHelpAndMakesNothing) {
  for (const char* command : kCommands) {
    const std::string usage = "usage: velquin-board " + std::string(command) + " ";
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{command, "--help"}, {command, "-h"}, {"help", command},
          {command, "board.cfg", "--help"}}) {
      Ran help = Run(words);
      EXPECT_EQ(help.status, 0) << command << help.err;
      EXPECT_EQ(help.err, "") << command;
      EXPECT_EQ(help.out.rfind(usage, 0), 0u) << command << ": " << help.out;
    }
  }
  // demo --help made no demo board called --help, and started no call.
  EXPECT_TRUE(Made().empty()) << Made().front();
}

TEST_F(CommandLine, AUsageErrorIsStatusTwoOrForACallOneWithTheCommandsUsageOnStderr) {
  struct Case {
    std::vector<std::string> words;
    const char* usage;  // whose usage follows the line saying what is wrong
  };
  const Case cases[] = {
      {{}, "velquin-board COMMAND"},
      {{"frobnicate"}, "velquin-board COMMAND"},
      {{"help", "frobnicate"}, "velquin-board COMMAND"},
      {{"check"}, "velquin-board check"},
      {{"check", "--verbose"}, "velquin-board check"},
      {{"check", "board.cfg", "--as"}, "velquin-board check"},
      {{"demo", "--fast"}, "velquin-board demo"},
      {{"demo", "one", "two"}, "velquin-board demo"},
      {{"init", "--force"}, "velquin-board init"},
      {{"call", "board.cfg"}, "velquin-board call"},
      {{"call", "board.cfg", "--local", "--node", "0"}, "velquin-board call"},
      {{"call", "board.cfg", "--drop", "--local"}, "velquin-board call"},
      {{"msgbase", "board.cfg", "frobnicate"}, "velquin-board msgbase"},
      {{"users", "board.cfg", "add"}, "velquin-board users"},
      {{"activity", "board.cfg", "trim"}, "velquin-board activity"},
      {{"activity", "board.cfg", "trim", "--keep", "many"}, "velquin-board activity"},
      {{"protocols", "-", "PROTOCOL.PRO", "extra"}, "velquin-board protocols"},
      {{"protocols", "--in", "PROTOCOL.PRO"}, "velquin-board protocols"},
  };
  for (const Case& c : cases) {
    const std::string shown = c.words.empty() ? "(nothing)" : c.words[0] + " ...";
    Ran ran = Run(c.words);
    // A call's 2 is the caller's hang-up, an ordinary end to a service: its
    // usage errors are set-up errors.
    const bool runsACall = !c.words.empty() && (c.words[0] == "call" || c.words[0] == "demo");
    EXPECT_EQ(ran.status, runsACall ? 1 : 2) << shown << ran.err;
    EXPECT_EQ(ran.out, "") << shown;
    const size_t usage = ran.err.find("\nusage: " + std::string(c.usage));
    ASSERT_NE(usage, std::string::npos) << shown << ": " << ran.err;
    // One line first says what is wrong, naming the program (and the command).
    EXPECT_EQ(ran.err.rfind("velquin-board", 0), 0u) << ran.err;
    EXPECT_EQ(ran.err.find('\n'), usage) << ran.err;
  }
  EXPECT_TRUE(Made().empty()) << Made().front();
}

}  // namespace
