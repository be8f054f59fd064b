// The checks on a reply before it is posted: the archive kind of a packet,
// the addressee's case, the tear-line cut and the duplicate check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "rep/archive_kind.h"
#include "rep/check_duplicate.h"
#include "rep/cut_tagline.h"
#include "rep/post_replies.h"
#include "tests/harness/door_session.h"

namespace {

using harness::CallOptions;
using harness::DoorSession;
using harness::FixtureBoard;

TEST(ArchiveKind, FirstTwoBytesExactly) {
  struct Case {
    std::string head;
    ArchiveKind kind;
  } cases[] = {
      {"PK\x03\x04", ArchiveKind::kZip},
      {std::string("\x60\xea\x2a\x00", 4), ArchiveKind::kArj},
      {"pk\x03\x04", ArchiveKind::kLzh},
      {"Pk", ArchiveKind::kLzh},
      {std::string("\x00K", 2), ArchiveKind::kLzh},
      {"\xea\x60", ArchiveKind::kLzh},
      {"-lh5-", ArchiveKind::kLzh},
      {"P", ArchiveKind::kLzh},
      {"", ArchiveKind::kLzh},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ArchiveKindOf(reinterpret_cast<const unsigned char*>(c.head.data()), c.head.size()),
              c.kind)
        << "head of " << c.head.size() << " bytes";
  }
  EXPECT_STREQ(ArchiveKindLabel(ArchiveKind::kZip), "<ZIP>");
  EXPECT_STREQ(ArchiveKindLabel(ArchiveKind::kArj), "<ARJ>");
  EXPECT_STREQ(ArchiveKindLabel(ArchiveKind::kLzh), "<LZH>");
}

TEST(ArchiveKind, ReadFromThePacketFile) {
  FixtureBoard board;
  board.WriteFile("upload/A.REP", "PK\x03\x04rest");
  board.WriteFile("upload/B.REP", std::string("\x60\xea", 2));
  board.WriteFile("upload/C.REP", "P");
  board.WriteFile("upload/D.REP", "");
  DoorSession call(board);
  std::vector<ArchiveKind> kinds;
  call.Run([&] {
    for (const char* name : {"A.REP", "B.REP", "C.REP", "D.REP", "MISSING.REP"})
      kinds.push_back(PacketArchiveKind((board.Dir() + "upload/" + name).c_str()));
  });
  EXPECT_EQ(kinds, (std::vector<ArchiveKind>{ArchiveKind::kZip, ArchiveKind::kArj,
                                             ArchiveKind::kLzh, ArchiveKind::kLzh,
                                             ArchiveKind::kLzh}));
}

// A name in capitals only gets its letters after a non-blank lower-cased;
// one that holds a lower-case letter stays as it was typed.
TEST(ProperCaseName, LowersOnlyNamesSentInCapitals) {
  struct Case {
    const char* given;
    const char* expected;
  } cases[] = {
      {"JOHN SMITH", "John Smith"},   {"JOHN MCDONALD", "John Mcdonald"},
      {"MARY-ANN", "Mary-ann"},       {"TARNIXQWK", "Tarnixqwk"},
      {"SYSOP", "Sysop"},             {"sysop", "sysop"},
      {"A  B", "A  B"},               {"X1Y", "X1y"},
      {"McDonald", "McDonald"},       {"O'Brien", "O'Brien"},
      {"Jean-Luc PICARD", "Jean-Luc PICARD"},
      {"deBoer van der Berg", "deBoer van der Berg"},
      {"JOHN Q", "John Q"},           {"J\x9aRGEN M\x9aLLER", "J\x9argen M\x9aller"},
  };
  for (const Case& c : cases) {
    char field[25] = {};
    std::snprintf(field, sizeof field, "%s", c.given);
    ProperCaseName(field);
    EXPECT_STREQ(field, c.expected) << c.given;
  }
  // Only the 25 bytes of the field are touched.
  char field[26];
  std::memset(field, 'Q', sizeof field);
  ProperCaseName(field);
  EXPECT_EQ(field[0], 'Q');
  EXPECT_EQ(field[24], 'q');
  EXPECT_EQ(field[25], 'Q');
}

