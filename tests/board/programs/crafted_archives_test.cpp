// Reply packets built to escape the upload directory: absolute names, "..",
// links. Unpacking writes only regular files, into the target, by their
// base names; nothing lands outside it and no link is left or followed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "board/programs/outside_programs.h"
#include "board/programs/program_runner.h"
#include "board/programs/safe_unpack.h"
#include "tests/board/programs/scratch_directory.h"

namespace {

using programs_test::ReadFile;
using programs_test::ScratchDirectory;
using programs_test::TestContext;
using programs_test::Tree;
using programs_test::WriteFile;

uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void Put16(std::string& out, uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// A stored zip whose entries carry any name and Unix mode the test likes.
struct ZipEntry {
  std::string name;
  std::string data;
  uint32_t mode = 0100644;  // 0120777 makes a symlink whose target is data
};

std::string MakeZip(const std::vector<ZipEntry>& entries) {
  std::string out, central;
  for (const ZipEntry& entry : entries) {
    uint32_t offset = static_cast<uint32_t>(out.size());
    uint32_t crc = Crc32(entry.data);
    auto header = [&](std::string& to, bool isCentral) {
      Put32(to, isCentral ? 0x02014b50 : 0x04034b50);
      if (isCentral) Put16(to, 0x031E);  // made by Unix
      Put16(to, 10);
      Put16(to, 0);
      Put16(to, 0);  // stored
      Put16(to, 0);
      Put16(to, 0x21);
      Put32(to, crc);
      Put32(to, static_cast<uint32_t>(entry.data.size()));
      Put32(to, static_cast<uint32_t>(entry.data.size()));
      Put16(to, static_cast<uint32_t>(entry.name.size()));
      Put16(to, 0);
      if (isCentral) {
        Put16(to, 0);
        Put16(to, 0);
        Put16(to, 0);
        Put32(to, entry.mode << 16);
        Put32(to, offset);
      }
      to += entry.name;
    };
    header(out, false);
    out += entry.data;
    header(central, true);
  }
  uint32_t centralOffset = static_cast<uint32_t>(out.size());
  out += central;
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put32(out, static_cast<uint32_t>(central.size()));
  Put32(out, centralOffset);
  Put16(out, 0);
  return out;
}

// Renames the one member of an arj archive whose name is placeholder to
// name (of the same length) and mends the header's CRC.
std::string RenameArjMember(std::string archive, const std::string& placeholder, const std::string& name) {
  size_t at = archive.find(placeholder);
  if (at == std::string::npos || name.size() != placeholder.size()) return "";
  // The file header that holds it: the last "60 EA" before it.
  size_t start = archive.rfind("\x60\xEA", at);
  if (start == std::string::npos) return "";
  uint32_t size = static_cast<uint8_t>(archive[start + 2]) | (static_cast<uint8_t>(archive[start + 3]) << 8);
  archive.replace(at, name.size(), name);
  uint32_t crc = Crc32(archive.substr(start + 4, size));
  std::string crcBytes;
  Put32(crcBytes, crc);
  archive.replace(start + 4 + size, 4, crcBytes);
  return archive;
}

// The layout: scratch/outside (must stay as it is), scratch/up (target).
class CraftedArchive : public ::testing::Test {
 protected:
  ScratchDirectory scratch;
  std::string outside = scratch.Sub("outside");
  std::string up = scratch.Sub("up");
  std::string work = scratch.Sub("work");
  TestContext test{scratch};

  void SetUp() override { WriteFile(outside + "KEEP.TXT", "untouched"); }

  void Unpack(const std::string& unpackCommand, const std::string& packet) {
    board::RunProgram(unpackCommand + " " + up + packet + " " + up + "*.*", test.context);
  }

  // Nothing outside the target changed; only regular files are in it.
  void ExpectContained(const std::vector<std::string>& expected) {
    EXPECT_EQ(Tree(outside), std::vector<std::string>{"KEEP.TXT"});
    EXPECT_EQ(ReadFile(outside + "KEEP.TXT"), "untouched");
    std::vector<std::string> top = Tree(scratch.Path());
    for (const std::string& entry : top) {
      bool known = entry == "board.log" || entry.rfind("outside/", 0) == 0 || entry.rfind("up/", 0) == 0 ||
                   entry.rfind("work/", 0) == 0 || entry == "outside/" || entry == "up/" || entry == "work/";
      EXPECT_TRUE(known) << "written outside the target: " << entry;
    }
    EXPECT_EQ(Tree(up), expected);
    for (const std::string& entry : Tree(up)) {
      EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(up + entry))) << entry;
    }
  }
};

TEST_F(CraftedArchive, ZipWithAbsoluteDottedAndLinkedNames) {
  std::string escape = scratch.Path() + "outside/KEEP.TXT";
  WriteFile(up + "EVIL.REP",
            MakeZip({{"../../outside/DOTS.TXT", "dots"},
                     {escape, "absolute"},
                     {"LINK", escape, 0120777},
                     {"LINK", "through the link"},
                     {"TOLINK.MSG", outside, 0120777},
                     {"deep/dir/EVIL.MSG", "reply"}}));
  Unpack("*N*Q*C /c PKUNZIP.EXE -o", "EVIL.REP");
  // Flattened names stay inside; no link is made or followed.
  ExpectContained({"DOTS.TXT", "EVIL.MSG", "EVIL.REP", "KEEP.TXT", "LINK"});
  EXPECT_EQ(ReadFile(up + "EVIL.MSG"), "reply");
}

