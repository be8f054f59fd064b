// Names of files that came from a caller: those DOS could not have held are
// renamed so that no later command text can be changed by them.
#include <gtest/gtest.h>

#include "board/programs/safe_unpack.h"
#include "tests/board/programs/scratch_directory.h"

namespace {

using programs_test::ReadFile;
using programs_test::ScratchDirectory;
using programs_test::Tree;
using programs_test::WriteFile;

TEST(SafeNames, KeepsDosNamesAndReplacesTheRest) {
  const std::pair<std::string, std::string> cases[] = {
      {"DEMO1.REP", "DEMO1.REP"},
      {"demo_1-x.rep", "demo_1-x.rep"},
      {"VQ~1.REP", "VQ~1.REP"},
      {"!#$%&'()@^`{}~.REP", "!#$%&'()@^`{}~.REP"},  // every mark DOS allowed
      {"caf\xe9.REP", "caf\xe9.REP"},
      {"my reply.REP", "my_reply.REP"},
      {"a;$(touch PWNED).REP", "a_$(touch_PWNED).REP"},
      {"it's\"q\".REP", "it's_q_.REP"},
      {"`x`|&<>.REP", "`x`_&__.REP"},
      {"A[1]+B,C=D:E.REP", "A_1__B_C_D_E.REP"},
      {"up/../x\\y.REP", "up_.._x_y.REP"},
      {"wild*?.REP", "wild__.REP"},
      {std::string("ctl\x01\x1b[2J\x7f.REP"), "ctl___2J_.REP"},
      {"-rf.REP", "_rf.REP"},
      {".hidden", "_hidden"},
      {"..", "_."},
      {"", "UNNAMED"},
  };
  for (const auto& [name, safe] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(board::SafeDosName(name), safe);
  }
}

TEST(SafeNames, RenameKeepsOtherFilesAndPicksAFreeName) {
  ScratchDirectory scratch;
  std::string dir = scratch.Path();
  WriteFile(dir + "MY_REPLY.REP", "older");  // the safe name is taken (other case)
  WriteFile(dir + "my reply.REP", "new");
  WriteFile(dir + "PLAIN.REP", "plain");

  EXPECT_EQ(board::RenameToSafeName(dir, "PLAIN.REP"), "PLAIN.REP");
  std::string renamed = board::RenameToSafeName(dir, "my reply.REP");
  EXPECT_EQ(renamed, "my_reply_1.REP");
  EXPECT_EQ(ReadFile(dir + renamed), "new");
  EXPECT_EQ(ReadFile(dir + "MY_REPLY.REP"), "older");
  EXPECT_EQ(Tree(dir), (std::vector<std::string>{"MY_REPLY.REP", "PLAIN.REP", "my_reply_1.REP"}));
}

}  // namespace
