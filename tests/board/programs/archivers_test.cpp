// The door's packing and unpacking commands run with the real archivers:
// every file goes into the archive (listed back by the archiver itself),
// runs add to an archive that already exists, and unpacking puts the files,
// without their directories, into the target.
#include <gtest/gtest.h>

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "board/programs/outside_programs.h"
#include "board/programs/program_runner.h"
#include "tests/board/programs/scratch_directory.h"
#include "tests/harness/scoped_umask.h"

namespace {

using programs_test::ReadFile;
using programs_test::ScratchDirectory;
using programs_test::TestContext;
using programs_test::Tree;
using programs_test::WriteFile;

struct Archiver {
  const char* name;
  const char* pack;    // the door's packCommand
  const char* unpack;  // the door's unpackCommand
  std::vector<std::string> list;  // lists an archive (its path appended)
};

const Archiver kArchivers[] = {
    {"zip", "*N*Q*C /c PKZIP.EXE", "*N*Q*C /c PKUNZIP.EXE -o", {"unzip", "-l"}},
    {"arj", "*N*Q*X*C /c ARJ.EXE A", "*N*Q*X*C /c ARJ.EXE E -u", {"arj", "l"}},
    {"lha", "*N*Q*C /c LHA.EXE A", "*N*Q*C /c LHA.EXE E", {"lhasa", "l"}},
};

// What the archiver lists for archive, as one text.
std::string Listing(const Archiver& archiver, const std::string& archive, const ScratchDirectory& scratch) {
  board::ProgramRun run;
  run.argv = archiver.list;
  run.argv.push_back(archive);
  run.logFile = scratch.Path() + "listing.txt";
  ::unlink(run.logFile.c_str());
  board::ProgramResult result = board::RunProgramVector(run);
  EXPECT_TRUE(result.ran);
  EXPECT_EQ(result.exitCode, 0);
  return ReadFile(run.logFile);
}

// Runs from the node directory, as the board does for the door.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDirectory() { std::filesystem::current_path(before_); }

 private:
  std::filesystem::path before_;
};

void PrintTo(const Archiver& archiver, std::ostream* out) { *out << archiver.name; }

class ArchiverTest : public ::testing::TestWithParam<Archiver> {};

