// PROTOCOL.PRO written from its readable text: each field at its offset,
// records of 670 bytes with no header, and clear errors for bad text.
#include "board/programs/protocol_file.h"

#include <gtest/gtest.h>

#include "tests/board/programs/scratch_directory.h"

namespace {

using programs_test::ReadFile;
using programs_test::ScratchDirectory;
using programs_test::WriteFile;

// Protocol text is turned into fixed-size binary records, and the bytes are read back at literal
// offsets, so a shifted field shows up at once. Field cuts one text field out of a record up to
// its first zero byte, or takes the whole slice if it has none. ParseProtocolText is also tested
// alone for flag values and error messages, and RunProtocolCommand for its exit status and what it
// leaves in the output file.
std::string Field(const std::string& record, size_t offset, size_t size) {
  std::string field = record.substr(offset, size);
  return field.substr(0, field.find('\0'));
}

TEST(ProtocolFile, WritesEveryFieldAtItsOffset) {
  ScratchDirectory scratch;
  // The second protocol tries the looser forms: a key in capitals, blanks around "=", and a value
  // that holds "=" itself. Only the first "=" splits a line, so keyword becomes "Sent = ok".
  WriteFile(scratch.Path() + "protocols.txt",
            "# two protocols\n"
            "name=Zmodem\n"
            "key=Z\n"
            "flags=O\n"
            "command=sz -b #\n"
            "efficiency=258\n"
            "\n"
            "NAME = DSZ batch\n"
            "Key=x\n"
            "flags=3\n"
            "log=C:\\PB\\DSZ.LOG\n"
            "control=C:\\PB\\DSZ.CTL\n"
            "command=dsz port 1 sz @C:\\PB\\DSZ.CTL\n"
            "keyword=Sent = ok\n");
  std::string error;
  ASSERT_TRUE(board::WriteProtocolFile(scratch.Path() + "protocols.txt", scratch.Path() + "PROTOCOL.PRO",
                                       error)) << error;
  std::string bytes = ReadFile(scratch.Path() + "PROTOCOL.PRO");
  ASSERT_EQ(bytes.size(), 2 * board::kProtocolRecordSize);
  EXPECT_FALSE(std::filesystem::exists(scratch.Path() + "PROTOCOL.PRO.new"));

  std::string first = bytes.substr(0, 670), second = bytes.substr(670);
  EXPECT_EQ(Field(first, 0, 50), "Zmodem");
  EXPECT_EQ(first[50], 'Z');
  EXPECT_EQ(first[51], 2);
  EXPECT_EQ(Field(first, 52, 60), "");
  EXPECT_EQ(Field(first, 172, 126), "sz -b #");
  EXPECT_EQ(static_cast<uint8_t>(first[298]), 2);  // 258 little-endian
  EXPECT_EQ(static_cast<uint8_t>(first[299]), 1);

  EXPECT_EQ(Field(second, 0, 50), "DSZ batch");
  EXPECT_EQ(second[50], 'x');
  EXPECT_EQ(second[51], 3);
  EXPECT_EQ(Field(second, 52, 60), "C:\\PB\\DSZ.LOG");
  EXPECT_EQ(Field(second, 112, 60), "C:\\PB\\DSZ.CTL");
  EXPECT_EQ(Field(second, 172, 126), "dsz port 1 sz @C:\\PB\\DSZ.CTL");
  // This field covers bytes 588 to 627, so 587 and 628 in the loop below are its neighbours on
  // either side.
  EXPECT_EQ(Field(second, 588, 40), "Sent = ok");
  // The bytes the text does not set stay zero.
  for (size_t i : {size_t{300}, size_t{587}, size_t{628}, size_t{669}}) EXPECT_EQ(second[i], '\0') << i;
}

TEST(ProtocolFile, FlagLettersAndNumbers) {
  // The letters add up as bits: C is 1, O is 2, D is 4 and H is 8, so "OH" gives 10. Case and
  // commas do not matter, and 255 is the most the one flags byte can hold.
  const std::pair<const char*, int> cases[] = {{"O", 2}, {"CO", 3}, {"c,o", 3}, {"OD", 6},
                                               {"OH", 10}, {"C", 1}, {"0", 0}, {"255", 255}};
  for (const auto& [flags, value] : cases) {
    std::vector<board::ProtocolEntry> entries;
    std::string error;
    ASSERT_TRUE(board::ParseProtocolText(std::string("name=P\nkey=P\nflags=") + flags + "\n", entries, error))
        << flags << ": " << error;
    EXPECT_EQ(entries.at(0).flags, value) << flags;
  }
}

TEST(ProtocolFile, BadTextIsRefusedWithItsLine) {
  // The limits follow from the record: a 50-byte name leaves 49 characters before its zero byte,
  // and a two-byte efficiency ends at 65535, so 70000 is refused. A missing key is reported at the
  // protocol's name line, even with a flags line after it.
  const std::pair<std::string, std::string> cases[] = {
      {"key=Z\n", "line 1: a protocol starts with name="},
      {"name=A\nflags=O\n", "line 1: protocol without key="},
      {"name=A\nkey=ZZ\n", "line 2: key must be one character"},
      {"name=A\nkey=-\n", "line 2: key must be one character"},
      {"name=A\nkey=Z\nflags=Q\n", "line 3: flags must be"},
      {"name=A\nkey=Z\nflags=256\n", "line 3: flags must be"},
      {"name=A\nkey=Z\nefficiency=70000\n", "line 3: efficiency must be"},
      {"name=A\nkey=Z\nspeed=9600\n", "line 3: unknown setting \"speed\""},
      {"name=A\nkey=Z\njust text\n", "line 3: expected key=value"},
      {"name=" + std::string(50, 'n') + "\n", "line 1: name is longer than 49 characters"},
      {"name=A\nkey=Z\ncommand=" + std::string(126, 'c') + "\n", "line 3: command is longer than 125"},
      {"name=A\nkey=Z\nkeyword=a\tb\n", "line 3: keyword holds a control character"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    std::vector<board::ProtocolEntry> entries;
    std::string error;
    EXPECT_FALSE(board::ParseProtocolText(text, entries, error));
    // rfind from position 0 can match only at the start, so a row need give just the beginning of
    // the message.
    EXPECT_EQ(error.rfind(message, 0), 0u) << error;
  }
}

TEST(ProtocolFile, CommandKeepsTheOldFileOnError) {
  ScratchDirectory scratch;
  std::string pro = scratch.Path() + "PROTOCOL.PRO";
  WriteFile(pro, "old");
  WriteFile(scratch.Path() + "bad.txt", "name=A\n");
  std::string text = scratch.Path() + "bad.txt";
  std::string name = "protocols";
  char* argv[] = {name.data(), text.data(), pro.data(), nullptr};
  EXPECT_EQ(board::RunProtocolCommand(3, argv), 1);
  EXPECT_EQ(ReadFile(pro), "old");
  // With a count of 2 the output path is left out: status 2 tells wrong usage from the 1 for bad
  // text.
  EXPECT_EQ(board::RunProtocolCommand(2, argv), 2);

  std::string demo = std::string(VELQUIN_SOURCE_DIR) + "/board/demo/files/protocols.txt";
  char* demoArgv[] = {name.data(), demo.data(), pro.data(), nullptr};
  EXPECT_EQ(board::RunProtocolCommand(3, demoArgv), 0);
  std::string bytes = ReadFile(pro);
  // The demo text must hold exactly one protocol; adding another there breaks this check.
  ASSERT_EQ(bytes.size(), board::kProtocolRecordSize);
  EXPECT_EQ(Field(bytes, 0, 50), "Zmodem");
  EXPECT_EQ(bytes[50], 'Z');
  EXPECT_EQ(bytes[51], board::kProtocolOffered);
  EXPECT_EQ(Field(bytes, 172, 126).rfind("sz ", 0), 0u);
}

}  // namespace
