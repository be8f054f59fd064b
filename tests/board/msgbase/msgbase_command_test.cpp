// The sysop's msgbase command and the demo board's messages, over a board
// made by the fixture builder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "board/demo/demo_messages.h"
#include "board/jam/jam_crc.h"
#include "board/jam/jam_reader.h"
#include "board/jam/jam_writer.h"
#include "board/msgbase/message_base.h"
#include "board/msgbase/msgbase_command.h"
#include "tests/harness/captured_command.h"
#include "tests/harness/fixture_board.h"
#include "tests/harness/scoped_env.h"

namespace {

using Result = harness::CommandResult;

// Runs the command inside the test process and hands back its exit status and what it wrote to out
// and err. The words are the whole argument list, so the first is the command's own name,
// "msgbase", and the config path usually follows.
Result RunCommand(std::vector<std::string> words) {
  return harness::RunCaptured(board::RunMessageBaseCommand, std::move(words));
}

// One message is carried through post, list, show and areas, so each later command checks what the
// post really stored. The area is given as "echo", then "ECHO", then "3": lower case and the
// number find it as well as the tag as configured.
TEST(MessageBaseCommand, PostsFromAFileThenListsAndShowsIt) {
  harness::FixtureBoard fixture;
  // The number 3 on the board's only area tells an area's number from its place in the list. Flags
  // 0x5 are bits 0 and 2, which the areas listing below prints as the letters A and C.
  fixture.Area({.number = 3, .name = "Echo", .qwkTag = "ECHO", .network = true,
                .accessLevel = 20, .accessFlags = 0x5});
  fixture.Setting("address", "2:280/464");
  const std::string cfg = fixture.ConfigPath();
  fixture.Config();
  // The escape sequence ESC [2J is four bytes, yet the text shown must hold a single "?" in its
  // place, so a text cannot clear the sysop's screen.
  fixture.WriteFile("note.txt", "First line\nSecond \x1b[2Jline\n");

  Result post = RunCommand({"msgbase", cfg, "post", "echo", "--from", "Sam Sysop", "--to", "Demo Caller",
                     "--subject", "Notice", "--private", "--file", fixture.Dir() + "note.txt"});
  EXPECT_EQ(post.status, 0) << post.err;
  EXPECT_EQ(post.out, "Posted message 1 in area 3\n");

  Result list = RunCommand({"msgbase", cfg, "list", "ECHO"});
  EXPECT_EQ(list.status, 0) << list.err;
  // The number stands right-aligned in six columns: five spaces and the 1.
  EXPECT_NE(list.out.find("     1  "), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("  P  Sam Sysop"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("Notice"), std::string::npos) << list.out;

  Result show = RunCommand({"msgbase", cfg, "show", "3", "1"});
  EXPECT_EQ(show.status, 0) << show.err;
  EXPECT_NE(show.out.find("Message: 1 (private)\n"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("To:      Demo Caller\n"), std::string::npos);
  // Only the address is compared, which comes from the board's "address" setting. The serial after
  // it differs from run to run.
  EXPECT_NE(show.out.find("MSGID:   2:280/464 "), std::string::npos);
  // The text, with the escape sequence made harmless as a whole.
  EXPECT_NE(show.out.find("\n\nFirst line\nSecond ?line\n"), std::string::npos) << show.out;

  Result areas = RunCommand({"msgbase", cfg, "areas"});
  EXPECT_EQ(areas.status, 0);
  EXPECT_NE(areas.out.find("Level  Flags  Messages  Base\n"), std::string::npos) << areas.out;
  // The whole row is compared, spacing included, so a change to any column's width has to be made
  // here too. The 1 before the path is the message just posted.
  EXPECT_NE(areas.out.find("    3  ECHO      Echo                            network     20  AC"
                           "            1  " + fixture.Dir() + "msgbase/area3\n"),
            std::string::npos)
      << areas.out;
}

// The stored bytes are read straight from the base before show is run. Two wrong conversions that
// cancel each other out would otherwise pass unseen.
TEST(MessageBaseCommand, ABoardInUtf8StoresWhatIsPostedAsCp437AndShowsItAsUtf8) {
  harness::FixtureBoard fixture;
  fixture.Area({.number = 1});
  fixture.Setting("utf8", "yes");
  const std::string cfg = fixture.ConfigPath();
  fixture.Config();
  // The last character, the euro sign, has no place in CP437 and tests what becomes of one that
  // cannot be stored. The "e" is written \x65 because a plain e after \x9f would be read as
  // another digit of the hex escape.
  fixture.WriteFile("note.txt", "Gr\xc3\xbc\xc3\x9f\x65 \xe2\x94\x80 5 \xe2\x82\xac\n");
  Result post = RunCommand({"msgbase", cfg, "post", "1", "--from", "Jos\xc3\xa9 M\xc3\xbcller",
                            "--to", "All", "--subject", "Caf\xc3\xa9", "--file",
                            fixture.Dir() + "note.txt"});
  ASSERT_EQ(post.status, 0) << post.err;

  board::jam::Reader reader;
  ASSERT_TRUE(reader.Open(fixture.Config().areas[0].basePath).ok());
  board::jam::Message message;
  bool present = false;
  // Reading a number can succeed without finding a message there, which the present flag tells, so
  // both are asked. The flag is looked at after the call, as && works from left to right.
  ASSERT_TRUE(reader.ReadNumber(1, message, present).ok() && present);
  EXPECT_EQ(message.Find(board::jam::kSenderName), "Jos\x82 M\x81ller");
  EXPECT_EQ(message.Find(board::jam::kSubject), "Caf\x82");
  std::string text;
  ASSERT_TRUE(reader.ReadText(message.fixed, text).ok());
  // Each character is now one byte: ü is 0x81, ß is 0xE1, the line-drawing dash is 0xC4 and the
  // euro sign is "?". The file's LF is stored as CR, the line end of JAM texts. The literal is
  // split after \xe1 to keep the e out of the hex escape.
  EXPECT_EQ(text, "Gr\x81\xe1" "e \xc4 5 ?\r");

  Result show = RunCommand({"msgbase", cfg, "show", "GENERAL", "1"});
  EXPECT_NE(show.out.find("From:    Jos\xc3\xa9 M\xc3\xbcller\n"), std::string::npos) << show.out;
  // The euro sign stays a "?" on the way back: it was lost when the text was stored, while the
  // characters CP437 has return unchanged.
  EXPECT_NE(show.out.find("Gr\xc3\xbc\xc3\x9f" "e \xe2\x94\x80 5 ?\n"), std::string::npos) << show.out;
}

// Names and subjects go to other callers' packets and to other programs as
// stored: a "?" for each control byte and for each escape sequence as a whole.
TEST(MessageBaseCommand, PostStoresControlBytesInNamesAndSubjectAsMarks) {
  struct Case {
    std::string given, stored;
    bool utf8 = false;
  } cases[] = {
      {"Red \x1b[31mALERT\x1b]0;pwned\x07", "Red ?ALERT?"},
      {"Tab\there\r\nnew\x7f", "Tab?here??new?"},
      {"Reset\x1b" "c, title\x1b]2;x\x1b\\ end\x1b", "Reset?, title? end?"},
      {"Caf\xc3\xa9\x1b[2J\x0c", "Caf\x82??", true},
  };
  for (const Case& c : cases) {
    // A new board for each case makes the post message 1 of area 1, which is what is read back
    // below, and keeps the utf8 setting of one case from reaching another.
    harness::FixtureBoard fixture;
    fixture.Area({.number = 1});
    if (c.utf8) fixture.Setting("utf8", "yes");
    fixture.Config();
    fixture.WriteFile("note.txt", "Text\n");
    // Sender, receiver and subject get the same string, so a field that missed the treatment would
    // differ from the stored form expected of all three.
    Result post = RunCommand({"msgbase", fixture.ConfigPath(), "post", "1", "--from", c.given, "--to",
                              c.given, "--subject", c.given, "--file", fixture.Dir() + "note.txt"});
    ASSERT_EQ(post.status, 0) << c.stored << ": " << post.err;
    board::jam::Message stored = fixture.StoredMessage(1, 1);
    EXPECT_EQ(stored.Find(board::jam::kSenderName), c.stored);
    EXPECT_EQ(stored.Find(board::jam::kReceiverName), c.stored);
    EXPECT_EQ(stored.Find(board::jam::kSubject), c.stored);
  }
}

// Every message of an always-private area is private mail: one posted
// without --private is stored with the private bit, and one that another
// program stored without it is listed and shown as private all the same.
TEST(MessageBaseCommand, AnAlwaysPrivateAreaHoldsPrivateMailOnly) {
  harness::FixtureBoard fixture;
  fixture.Area({.number = 1, .name = "Private", .qwkTag = "PRIV", .messageKind = 1})
      .Area({.number = 2, .name = "Open", .qwkTag = "OPEN"});
  const std::string cfg = fixture.ConfigPath();
  fixture.Config();
  fixture.WriteFile("note.txt", "Text\n");
  // Stored first, so this message is number 1 of area 1 and the command's own post there becomes
  // number 2. In area 2 the post is number 1.
  long foreign = fixture.ForeignMessage(1, {.from = "Ann", .to = "Bob"});
  for (const char* area : {"PRIV", "OPEN"}) {
    Result post = RunCommand({"msgbase", cfg, "post", area, "--from", "Sam Sysop", "--to", "Bob",
                              "--subject", "Note", "--file", fixture.Dir() + "note.txt"});
    ASSERT_EQ(post.status, 0) << post.err;
  }
  // The command was not given --private in either area, so the bit found here comes from the
  // area's kind alone; the open area is the counter-check that the bit is not simply set on every
  // post.
  EXPECT_NE(fixture.StoredMessage(1, 2).fixed.attribute & board::jam::kAttrPrivate, 0u);
  EXPECT_EQ(fixture.StoredMessage(2, 1).fixed.attribute & board::jam::kAttrPrivate, 0u)
      << "an area whose replies decide stores what the post asks";

  Result list = RunCommand({"msgbase", cfg, "list", "PRIV"});
  // Ann's message has no private bit in the base, so its P must come from the area's kind. A
  // listing that looked at the attribute alone would leave it out.
  EXPECT_NE(list.out.find("  P  Ann "), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("  P  Sam Sysop "), std::string::npos) << list.out;
  Result show = RunCommand({"msgbase", cfg, "show", "PRIV", std::to_string(foreign)});
  EXPECT_NE(show.out.find("Message: 1 (private)\n"), std::string::npos) << show.out;
}

TEST(MessageBaseCommand, PostsWithoutAWorkFileSoAKilledPostLeavesNoneBehind) {
  harness::FixtureBoard fixture;
  fixture.Area({.number = 1});
  fixture.Setting("utf8", "yes");
  fixture.Config();
  fixture.WriteFile("note.txt", "Caf\xc3\xa9\n");
  // No directory for work files at all: a post on a board in UTF-8 needs none.
  Result post;
  {
    // With TMPDIR naming a directory that is not there, a post that tried to make a temporary file
    // in it would fail. The setting is confined to the inner block, so it covers this one command
    // and not the rest of the test.
    harness::ScopedEnv tmp("TMPDIR", fixture.Dir() + "no-such-directory");
    post = RunCommand({"msgbase", fixture.ConfigPath(), "post", "1", "--from", "Sam Sysop", "--to", "All",
                       "--subject", "Caf\xc3\xa9", "--file", fixture.Dir() + "note.txt"});
  }
  EXPECT_EQ(post.status, 0) << post.err;
  EXPECT_EQ(post.out, "Posted message 1 in area 1\n");
}

// The two failures are kept apart by status: 2 with the usage when the words themselves are wrong,
// 1 with a single line when they are well formed but the board cannot do it. A new option or check
// has to fall on the right side of that line.
TEST(MessageBaseCommand, BadUseIsAUsageErrorAndAFailureIsOneLineAndStatusOne) {
  harness::FixtureBoard fixture;
  fixture.Area({.number = 1});
  const std::string cfg = fixture.ConfigPath();
  fixture.Config();
  // This file is not created, which makes the post that names it a well-formed command that fails
  // when the text is read.
  const std::string file = fixture.Dir() + "none.txt";
  // A command line the command cannot take: status 2 and the usage.
  const std::vector<std::vector<std::string>> misused = {
      {"msgbase"},
      {"msgbase", "--board", cfg, "areas"},
      {"msgbase", cfg, "areas", "1"},
      {"msgbase", cfg, "list"},
      {"msgbase", cfg, "list", "--all"},
      {"msgbase", cfg, "show", "1", "-3"},
      {"msgbase", cfg, "frobnicate", "1"},
      {"msgbase", cfg, "post", "1", "--from", "A", "--to", "B", "--subject", "S"},
      {"msgbase", cfg, "post", "1", "--from"},
      {"msgbase", cfg, "post", "1", "--from", "A", "--to", "B", "--subject", "S", "--file", "--private"},
      {"msgbase", cfg, "post", "1", "--colour", "red"},
  };
  // Among these, "-3" is not taken as a message number, and "--private" after --file is not taken
  // as a file name: a word that looks like an option does not serve as the option's value. A post
  // without --file is misuse too, not a wait for input.
  for (const auto& words : misused) harness::ExpectUsageError(RunCommand(words), words);
  // A well-formed command the board cannot carry out: status 1, one line.
  const std::vector<std::vector<std::string>> refused = {
      {"msgbase", fixture.Dir() + "missing.cfg", "areas"},
      {"msgbase", cfg, "list", "2"},
      {"msgbase", cfg, "list", "1x"},
      {"msgbase", cfg, "list", "NOSUCHTAG"},
      {"msgbase", cfg, "show", "1", "1"},
      {"msgbase", cfg, "post", "1", "--from", "A", "--to", "B", "--subject", "S", "--file", file},
      // A file that never ends is refused once it is longer than any post.
      {"msgbase", cfg, "post", "1", "--from", "A", "--to", "B", "--subject", "S", "--file", "/dev/zero"},
  };
  // The area "1x" is refused although it begins with the number of an area that exists, so the
  // whole word has to match. The configuration file, the area, the message and the text file are
  // each missing in some case here.
  for (const auto& words : refused) harness::ExpectRefusedInOneLine(RunCommand(words), words);
  // Area 1 is a valid area and two posts into it were refused. Its base must still not exist, so
  // the text has to be read and accepted before any file of the base is made.
  EXPECT_FALSE(fixture.Exists("msgbase/area1.jhr"));
}

// A board of three areas: two messages in each of the first two, and no
// base yet for the third.
struct CheckedBoard {
  // The board is public because tests also reach the files directly through it, beside the helpers
  // for area 2.
  harness::FixtureBoard fixture;
  CheckedBoard() {
    for (int area = 1; area <= 3; ++area)
      fixture.Area({.number = area, .qwkTag = "AREA" + std::to_string(area)});
    fixture.Config();
    // Area 3 is configured but gets no message, so its files are not there. The check counts such
    // an area as holding 0 messages, and repair must not create it.
    for (int area = 1; area <= 2; ++area)
      for (const char* subject : {"One", "Two"}) fixture.Message(area, {.subject = subject});
  }
  // Writes a 32-bit value into a file of area 2's base at offset.
  void Patch(const std::string& extension, long offset, uint32_t value) {
    std::string bytes = fixture.ReadFile("msgbase/area2" + extension);
    // A file that is too short is filled up with zero bytes to just hold the value. A .jlr shorter
    // than that, patched at offset 16, comes out 20 bytes long: one last-read record of 16 bytes
    // and a torn piece of 4.
    if (bytes.size() < static_cast<size_t>(offset) + 4) bytes.resize(static_cast<size_t>(offset) + 4);
    std::memcpy(bytes.data() + offset, &value, sizeof value);
    fixture.WriteFile("msgbase/area2" + extension, bytes);
  }
  // Where area 2's second message header stands in .jhr, by its index record.
  long SecondHeader() {
    uint32_t offset = 0;
    // An index record is 8 bytes, a CRC and then the header's offset, so the second record's
    // offset stands at byte 8 + 4 = 12. The string ReadFile returns lives until the end of this
    // statement; keeping a pointer into it for a later line would leave it dangling.
    std::memcpy(&offset, fixture.ReadFile("msgbase/area2.jdx").data() + 8 + 4, sizeof offset);
    return static_cast<long>(offset);
  }
  Result Check() { return RunCommand({"msgbase", fixture.ConfigPath(), "check"}); }
};

TEST(MessageBaseCommand, CheckReadsEveryBaseWholeAndCallsItSound) {
  CheckedBoard board;
  // A message deleted as other JAM programs delete one: its bit set and
  // the base's count lowered.
  board.Patch(".jhr", 1024 + 52, board::jam::kAttrDeleted | board::jam::kAttrLocal);
  // Offset 12 of the base header is its count of active messages. It must go from 2 to 1 along
  // with the deleted bit at offset 52 of the first message header, which follows the 1,024-byte
  // base header; a count left at 2 would disagree with the one message still there.
  board.Patch(".jhr", 12, 1);
  Result check = board.Check();
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out,
            "    1  AREA1     2 messages, sound\n"
            "    2  AREA2     1 message, sound\n"
            "    3  AREA3     0 messages, sound\n"
            "Every base is sound.\n");
}

// A writer killed after its index records, before its base header, leaves
// its mark and a count short: no damage, and the next add counts anew.
TEST(MessageBaseCommand, CheckTakesACountAKilledAddLeftShortForNoDamage) {
  // The mark makes the difference. A count that is short without it is reported as damage, as the
  // repair test further down expects; with it the check still ends with status 0 and only explains
  // the difference.
  CheckedBoard board;
  board.Patch(".jhr", 12, 1);
  board.Patch(".jhr", 24, board::jam::kAddingMessages);
  Result check = board.Check();
  EXPECT_EQ(check.status, 0) << check.out;
  // The 2 is what the check found in the base and the 1 is what the header claims, so the line
  // gives both numbers.
  EXPECT_NE(check.out.find("    2  AREA2     2 messages, sound (its header counts 1 message: an add was "
                           "cut short, and the next one counts them anew)\n"),
            std::string::npos)
      << check.out;
}

TEST(MessageBaseCommand, CheckNamesTheDamageOfEachDamagedBase) {
  struct Case {
    const char* damage;
    const char* extension;
    long offset;
    uint32_t value;
    const char* said;
  };
  constexpr long kSecondHeader = -1;  // area 2's second message header, wherever it stands
  // Each case changes one 32-bit value of a sound base. Byte 12 of .jdx is the second record's
  // header offset: a huge value leads outside the file, while 1024 leads to the first message's
  // header, which is whole but carries number 1 in slot 2. Offset 64 of a message header is its
  // text length, set here to 1 MiB. A count of 5 over 2 messages is wrong in the other direction
  // from a short one.
  const Case cases[] = {
      {"a header's signature", ".jhr", kSecondHeader, 0, ": bad signature"},
      {"an index record past the headers", ".jdx", 8 + 4, 0x7FFFFFF0u, "lies outside the file"},
      {"a slot naming another message", ".jdx", 8 + 4, 1024, "slot of message 2 points at message 1"},
      {"a text past the texts", ".jhr", 1024 + 64, 1u << 20, "runs past the end of the file"},
      {"the base header's count", ".jhr", 12, 5, "its header counts 5 messages, 2 are there"},
      {"a torn last-read record", ".jlr", 16, 7, "not a whole number of last-read records"},
  };
  for (const Case& c : cases) {
    // The board is built anew for each case, so the damages do not add up and the message expected
    // is the only one there can be.
    CheckedBoard board;
    board.Patch(c.extension, c.offset == kSecondHeader ? board.SecondHeader() : c.offset, c.value);
    Result check = board.Check();
    // Damage makes the status 1, but the check goes on: area 1 is still reported sound and the
    // closing line counts all three bases, the one not made yet included.
    EXPECT_EQ(check.status, 1) << c.damage;
    EXPECT_NE(check.out.find("    1  AREA1     2 messages, sound\n"), std::string::npos) << c.damage;
    EXPECT_NE(check.out.find("    2  AREA2     damaged: "), std::string::npos) << c.damage << check.out;
    EXPECT_NE(check.out.find(c.said), std::string::npos) << c.damage << check.out;
    EXPECT_NE(check.out.find("1 of 3 bases damaged.\n"), std::string::npos) << c.damage << check.out;
  }
}

// The number of characters before "->" in each line that has one, as a
// UTF-8 terminal shows them.
std::vector<size_t> ArrowColumns(const std::string& out) {
  std::vector<size_t> columns;
  for (size_t start = 0; start < out.size();) {
    size_t end = out.find('\n', start);
    std::string line = out.substr(start, end - start);
    // Lines without an arrow, such as a heading, add no entry, so the number of entries is the
    // number of message lines.
    if (size_t arrow = line.find("->"); arrow != std::string::npos) {
      size_t characters = 0;
      // In UTF-8 the bytes after a character's first have 10 as their top two bits, and those are
      // not counted. An é, C3 A9, thus counts once, and a line-drawing dash of three bytes counts
      // once as well.
      for (size_t i = 0; i < arrow; ++i) characters += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
      columns.push_back(characters);
    }
    start = end + 1;
  }
  return columns;
}

TEST(MessageBaseCommand, ListLinesUpItsColumnsByTheCharactersShown) {
  harness::FixtureBoard fixture;
  fixture.Area({.number = 1});
  fixture.Setting("utf8", "yes");
  fixture.Config();
  fixture.WriteFile("note.txt", "Text\n");
  // The first name is 14 characters but 20 bytes in UTF-8. Columns padded by bytes would put its
  // arrow 6 places left of the others; the two plain ASCII names show where it belongs.
  for (const char* from : {"Jos\xc3\xa9 M\xc3\xbcller \xe2\x94\x80\xe2\x94\x80", "Jo Mu", "Ann"}) {
    Result post = RunCommand({"msgbase", fixture.ConfigPath(), "post", "1", "--from", from, "--to",
                              "All", "--subject", "S", "--file", fixture.Dir() + "note.txt"});
    ASSERT_EQ(post.status, 0) << post.err;
  }
  Result list = RunCommand({"msgbase", fixture.ConfigPath(), "list", "1"});
  ASSERT_EQ(list.status, 0) << list.err;
  std::vector<size_t> columns = ArrowColumns(list.out);
  // Has to stop the test when it fails, since the lines below index three entries.
  ASSERT_EQ(columns.size(), 3u) << list.out;
  EXPECT_EQ(columns[0], columns[1]) << list.out;
  EXPECT_EQ(columns[1], columns[2]) << list.out;

  Result areas = RunCommand({"msgbase", fixture.ConfigPath(), "areas"});
  EXPECT_EQ(areas.status, 0) << areas.err;
}

// A message as a tosser stores it: its MSGID, the MSGID it answers and its
// other kludges in subfields of their own.
TEST(MessageBaseCommand, ShowPrintsTheMessagesKludgesAndWhatItAnswers) {
  harness::FixtureBoard fixture;
  fixture.Area({.number = 1, .name = "Echo", .qwkTag = "ECHO", .network = true});
  fixture.Config();
  namespace jam = board::jam;
  jam::NewMessage original, reply;
  // This MSGID is the same string as the reply's REPLY below, as it is when a message answers
  // another across the network.
  original.subfields = {{jam::kSenderName, 0, "Ann"}, {jam::kMsgId, 0, "2:280/464 6b289a77"}};
  // The program id and the time zone are stored as bare values, and show must put "PID: " and
  // "TZUTC: " before them. The general kludge subfield carries its own name, "CHRS: ", and is
  // printed as it stands.
  reply.subfields = {{jam::kSenderName, 0, "Bob"},
                     {jam::kMsgId, 0, "2:5020/1 5f00aa01"},
                     {jam::kReplyId, 0, "2:280/464 6b289a77"},
                     {jam::kProgramId, 0, "hpt/lnx 1.9.0"},
                     {jam::kTimeZone, 0, "0300"},
                     {jam::kKludge, 0, "CHRS: CP866 2"}};
  // The link inside the base, by message number, is separate from the REPLY subfield; the
  // "Answers" line comes from this one. The base is new, so the first message added is number 1.
  reply.replyTo = 1;
  uint32_t first = 0;
  ASSERT_TRUE(jam::AddMessages(fixture.Dir() + "msgbase/area1", {original, reply}, 1, first).ok());

  Result show = RunCommand({"msgbase", fixture.ConfigPath(), "show", "ECHO", "2"});
  ASSERT_EQ(show.status, 0) << show.err;
  // Neither message has a subject, so the line ends after its label. One unbroken string is looked
  // for, which also fixes the order of the lines and the blank line before the text.
  EXPECT_NE(show.out.find("Subject: \n"
                          "Answers: message 1\n"
                          "MSGID:   2:5020/1 5f00aa01\n"
                          "REPLY:   2:280/464 6b289a77\n"
                          "Kludge:  PID: hpt/lnx 1.9.0\n"
                          "Kludge:  TZUTC: 0300\n"
                          "Kludge:  CHRS: CP866 2\n"
                          "\n"),
            std::string::npos)
      << show.out;
}

// Adds a message as another JAM program may while the board posts: it read
// the base header (staleHeader, its 1,024 bytes) before the board's post,
// adds its own message under the lock, and writes back the header it read
// with its own message counted, leaving the count one message short.
void AddWithAStaleHeader(harness::FixtureBoard& fixture, const std::string& relativeStem,
                         std::string staleHeader) {
  namespace jam = board::jam;
  jam::NewMessage message;
  message.subfields = {{jam::kSenderName, 0, "Msged User"}};
  message.text = "Saved in another editor\r";
  uint32_t number = 0;
  // This add is a proper one, with text, index record, header and a right count. The short count
  // comes about afterwards, when the old base header is laid over the new one.
  ASSERT_TRUE(jam::AddMessages(fixture.Dir() + relativeStem, {message}, 1, number).ok());
  uint32_t count = 0;
  std::memcpy(&count, staleHeader.data() + 12, 4);
  // With a header read at 2 messages, a board post since then and this add, the base holds 4 but
  // the header is written back with 2 + 1 = 3.
  ++count;
  std::memcpy(staleHeader.data() + 12, &count, 4);
  std::string jhr = fixture.ReadFile(relativeStem + ".jhr");
  // The piece put in is as long as the piece taken out, so the message headers behind it keep
  // their places and the index offsets still hold.
  jhr.replace(0, staleHeader.size(), staleHeader);
  fixture.WriteFile(relativeStem + ".jhr", jhr);
}

// The messages area 2's base header counts.
uint32_t HeaderCount(const CheckedBoard& board) {
  uint32_t count = 0;
  std::memcpy(&count, board.fixture.ReadFile("msgbase/area2.jhr").data() + 12, 4);
  return count;
}

TEST(MessageBaseCommand, PostingIntoABaseAnotherProgramLeftShortCountsRight) {
  CheckedBoard board;
  // This object stays open while the other program changes the files, so the post after that shows
  // whether it trusts a count it remembers.
  board::MessageBase base(board.fixture.Config());
  // Has to be taken before the post below, while the header still counts 2; taken later it would
  // not be stale.
  std::string stale = board.fixture.ReadFile("msgbase/area2.jhr").substr(0, 1024);
  ASSERT_EQ(base.PostText("Sam Sysop", "All", "Mine", 2, false, "Posted by the board\n"), 3);
  AddWithAStaleHeader(board.fixture, "msgbase/area2", stale);
  ASSERT_EQ(HeaderCount(board), 3u) << "the other program's header is one short";
  // The board posts on through the base it keeps open, and counts anew.
  ASSERT_EQ(base.PostText("Sam Sysop", "All", "Again", 2, false, "Posted again\n"), 5);
  // The header said 3 with 4 messages there. Adding one to it would give 4; only a new count gives
  // 5.
  EXPECT_EQ(HeaderCount(board), 5u);

  // So does a post that opens the base afresh.
  stale = board.fixture.ReadFile("msgbase/area2.jhr").substr(0, 1024);
  AddWithAStaleHeader(board.fixture, "msgbase/area2", stale);
  // No board post came between reading the header and the add this time, so the header written
  // back counts 6, which is right. The patch makes it short, and the command's post must then
  // arrive at 7, not 5.
  board.Patch(".jhr", 12, 4);  // short by two
  board.fixture.WriteFile("note.txt", "Text\n");
  Result post = RunCommand({"msgbase", board.fixture.ConfigPath(), "post", "2", "--from", "Sam Sysop",
                            "--to", "All", "--subject", "S", "--file", board.fixture.Dir() + "note.txt"});
  ASSERT_EQ(post.status, 0) << post.err;
  EXPECT_EQ(HeaderCount(board), 7u);
  EXPECT_EQ(board.Check().status, 0) << board.Check().out;
}

TEST(MessageBaseCommand, RepairCountsAShortBaseAnewAndKeepsTheOldHeaderFile) {
  CheckedBoard board;
  const std::string stem = board.fixture.Dir() + "msgbase/area2";
  // Read while the header counts 2. With "Three" and the other program's message the base then
  // holds 4, and the header written back says 3.
  std::string stale = board.fixture.ReadFile("msgbase/area2.jhr").substr(0, 1024);
  board.fixture.Message(2, {.subject = "Three"});
  AddWithAStaleHeader(board.fixture, "msgbase/area2", stale);
  Result check = board.Check();
  // Unlike the add that was cut short, nothing marks this count as unfinished, so the check treats
  // it as damage and names the command that mends it.
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("area2.jhr: its header counts 3 messages, 4 are there (msgbase repair "
                           "recounts them)"),
            std::string::npos)
      << check.out;

  // Taken before the repair so that the backup can be compared with it byte for byte.
  const std::string old = board.fixture.ReadFile("msgbase/area2.jhr");
  Result repair = RunCommand({"msgbase", board.fixture.ConfigPath(), "repair", "AREA2"});
  ASSERT_EQ(repair.status, 0) << repair.err;
  EXPECT_EQ(repair.out, "Area 2: its header counted 3 messages, it holds 4; counted anew (the old header "
                        "file is kept as " + stem + ".jhr.bak)\n");
  EXPECT_EQ(board.fixture.ReadFile("msgbase/area2.jhr.bak"), old);
  EXPECT_EQ(HeaderCount(board), 4u);
  check = board.Check();
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("    2  AREA2     4 messages, sound\n"), std::string::npos) << check.out;