TEST_F(CraftedArchive, LzhWithAbsoluteAndDottedNames) {
  // jlha stores the paths it is given, so it makes both kinds.
  std::string inner = scratch.Sub("work/inner");
  WriteFile(work + "ABS.TXT", "absolute");
  WriteFile(work + "DOTS.TXT", "dots");
  WriteFile(inner + "EVIL.MSG", "reply");
  board::ProgramRun run;
  run.logFile = test.config.logFile;
  run.workDirectory = inner;
  run.argv = {"jlha", "a", up + "EVIL.REP", work + "ABS.TXT", "../DOTS.TXT", "EVIL.MSG"};
  ASSERT_EQ(board::RunProgramVector(run).exitCode, 0);
  std::filesystem::remove(work + "ABS.TXT");
  std::filesystem::remove(work + "DOTS.TXT");

  Unpack("*N*Q*C /c LHA.EXE E", "EVIL.REP");
  std::vector<std::string> names = Tree(up);
  ASSERT_EQ(names.size(), 4u) << ::testing::PrintToString(names);
  ExpectContained(names);
  EXPECT_TRUE(Tree(work) == std::vector<std::string>({"inner/", "inner/EVIL.MSG"}))
      << ::testing::PrintToString(Tree(work));
}

TEST_F(CraftedArchive, ArjWithAbsoluteAndDottedNames) {
  // Names are patched into a real archive; the placeholders have their lengths.
  const std::string absolute = outside + "ABS.TXT";
  const std::string dotted = "../../outside/DOTS.TXT";
  const std::string absolutePlaceholder = std::string(absolute.size() - 4, 'Q') + ".ABS";
  const std::string dottedPlaceholder = std::string(dotted.size() - 4, 'Q') + ".DOT";
  WriteFile(work + absolutePlaceholder, "absolute");
  WriteFile(work + dottedPlaceholder, "dots");
  board::ProgramRun run;
  run.logFile = test.config.logFile;
  run.workDirectory = work;
  run.argv = {"arj", "a", "-e", "-y", work + "BASE.ARJ", absolutePlaceholder, dottedPlaceholder};
  ASSERT_EQ(board::RunProgramVector(run).exitCode, 0);
  std::string archive = ReadFile(work + "BASE.ARJ");
  archive = RenameArjMember(archive, absolutePlaceholder, absolute);
  archive = RenameArjMember(archive, dottedPlaceholder, dotted);
  ASSERT_FALSE(archive.empty());
  WriteFile(up + "EVIL.REP", archive);

  Unpack("*N*Q*X*C /c ARJ.EXE E -u", "EVIL.REP");
  ExpectContained({"ABS.TXT", "DOTS.TXT", "EVIL.REP"});
  EXPECT_EQ(ReadFile(up + "DOTS.TXT"), "dots");
  EXPECT_EQ(ReadFile(up + "ABS.TXT"), "absolute");
}

// A packet of many small files: only the first kMostUnpackedFiles reach
// the target (each is matched against the target's names), and the log
// says that the rest were dropped.
TEST_F(CraftedArchive, ManyFilesAreUnpackedOnlyUpToTheBound) {
  constexpr size_t kFiles = 20000;
  std::vector<ZipEntry> entries;
  for (size_t i = 0; i < kFiles; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%05zu.TXT", i);
    entries.push_back({name, ""});
  }
  WriteFile(up + "MANY.REP", MakeZip(entries));
  Unpack("*N*Q*C /c PKUNZIP.EXE -o", "MANY.REP");
  std::vector<std::string> unpacked = Tree(up);
  EXPECT_EQ(unpacked.size(), board::kMostUnpackedFiles + 1) << "and the packet";
  for (const std::string& entry : unpacked)
    EXPECT_TRUE(entry == "MANY.REP" || (entry.size() == 10 && entry[0] == 'F')) << entry;
  EXPECT_NE(ReadFile(scratch.Path() + "board.log").find("more than 256 files unpacked, the rest are dropped"),
            std::string::npos)
      << ReadFile(scratch.Path() + "board.log");
  ExpectContained(unpacked);
}

// A packet whose name holds shell characters is only a name: the words
// reach the program as they are and nothing else runs.
TEST(PacketNames, ShellCharactersRunNothing) {
  ScratchDirectory scratch;
  std::string up = scratch.Sub("up");
  TestContext test(scratch);
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(scratch.Path());
  const std::string names[] = {"a;touch PWNED;.REP", "$(touch PWNED).REP", "`touch PWNED`.REP",
                               "x'\"|touch PWNED&.REP", "b>PWNED.REP"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    WriteFile(up + name, MakeZip({{"REPLY.MSG", name}}));
    board::RunProgram("*N*Q*C /c PKUNZIP.EXE -o " + up + name + " " + up + "*.*", test.context);
    EXPECT_FALSE(std::filesystem::exists(scratch.Path() + "PWNED"));
    EXPECT_FALSE(std::filesystem::exists(up + "PWNED"));
    // A name without blanks is unpacked like any other.
    if (name.find(' ') == std::string::npos) {
      EXPECT_EQ(ReadFile(up + "REPLY.MSG"), name);
    }
    std::filesystem::remove(up + "REPLY.MSG");
  }
  std::filesystem::current_path(before);
}

}  // namespace