TEST_P(ArchiverTest, PacksEveryFileInSeveralRunsAndUnpacksThemFlat) {
  const Archiver& archiver = GetParam();
  ScratchDirectory scratch;
  std::string node = scratch.Sub("node1");
  std::string ansi = scratch.Sub("Display Files");  // a blank in a directory name
  for (const char* name : {"000.NDX", "001.ndx", "PERSONAL.NDX", "MESSAGES.DAT", "DOOR.ID", "CONTROL.DAT"})
    WriteFile(node + name, std::string("packet file ") + name);
  for (const char* name : {"intro.ans", "NEWS.ANS", "BLT-0.1", "blt-0.2"})
    WriteFile(ansi + name, std::string("display file ") + name);
  // The ANSI directory is given without its blank, as the runtime resolves
  // it; the names in it are matched without regard to case.
  std::string display = scratch.Sub("display");
  for (const char* name : {"intro.ans", "NEWS.ANS", "BLT-0.1", "blt-0.2"})
    WriteFile(display + name, std::string("display file ") + name);
  TestContext test(scratch, nullptr, true);

  {
    InDirectory inNode(node);
    // Runs naming the same archive, as the door splits a long list; the
    // door takes any exit status but 0 for a failed run. The last run names
    // only files this board does not have (GOODBYE.ANS is missing too).
    const std::string head = std::string(archiver.pack) + " MYBB42.QWK ";
    for (const std::string& rest : {std::string("**.NDX MESSAGES.DAT"),
                                    std::string("DOOR.ID CONTROL.DAT ") + display + "INTRO.ANS",
                                    display + "NEWS.ANS " + display + "GOODBYE.ANS " + display + "BLT-0.** ",
                                    display + "NEWFILES.DAT " + display + "BLT-1.** "}) {
      board::ProgramResult result = board::RunProgram(head + rest, test.context);
      EXPECT_TRUE(result.ran) << head + rest;
      EXPECT_EQ(result.exitCode, 0) << head + rest << "\n" << ReadFile(test.config.logFile);
    }
  }
  EXPECT_NE(ReadFile(test.config.logFile).find("nothing to add to " + node + "MYBB42.QWK; it stays as it is"),
            std::string::npos);
  ASSERT_TRUE(std::filesystem::exists(node + "MYBB42.QWK")) << ReadFile(test.config.logFile);
  std::string listing = Listing(archiver, node + "MYBB42.QWK", scratch);
  for (const char* name : {"000.NDX", "001.ndx", "PERSONAL.NDX", "MESSAGES.DAT", "DOOR.ID",
                           "CONTROL.DAT", "intro.ans", "NEWS.ANS", "BLT-0.1", "blt-0.2"}) {
    // lhasa shows the names of a DOS-style archive in lower case.
    bool found = listing.find(name) != std::string::npos;
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    found = found || listing.find(lower) != std::string::npos;
    EXPECT_TRUE(found) << name << " missing from\n" << listing;
  }
  // No member carries a directory (the archive's own path heads the listing).
  EXPECT_EQ(listing.find(node + "MESSAGES.DAT"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("display/"), std::string::npos) << listing;
  // The archive is all that the runs left in the node directory.
  EXPECT_EQ(Tree(node).size(), 7u) << ::testing::PrintToString(Tree(node));

  // Unpacking it as a reply packet: into the target, flat, the door's "*.*".
  std::string up = scratch.Sub("up");
  std::filesystem::copy_file(node + "MYBB42.QWK", up + "DEMO1.REP");
  board::ProgramResult result = board::RunProgram(
      std::string(archiver.unpack) + " " + up + "DEMO1.REP " + up + "*.*", test.context);
  EXPECT_TRUE(result.ran);
  EXPECT_EQ(result.exitCode, 0) << ReadFile(test.config.logFile);
  std::vector<std::string> unpacked = Tree(up);
  EXPECT_EQ(unpacked.size(), 11u) << ::testing::PrintToString(unpacked);
  for (const std::string& entry : unpacked) EXPECT_EQ(entry.find('/'), std::string::npos) << entry;
  bool sawMessages = false;
  for (const std::string& entry : unpacked) {
    if (strcasecmp(entry.c_str(), "MESSAGES.DAT") == 0) {
      sawMessages = true;
      EXPECT_EQ(ReadFile(up + entry), "packet file MESSAGES.DAT");
    }
  }
  EXPECT_TRUE(sawMessages);
}

// unzip and arj give an unpacked file the rights its archive stored,
// whatever the umask; a caller's reply packet is unpacked as the board's
// own file all the same.
TEST_P(ArchiverTest, UnpackedFilesTakeTheBoardsUmaskNotTheArchivesRights) {
  const Archiver& archiver = GetParam();
  ScratchDirectory scratch;
  std::string caller = scratch.Sub("caller");
  WriteFile(caller + "DEMO.MSG", "the caller's replies");
  ASSERT_EQ(::chmod((caller + "DEMO.MSG").c_str(), 0777), 0);
  TestContext test(scratch, nullptr, true);
  {
    InDirectory inCaller(caller);
    ASSERT_EQ(board::RunProgram(std::string(archiver.pack) + " DEMO.REP DEMO.MSG", test.context).exitCode, 0)
        << ReadFile(test.config.logFile);
  }

  harness::ScopedUmask boards(007);
  std::string up = scratch.Sub("up");
  board::ProgramResult result = board::RunProgram(
      std::string(archiver.unpack) + " " + caller + "DEMO.REP " + up + "*.*", test.context);
  EXPECT_EQ(result.exitCode, 0) << ReadFile(test.config.logFile);
  ASSERT_EQ(Tree(up).size(), 1u) << ::testing::PrintToString(Tree(up));
  struct stat info {};
  ASSERT_EQ(::stat((up + Tree(up).front()).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07, 0u) << std::oct << (info.st_mode & 07777);
  EXPECT_EQ(info.st_mode & S_IRUSR, S_IRUSR) << std::oct << (info.st_mode & 07777);
}

INSTANTIATE_TEST_SUITE_P(RealPrograms, ArchiverTest, ::testing::ValuesIn(kArchivers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Archivers, UnknownDosProgramAndMissingArchiveAreRefused) {
  ScratchDirectory scratch;
  TestContext test(scratch);
  std::string up = scratch.Sub("up");
  const std::string texts[] = {
      "*N*Q*C /c FORMAT.COM C:",
      "*N*Q*C /c PKUNZIP.EXE -o " + up + "NONE.REP " + up + "*.*",
      "*N*Q*C /c PKZIP.EXE " + up + "X.QWK " + up + "*.NDX",     // nothing to add
      "*N*Q*C /c LHA.EXE E " + up + "NONE.REP " + up + "NODIR\\*.*",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    board::ProgramResult result = board::RunProgram(text, test.context);
    EXPECT_FALSE(result.ran);
    EXPECT_EQ(result.exitCode, 127);
  }
  EXPECT_TRUE(Tree(up).empty());
}

}  // namespace
