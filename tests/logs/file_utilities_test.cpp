// Clearing files by pattern, and filtering MAILER.INI by one atomic rename.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "host/host.h"
#include "board/dos/dos_names.h"
#include "logs/delete_matching.h"
#include "logs/dos_wildcard.h"
#include "logs/remove_ini_lines.h"
#include "tests/harness/door_session.h"

namespace {

using harness::DoorSession;
using harness::FixtureBoard;

TEST(DeleteMatching, DeletesMatchingNormalFilesOnlyInTheNamedDirectory) {
  FixtureBoard board;
  // The names mix upper and lower case, because a pattern such as *.NDX has to take personal.ndx
  // too. NDX.TXT has the same letters in the wrong place.
  for (const char* name : {"node1/001.NDX", "node1/017.NDX", "node1/personal.ndx", "node1/KEEP.DAT",
                           "node1/NDX.TXT", "upload/A.REP", "upload/b.rep", "upload/C.MSG"})
    board.WriteFile(name, "x");
  DoorSession call(board, {.ansi = false});
  std::string upload = board.Dir() + "upload/";
  call.Run([&] {
    // With an empty directory the files in node1/ are the ones that go, while upload/ is reached
    // by its full path. The last call names a directory that does not exist and has to return
    // quietly.
    DeleteMatching("*.NDX", "");
    DeleteMatching("*.REP", upload.c_str());
    DeleteMatching("*.ZZZ", "/no/such/dir/");
  });
  for (const char* gone : {"node1/001.NDX", "node1/017.NDX", "node1/personal.ndx", "upload/A.REP",
                           "upload/b.rep"})
    EXPECT_FALSE(board.Exists(gone)) << gone;
  for (const char* kept : {"node1/KEEP.DAT", "node1/NDX.TXT", "upload/C.MSG"})
    EXPECT_TRUE(board.Exists(kept)) << kept;
  std::vector<std::string> deleted = call.CallsOf("FileDelete");
  EXPECT_NE(std::find(deleted.begin(), deleted.end(), upload + "A.REP"), deleted.end())
      << "deleted by its full path";
}

TEST(DeleteMatching, SeveralPatternsAtOnceDeleteWhatAnyMatchesInOneSearch) {
  FixtureBoard board;
  for (const char* name : {"node1/001.NDX", "node1/personal.ndx", "node1/MYBB7.QWK", "node1/door.id",
                           "node1/KEEP.DAT", "node1/NDX.TXT", "node1/DOOR.IDX", "node1/QWK"})
    board.WriteFile(name, "x");
  DoorSession call(board, {.ansi = false});
  // DOOR.ID has no wildcard, so it takes door.id but not DOOR.IDX. QWK has no dot and does not
  // match *.QWK. SESSION.TXT matches nothing here, which must not disturb the other patterns.
  call.Run([] { DeleteMatchingAny({"*.QWK", "*.NDX", "DOOR.ID", "SESSION.TXT"}, ""); });
  for (const char* gone : {"node1/001.NDX", "node1/personal.ndx", "node1/MYBB7.QWK", "node1/door.id"})
    EXPECT_FALSE(board.Exists(gone)) << gone;
  for (const char* kept : {"node1/KEEP.DAT", "node1/NDX.TXT", "node1/DOOR.IDX", "node1/QWK"})
    EXPECT_TRUE(board.Exists(kept)) << kept;
  // Four patterns searched one after another would show four calls.
  EXPECT_EQ(call.CallsOf("FindFirst").size(), 1u);
}

// The door's matcher takes the names the runtime's search takes.
TEST(DeleteMatching, TheDoorsWildcardMatchesAsTheSearchDoes) {
  // Each of the 14 patterns meets each of the 21 names, 294 pairs in all. No expected answers are
  // listed: the test asks only that both matchers agree, so a change to one of them has to be made
  // in the other too. Dots at the end, missing extensions and repeated stars are among the cases.
  const char* patterns[] = {"*.QWK", "*.NDX", "DOOR.ID", "*", "**", "*.*", "A?.TXT", "???.NDX", "NAME",
                            "NAME.", "*.", "MYBB*.Q?K", "*X*.*", "a*b*c.d"};
  const char* names[] = {"MYBB7.QWK", "mybb12.qwk", "001.NDX", "1.NDX", "personal.ndx", "DOOR.ID",
                         "door.id", "DOOR.IDX", "NAME", "NAME.", "name.txt", "A.TXT", "AB.TXT",
                         "ABC.TXT", "x.y.QWK", "QWK", ".QWK", "axbxc.d", "abc.d", "acb.d", "X"};
  for (const char* pattern : patterns)
    for (const char* name : names)
      EXPECT_EQ(MatchesDosWildcard(pattern, name), board::MatchesWildcard(pattern, name))
          << pattern << " against " << name;
}

TEST(RemoveIniLines, DropsLinesHoldingTheExactTextByOneRename) {
  struct Case {
    std::string before;
    std::string after;
  };
  // The text may stand anywhere in a line, so "LastSerial 3" goes along with "Serial=12", but case
  // counts and "serial=5" stays. The other two cases, no match and an empty file, must come back
  // byte for byte.
  const Case cases[] = {
      {"Serial=12\r\nLastSerial 3\r\nserial=5\r\n", "serial=5\r\n"},
      {"Name=x\r\nPath=y\r\n", "Name=x\r\nPath=y\r\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    for (int node : {1, 2}) {
      // A fresh board for each case and node, so the calls and files checked below come from a
      // single run.
      FixtureBoard board;
      board.WriteFile("system/MAILER.INI", c.before);
      DoorSession call(board, {.ansi = false, .node = node});
      call.Run([] { RemoveIniLines("Serial"); });
      EXPECT_EQ(board.ReadFile("system/MAILER.INI"), c.after) << c.before;
      for (const std::string& deleted : call.CallsOf("FileDelete"))
        EXPECT_EQ(deleted.find("MAILER.INI"), std::string::npos) << "never deleted before the rename";
      // Through a temporary file of the node's own, so nodes never share one.
      const std::string temporary = "MAILR00" + std::to_string(node) + ".TMP";
      // One rename is expected in each case, even where no line is dropped.
      ASSERT_EQ(call.CallsOf("FileRename").size(), 1u);
      // The call is recorded as source, comma, target. For node 2 the source is MAILR002.TMP, in
      // the same directory as the target.
      EXPECT_EQ(call.CallsOf("FileRename")[0],
                board.SystemDir() + temporary + "," + board.SystemDir() + "MAILER.INI");
      EXPECT_FALSE(board.Exists("system/" + temporary));
    }
  }
}

TEST(RemoveIniLines, MissingFileChangesNothingAndLongLinesGoInPieces) {
  FixtureBoard board;
  DoorSession call(board, {.ansi = false});
  call.Run([] { RemoveIniLines("Serial"); });
  // With no file to filter, neither an empty MAILER.INI nor a temporary file may appear.
  EXPECT_FALSE(board.Exists("system/MAILER.INI"));
  EXPECT_FALSE(board.Exists("system/MAILR001.TMP"));

  // A 300-character line: its first piece of 249 holds the text and goes;
  // the rest is tested by itself and stays.
  std::string line = "Serial" + std::string(243, 'a') + std::string(51, 'b') + "\r\n";
  board.WriteFile("system/MAILER.INI", line + "Keep=1\r\n");
  DoorSession second(board, {.ansi = false});
  second.Run([] { RemoveIniLines("Serial"); });
  // The dropped piece, 6 + 243 = 249 characters, ends before the line break. The break stays with
  // the 51 that remain, so Keep=1 still starts a line of its own.
  EXPECT_EQ(board.ReadFile("system/MAILER.INI"), std::string(51, 'b') + "\r\nKeep=1\r\n");
}

}  // namespace