TEST(TearLine, ThreeDashesNotFollowedByAFourth) {
  struct Case {
    const char* line;
    bool tear;
  } cases[] = {
      {"---\n", true},        {"--- \n", true},   {"--- Reader 1.0\n", true},
      {"---", true},          {"----------\n", false}, {"--\n", false},
      {"----\n", false},      {" ---\n", false},  {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsTearLine(c.line), c.tear) << '"' << c.line << '"';
}

// What CutTagline left: the work file's text (or "<missing>"), whether the
// copy is still there, and the deletes and renames it asked for.
struct CutResult {
  std::string text;
  bool copyLeft;
  std::vector<std::string> deletes;
  std::vector<std::string> renames;
};

// Runs CutTagline on a work file holding text (none for nullptr).
CutResult Cut(const std::string* text) {
  FixtureBoard board;
  if (text) board.WriteFile("node1/msgtmp.", *text);
  DoorSession call(board);
  call.Run([] { CutTagline(); });
  CutResult result;
  result.text = board.Exists("node1/msgtmp.") ? board.ReadFile("node1/msgtmp.") : "<missing>";
  result.copyLeft = board.Exists("node1/msgtmp2.");
  result.deletes = call.CallsOf("FileDelete");
  result.renames = call.CallsOf("FileRename");
  return result;
}

TEST(CutTagline, DropsTheTearLineAndAllAfterIt) {
  struct Case {
    std::string given;
    std::string expected;
  } cases[] = {
      {"Hello\r\n---\r\nMy tagline\r\n", "Hello\r\n"},
      {"Hello\r\n--- Reader 2.1\r\n * Origin\r\n", "Hello\r\n"},
      {"Hello\r\n----------\r\nkept\r\n", "Hello\r\n----------\r\nkept\r\n"},
      {"Hello\r\n--\r\nkept\r\n", "Hello\r\n--\r\nkept\r\n"},
      {"No tear line at all\r\nsecond line", "No tear line at all\r\nsecond line"},
      {"---\r\nonly a tagline\r\n", ""},
  };
  for (const Case& c : cases) {
    CutResult result = Cut(&c.given);
    EXPECT_EQ(result.text, c.expected) << c.given;
    EXPECT_FALSE(result.copyLeft);
  }
}

TEST(CutTagline, ReplacesTheTextByOneRenameWithoutDeletingItFirst) {
  std::string text = "Hello\r\n---\r\ntag\r\n";
  CutResult result = Cut(&text);
  EXPECT_EQ(result.renames, (std::vector<std::string>{"msgtmp2.,msgtmp."}));
  EXPECT_TRUE(result.deletes.empty());
}

TEST(CutTagline, AMessageWithoutTextStaysWithoutText) {
  CutResult result = Cut(nullptr);
  EXPECT_EQ(result.text, "<missing>");
  EXPECT_FALSE(result.copyLeft);
}

TEST(CutTagline, LongLinesAreCutInPiecesThatCountAsLines) {
  // A piece of 2047 characters ends, and the next piece starts with "---".
  std::string text = std::string(2047, 'x') + "--- not a line start for the reader\r\nmore\r\n";
  CutResult result = Cut(&text);
  EXPECT_EQ(result.text, std::string(2047, 'x'));
}

// The check value computed bit by bit, apart from the door's table.
uint32_t BitwiseCheckValue(const std::string& text) {
  uint32_t r = 0xFFFFFFFFu;
  for (unsigned char byte : text) {
    r ^= byte;
    for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
  }
  return (r >> 8) ^ 0x2D02EF8Du;
}

TEST(DupeCheckValue, TableRegisterFinishedWithoutInversion) {
  for (const std::string& text : {std::string(""), std::string("a"), std::string("Hello\r\n"),
                                  std::string(1000, '\xe3')}) {
    DupeCheckValue check;
    // Fed in two pieces, as the file is read in pieces.
    size_t half = text.size() / 2;
    check.Add(reinterpret_cast<const uint8_t*>(text.data()), half);
    check.Add(reinterpret_cast<const uint8_t*>(text.data()) + half, text.size() - half);
    EXPECT_EQ(check.Value(), BitwiseCheckValue(text)) << text.size() << " bytes";
    EXPECT_EQ(check.Length(), text.size());
  }
}

// Runs CheckDuplicate over a series of texts (nullptr: no work file) in one
// run of one node; returns its answers and the record file's bytes.
struct DupeRun {
  std::vector<int> answers;
  std::string records;
};

DupeRun CheckTexts(const std::vector<const char*>& texts, int node = 1,
                   const std::string& existingRecords = std::string()) {
  FixtureBoard board;
  std::string recordPath = "module/CR" + std::to_string(node) + ".$$$";
  if (!existingRecords.empty()) board.WriteFile(recordPath, existingRecords);
  DoorSession call(board, CallOptions{.node = node});
  DupeRun run;
  std::string work = "node" + std::to_string(node) + "/msgtmp.";
  for (const char* text : texts) {
    if (text)
      board.WriteFile(work, text);
    else
      std::remove((board.Dir() + work).c_str());
    call.Run([&] { run.answers.push_back(CheckDuplicate()); });
  }
  run.records = board.ReadFile(recordPath);
  return run;
}

TEST(CheckDuplicate, RefusesEmptyOneByteAndRepeatedTexts) {
  DupeRun run = CheckTexts({nullptr, "", "x", "Hello\r\n", "Hello \r\n", "Hello\r\n", "Hi"});
  EXPECT_EQ(run.answers, (std::vector<int>{1, 1, 1, 0, 0, 1, 0}));
  // Three texts recorded: nothing for the refused ones.
  EXPECT_EQ(run.records.size(), 3u * 8u);
}

TEST(CheckDuplicate, RecordsValueAndLengthLittleEndian) {
  DupeRun run = CheckTexts({"Hello\r\n"}, 2);
  ASSERT_EQ(run.records.size(), 8u);
  uint32_t value = BitwiseCheckValue("Hello\r\n");
  std::string expected;
  for (int i = 0; i < 4; ++i) expected += static_cast<char>(value >> (8 * i));
  expected += std::string("\x07\x00\x00\x00", 4);
  EXPECT_EQ(run.records, expected);
}

TEST(CheckDuplicate, ADamagedRecordFileIsReadAsFarAsItGoes) {
  // One whole record for "Hello\r\n", then three stray bytes.
  std::string records = CheckTexts({"Hello\r\n"}).records + "abc";
  DupeRun run = CheckTexts({"Hello\r\n", "Other\r\n"}, 1, records);
  EXPECT_EQ(run.answers, (std::vector<int>{1, 0}));
}

// The record file is read many records at a time: a match far into a long
// file, and one in its last whole record before stray bytes, are found.
TEST(CheckDuplicate, FindsRecordsAnywhereInALongFile) {
  auto recordOf = [](const std::string& text) {
    std::string record;
    uint32_t value = BitwiseCheckValue(text);
    for (int i = 0; i < 4; ++i) record += static_cast<char>(value >> (8 * i));
    for (int i = 0; i < 4; ++i) record += static_cast<char>(text.size() >> (8 * i));
    return record;
  };
  std::string records;
  for (int i = 0; i < 1500; ++i) records += recordOf("Other text " + std::to_string(i) + "\r\n");
  std::string far = records.substr(0, 700 * 8) + recordOf("Far in\r\n") + records.substr(700 * 8);
  std::string last = records + recordOf("At the end\r\n") + "xyz";
  EXPECT_EQ(CheckTexts({"Far in\r\n", "New one\r\n"}, 1, far).answers, (std::vector<int>{1, 0}));
  EXPECT_EQ(CheckTexts({"At the end\r\n"}, 1, last).answers, (std::vector<int>{1}));
}

}  // namespace
