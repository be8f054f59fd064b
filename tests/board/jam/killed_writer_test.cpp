// A writer killed in the middle of adding a message, at each of its writes
// in turn: strace stops the board program's `msgbase post` with SIGKILL as
// it enters its n-th pwrite.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "board/jam/jam_reader.h"
#include "tests/harness/fixture_board.h"

namespace {

// The messages of a base read whole; -1 when it does not read.
int PresentMessages(const std::string& stem) {
  board::jam::Reader reader;
  uint32_t present = 0;
  if (!reader.Open(stem).ok() || !reader.ReadEveryMessage(present).ok()) return -1;
  return static_cast<int>(present);
}

uint32_t CountedMessages(const std::string& stem) {
  board::jam::Reader reader;
  return reader.Open(stem).ok() ? reader.Base().activeMsgs : 0;
}

// Posts a line as `msgbase post` does; killed as it enters its pwrite number
// killAt when that is not 0. The program's exit status (128 + 9 when killed).
int Post(harness::FixtureBoard& board, int killAt) {
  board.WriteFile("note.txt", "A notice\n");
  std::string post = std::string(VELQUIN_BOARD_PROGRAM) + " msgbase " + board.ConfigPath() +
                     " post 1 --from Sysop --to All --subject Notice --file " + board.Dir() +
                     "note.txt >/dev/null";
  // The leak checker cannot run in a process strace already traces, and
  // would fail a post that ran to its end.
  if (killAt > 0)
    post = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 exec "
           "strace -o /dev/null -e trace=pwrite64 -e inject=pwrite64:signal=KILL:when=" +
           std::to_string(killAt) + " " + post;
  int status = std::system((post + " 2>/dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(KilledWriter, APostKilledAtAnyWriteLeavesABaseTheNextPostCountsRight) {
  for (int killAt = 1; killAt <= 6; ++killAt) {
    SCOPED_TRACE("killed at write " + std::to_string(killAt));
    harness::FixtureBoard board;
    board.Area({.number = 1});
    board.Message(1, {.subject = "First"});
    const std::string stem = board.Config().areas[0].basePath;

    int killed = Post(board, killAt);
    ASSERT_TRUE(killed == 137 || killed == 0) << "status " << killed;
    // The message is there whole or not at all.
    int present = PresentMessages(stem);
    EXPECT_TRUE(present == 1 || present == 2) << present;
    if (killed == 0) {
      EXPECT_EQ(present, 2);
    }

    ASSERT_EQ(Post(board, 0), 0);
    EXPECT_EQ(PresentMessages(stem), present + 1);
    EXPECT_EQ(CountedMessages(stem), static_cast<uint32_t>(present + 1));
  }
}

}  // namespace