  // A sound base, and one not made yet, have nothing to repair.
  repair = RunCommand({"msgbase", board.fixture.ConfigPath(), "repair", "2"});
  EXPECT_EQ(repair.status, 0);
  EXPECT_EQ(repair.out, "Area 2: its header counts 4 messages, as many as it holds; nothing to repair\n");
  // The first repair already made a .bak, so another backup would need a new name; no .bak.1 means
  // that no second one was made.
  EXPECT_FALSE(board.fixture.Exists("msgbase/area2.jhr.bak.1"));
  repair = RunCommand({"msgbase", board.fixture.ConfigPath(), "repair", "3"});
  EXPECT_EQ(repair.status, 0) << repair.err;
  EXPECT_FALSE(board.fixture.Exists("msgbase/area3.jhr"));

  // Other damage is no count to mend: the base stays as it is.
  board.Patch(".jhr", board.SecondHeader(), 0);
  // Read after the signature was overwritten: the refused repair must leave exactly these bytes,
  // and no backup either.
  const std::string damaged = board.fixture.ReadFile("msgbase/area2.jhr");
  repair = RunCommand({"msgbase", board.fixture.ConfigPath(), "repair", "2"});
  harness::ExpectRefusedInOneLine(repair, {"repair", "a damaged base"});
  EXPECT_NE(repair.err.find("bad signature"), std::string::npos) << repair.err;
  EXPECT_EQ(board.fixture.ReadFile("msgbase/area2.jhr"), damaged);
  EXPECT_FALSE(board.fixture.Exists("msgbase/area2.jhr.bak.1"));
}

