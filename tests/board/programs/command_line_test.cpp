// The data text of a program run taken apart: option codes, "/c", words,
// "**" as "*", and DOS wildcards matched against a directory.
#include "board/programs/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/board/programs/scratch_directory.h"

namespace {

using board::CommandLine;
using board::ParseDataText;
using programs_test::ScratchDirectory;
using programs_test::WriteFile;

// Rows of data texts go through ParseDataText, and the option flags and word list that come back
// are compared field by field. ExpandFileArgument then runs on a real scratch directory, so its
// matching is checked against files that exist, a directory and a link. The last test calls the
// path helpers on fixed strings and needs no files.
struct SplitCase {
  const char* text;
  bool shell, quiet, noPause, swap;
  std::vector<std::string> words;
};

TEST(CommandLine, SplitsCodesAndWords) {
  // In "*Q*Nsz" the program name follows the last code with no blank, so "sz" is the first word.
  // Only a "**" pair shrinks: "***" gives "**", while the single star in "a*b" stays.
  const SplitCase cases[] = {
      {"*N*Q*C /c PKZIP.EXE /n/MYBB42.QWK **.NDX MESSAGES.DAT BLT-0.** ", true, true, true, false,
       {"PKZIP.EXE", "/n/MYBB42.QWK", "*.NDX", "MESSAGES.DAT", "BLT-0.*"}},
      {"*N*Q*X*C /c ARJ.EXE E -u /up/ABC.REP /up/*.*", true, true, true, true,
       {"ARJ.EXE", "E", "-u", "/up/ABC.REP", "/up/*.*"}},
      {"*Q*Nsz -b -e /PB/ABC1.QWK", false, true, true, false, {"sz", "-b", "-e", "/PB/ABC1.QWK"}},
      {"*N*Q*C", true, true, true, false, {}},
      {"", false, false, false, false, {}},
      // Without *C the "/c" is an ordinary word; DOS has no quoting.
      {"/c  a\t\"b c\"  ", false, false, false, false, {"/c", "a", "\"b", "c\""}},
      {"x *** a*b", false, false, false, false, {"x", "**", "a*b"}},
  };
  for (const SplitCase& test : cases) {
    SCOPED_TRACE(test.text);
    CommandLine line = ParseDataText(test.text);
    EXPECT_EQ(line.options.commandShell, test.shell);
    EXPECT_EQ(line.options.quiet, test.quiet);
    EXPECT_EQ(line.options.noPause, test.noPause);
    EXPECT_EQ(line.options.swapOut, test.swap);
    EXPECT_EQ(line.words, test.words);
  }
}

TEST(CommandLine, WildcardsMatchWithoutRegardToCase) {
  ScratchDirectory scratch;
  std::string dir = scratch.Sub("node");
  for (const char* name : {"a.ndx", "B.NDX", "010.Ndx", "messages.dat", "blt-0.1", "BLT-0.22"})
    WriteFile(dir + name, "x");
  std::filesystem::create_directory(dir + "sub.ndx");                   // a directory
  // This link and the directory above both fit "*.NDX", yet no row expects them: only regular
  // files count, even when SUB.NDX is named in full.
  std::filesystem::create_symlink(dir + "a.ndx", dir + "link.ndx");     // a link
  struct Case {
    std::string pattern;
    std::vector<std::string> names;
  } cases[] = {
      {dir + "*.NDX", {"010.Ndx", "B.NDX", "a.ndx"}},
      {dir + "?.ndx", {"B.NDX", "a.ndx"}},
      {dir + "BLT-0.*", {"BLT-0.22", "blt-0.1"}},
      {dir + "MESSAGES.DAT", {"messages.dat"}},
      {dir + "*.QWK", {}},
      {dir + "NOSUCH.DAT", {}},
      {dir + "SUB.NDX", {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.pattern);
    std::vector<std::string> expected;
    for (const std::string& name : test.names) expected.push_back(dir + name);
    // The order counts too: names come back in byte order, digits before capitals before small
    // letters, so 010.Ndx, B.NDX, a.ndx.
    EXPECT_EQ(board::ExpandFileArgument(test.pattern), expected);
  }
}

TEST(CommandLine, PathPartsAndAbsolutePaths) {
  EXPECT_EQ(board::DirectoryPart("C:\\UP\\*.*"), "C:\\UP\\");
  EXPECT_EQ(board::NamePart("C:\\UP\\*.*"), "*.*");
  EXPECT_EQ(board::DirectoryPart("ABC.REP"), "");
  // A relative name that looks like an option comes out as an absolute path.
  std::string path = board::AbsolutePath("-rf");
  // front() on an empty string is undefined, so the test must stop here.
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
}

}  // namespace