// The messages are judged by kind, not by their wording, so the demo texts can be changed freely
// as long as each kind below still turns up somewhere and each area holds 3 to 8 messages.
TEST(DemoMessages, EveryAreaGetsItsKindsOfMessagesOnce) {
  harness::FixtureBoard fixture;
  fixture.Area({.number = 1, .name = "General Chat", .qwkTag = "GENERAL"})
      .Area({.number = 2, .name = "Private Mail", .qwkTag = "PRIVATE"})
      .Area({.number = 3, .name = "Netmail", .qwkTag = "NETMAIL", .netmail = true})
      .Area({.number = 4, .name = "Velquin Net Echo", .qwkTag = "VQNET", .network = true})
      .Area({.number = 5, .name = "Programming", .qwkTag = "PROGRAM"})
      .Area({.number = 6, .name = "Sysop Only", .qwkTag = "SYSOP", .accessLevel = 100});
  fixture.Setting("address", "2:280/464");
  const board::BoardConfig& config = fixture.Config();
  std::string error;
  ASSERT_TRUE(board::SeedDemoMessages(config, error)) << error;

  // These are gathered over all areas and looked at after the loop, because one fitting message is
  // enough for each.
  bool privateToCaller = false, privateBetweenOthers = false, reply = false, longText = false;
  bool echoWithMsgId = false, netmailType = false;
  int toCaller = 0;
  std::vector<uint32_t> counts;
  for (const board::AreaConfig& area : config.areas) {
    board::jam::Reader reader;
    ASSERT_TRUE(reader.Open(area.basePath).ok());
    counts.push_back(reader.SlotCount());
    EXPECT_GE(reader.SlotCount(), 3u) << area.name;
    EXPECT_LE(reader.SlotCount(), 8u) << area.name;
    for (uint32_t number = 1; number <= reader.SlotCount(); ++number) {
      board::jam::Message message;
      bool present = false;
      ASSERT_TRUE(reader.ReadNumber(number, message, present).ok());
      std::string to = message.Find(board::jam::kReceiverName);
      std::string from = message.Find(board::jam::kSenderName);
      bool isPrivate = message.fixed.attribute & board::jam::kAttrPrivate;
      std::string text;
      ASSERT_TRUE(reader.ReadText(message.fixed, text).ok());
      // Counted over every area, not just the private one; at least three are wanted in the end.
      toCaller += to == "Demo Caller";
      if (area.number == 2 && isPrivate && to == "Demo Caller") privateToCaller = true;
      if (area.number == 2 && isPrivate && to != "Demo Caller" && from != "Demo Caller")
        privateBetweenOthers = true;
      // rfind with position 0 can match only at the start, so this asks whether the subject begins
      // with "Re: ".
      reply |= message.Find(board::jam::kSubject).rfind("Re: ", 0) == 0;
      // Long means over 128 bytes with a CR somewhere before the last byte, that is, more than one
      // line. A text without a CR gives npos, which is not smaller, and the size test coming first
      // keeps size() - 1 from wrapping round on an empty text.
      longText |= text.size() > 128 && text.find('\r') < text.size() - 1;
      if (area.network) echoWithMsgId |= !message.Find(board::jam::kMsgId).empty();
      if (area.netmail) netmailType |= (message.fixed.attribute & board::jam::kAttrTypeNet) != 0;
    }
  }
  EXPECT_TRUE(privateToCaller);
  EXPECT_TRUE(privateBetweenOthers);
  EXPECT_TRUE(reply);
  EXPECT_TRUE(longText);
  EXPECT_TRUE(echoWithMsgId);
  EXPECT_TRUE(netmailType);
  EXPECT_GE(toCaller, 3);

  // Seeding again posts nothing twice.
  ASSERT_TRUE(board::SeedDemoMessages(config, error)) << error;
  // The counts were stored in the order of config.areas, so the same index gives the same area.
  // Seeding must leave an area that has its messages as it is, rather than fail.
  for (size_t i = 0; i < config.areas.size(); ++i) {
    board::jam::Reader reader;
    ASSERT_TRUE(reader.Open(config.areas[i].basePath).ok());
    EXPECT_EQ(reader.SlotCount(), counts[i]) << config.areas[i].name;
  }
}

}  // namespace
