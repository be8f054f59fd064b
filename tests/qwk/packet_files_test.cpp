// The packet's loose files byte for byte: DOOR.ID, CONTROL.DAT, MESSAGES.DAT
// and the index files, from small fixture boards.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/harness/door_session.h"
#include "tests/qwk/packet_support.h"

namespace {

using harness::CallOptions;
using harness::DoorSession;
using harness::FixtureBoard;
using harness::VirtualTerminal;
using namespace packet_test;

// Builds strings that contain zero bytes, which a plain literal would end at. Taking int lets
// values such as 0xE1 stand in the list without a narrowing error.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes += static_cast<char>(value);
  return bytes;
}

// Serial 41 is stored, so both the packet line and the name carry 42. Area 5 is not selected and
// must appear neither in CONTROL.DAT nor as an index file.
TEST(ControlFiles, DoorIdAndControlDatForTwoSelectedAreas) {
  FixtureBoard board;
  board.Ini("Id", "MYBBS").Ini("Serial", "41");
  board.Area({.number = 3, .name = "General", .qwkTag = "GENERAL"})
      .Area({.number = 5, .name = "Unselected", .qwkTag = "OTHER"})
      .Area({.number = 17, .name = "Sysop", .qwkTag = "SYSOP"});
  DoorSession call(board, {.ansi = false});
  // The clock is set before the call so that the date line can be compared exactly. The month is
  // written first: 10 May becomes 05-10-2005.
  call.Clock().Set(2005, 5, 10, 21, 11, 59);
  call.Run([] {
    Select({3, 17});
    // A failed ASSERT inside the lambda leaves just the lambda. The checks after Run are still
    // made, on whatever files are there.
    ASSERT_TRUE(BuildPacketFiles());
  });
  EXPECT_EQ(board.ReadFile("node1/DOOR.ID"),
            "DOOR = Velquin\r\nVERSION = 0.9\xe1\r\nSYSTEM = ProBoard\r\n"
            "CONTROLNAME = TARNIXQWK\r\nCONTROLTYPE = ADD\r\nCONTROLTYPE = DROP\r\n"
            "MIXEDCASE = YES\r\n");
  // The second and third lines are empty because this board sets neither Where nor Phone. The line
  // "1" before the areas is the number of areas less one, here for areas 3 and 17.
  EXPECT_EQ(board.ReadFile("node1/CONTROL.DAT"),
            "Fixture Board\r\n\r\n\r\nSam Sysop, sysop\r\n42 ,MYBB42\r\n05-10-2005,21:11:59\r\n"
            "Demo Caller\r\n\r\n0\r\n0\r\n1\r\n3\r\nGENERAL\r\n17\r\nSYSOP\r\n"
            "INTRO.ANS\r\nNEWS.ANS\r\nGOODBYE.ANS\r\n");
  EXPECT_EQ(board.ReadFile("node1/003.NDX"), "") << "an area without new mail has an empty index";
  EXPECT_TRUE(board.Exists("node1/017.NDX"));
  EXPECT_FALSE(board.Exists("node1/005.NDX"));
}

// Area 2 is listed although it is not selected, and area 4 is left out because it holds netmail.
// An empty tag is accepted here since area 2 is merely listed; in a selected area it stops the
// build.
TEST(ControlFiles, AllAreasListsEveryListableAreaAndKeepsWhereAndPhone) {
  FixtureBoard board;
  board.Ini("Id", "AB").Ini("AllAreas", "yes").Ini("Where", "Utrecht").Ini("Phone", "+31 30 1234");
  board.Area({.number = 1, .name = "One", .qwkTag = "ONE"})
      .Area({.number = 2, .name = "Two", .qwkTag = ""})
      .Area({.number = 4, .name = "Mail", .qwkTag = "NET", .netmail = true});
  DoorSession call(board, {.ansi = false});
  call.Run([] {
    Select({1});
    ASSERT_TRUE(BuildPacketFiles());
  });
  std::vector<std::string> lines = Lines(board.ReadFile("node1/CONTROL.DAT"));
  // Eleven lines up to the area count, two for each of the two areas and three screen names make
  // 18. The fixed indexes below depend on this.
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines[1], "Utrecht");
  EXPECT_EQ(lines[2], "+31 30 1234");
  // No Serial key is set, so numbering starts at 1.
  EXPECT_EQ(lines[4], "1 ,AB1");
  EXPECT_EQ(lines[10], "1") << "two listable areas, minus one";
  EXPECT_EQ(lines[11], "1");
  EXPECT_EQ(lines[12], "ONE");
  EXPECT_EQ(lines[13], "2");
  EXPECT_EQ(lines[14], "") << "an unselected area is listed even with an empty tag";
  EXPECT_EQ(lines[15], "INTRO.ANS");
}

// Without a Serial key the first number is written as soon as the name is read, before any packet
// exists. Without an Id there is no name to build, so the function returns false and leaves the
// INI file alone.
TEST(PacketName, FirstBuildStoresSerialAtOnceAndMissingIdStops) {
  FixtureBoard board;
  board.Ini("Id", "AB");
  DoorSession call(board, {.ansi = false});
  call.Run([] {
    PacketName packet{};
    ASSERT_TRUE(ReadPacketName(packet));
    char name[32];
    FormatPacketFileName(packet, name, sizeof name);
    EXPECT_STREQ(name, "AB1.QWK");
  });
  EXPECT_NE(board.ReadFile("module/VELQUIN.INI").find("Serial=1"), std::string::npos);

  // A second board without any keys, so nothing from the first one can supply an Id.
  FixtureBoard noId;
  DoorSession second(noId, {.ansi = false});
  second.Run([] {
    PacketName packet{};
    EXPECT_FALSE(ReadPacketName(packet));
  });
  EXPECT_NE(second.Printed().find("Qwk Identification Prefix not found !"), std::string::npos);
  EXPECT_TRUE(second.CallsOf("HostIniWrite").empty()) << "nothing is written without an Id";
}

// One message of two lines: the first header, its text block and its index.
TEST(MessageExport, FirstMessageHeaderTextAndIndex) {
  FixtureBoard board;
  board.Ini("Id", "MYBB");
  board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL", .network = true});
  // The subject is chosen to show that the "Re: " is dropped and the rest put in capitals, giving
  // MEETING in the header.
  board.Message(1, {.from = "Sam Sysop", .to = "All", .subject = "Re: Meeting",
                    .text = "Hello\r\nWorld\r\n"});
  DoorSession call(board, {.ansi = false});
  MessageHeader source{};
  call.Run([&] {
    Select({1});
    ASSERT_TRUE(BuildPacketFiles());
    // Reads the stored message back for its number and the date and time the board gave it, which
    // the test cannot know beforehand.
    ASSERT_EQ(HostReadMessage(&source, 1, 1, 0), 1);
    EXPECT_EQ(Door().packetCount, 1);
    // The build only notes how far it got in each area, in pendingLastRead; the host's own pointer
    // is not moved by it.
    EXPECT_EQ(Door().pendingLastRead[1], source.number);
  });
  std::string messages = board.ReadFile("node1/MESSAGES.DAT");
  // The file is made of blocks of 128 bytes: one for the notice, one for the header and one for
  // the 12 bytes of text.
  ASSERT_EQ(messages.size(), 3u * 128);
  EXPECT_EQ(messages.substr(0, 23), std::string("Produced by Velquin ! ") + '\0');

  std::string header = Block(messages, 2);
  char date[32];
  // Month, day and two-digit year, then the time, with nothing between them: 8 and 5 characters
  // that fill the header's bytes 8 to 20.
  std::snprintf(date, sizeof date, "%02d-%02d-%02d%02d:%02d", source.date[1], source.date[0],
                source.date[2] % 100, source.time[0], source.time[1]);
  // The header is put together field by field and must come to exactly 128 bytes. Counted from 0,
  // the addressee starts at 21, the sender at 46, the subject at 71 and the block count at 116;
  // other tests here cut out fields by these offsets.
  std::string expected = std::string(" 1     ") + '\0' + date;
  expected += std::string("All") + std::string(22, '\0');
  expected += std::string("Sam Sysop") + std::string(16, '\0');
  expected += std::string("MEETING") + std::string(18, '\0');
  expected += std::string(11, ' ') + '\0' + "1      " + '\0' + "2     ";
  // The last six bytes: 0xE1, the area number with its low byte first, two zeros, and the star,
  // which this area gets as a network area.
  expected += Bytes({0xE1, 1, 0, 0, 0, '*'});
  EXPECT_EQ(header, expected);

  // Each CR LF becomes the single byte 0xE3, so 14 stored bytes shrink to 12, and 116 zeros fill
  // the block.
  std::string text = std::string("Hello\xe3World\xe3") + std::string(116, '\0');
  EXPECT_EQ(Block(messages, 3), text);
  // An index record has five bytes: the header's block number as a four-byte MBF single, here 2,
  // and the low byte of the area number.
  EXPECT_EQ(board.ReadFile("node1/001.NDX"), Bytes({0, 0, 0, 0x82, 1}));
  // The message goes to All and not to the caller, so the personal index is made but stays empty.
  EXPECT_EQ(board.ReadFile("node1/PERSONAL.NDX"), "");
}

// Texts of 0 and 128 bytes end with a block of zeros; long names are cut.
TEST(MessageExport, TextLengthsBlockCountsAndLongNames) {
  FixtureBoard board;
  board.Ini("Id", "MYBB");
  board.Area({.number = 2, .name = "General", .qwkTag = "GENERAL"});
  std::string exact(126, 'x');  // 126 letters and CR LF: 127 bytes after conversion
  board.Message(2, {.text = ""});
  // The stored text has 126 + 1 + 2 = 129 bytes and 128 after conversion, which fills one block
  // exactly. The sender's 30 letters are more than the name field can hold.
  board.Message(2, {.from = std::string(30, 'F'), .text = exact + "y\r\n"});
  DoorSession call(board, {.ansi = false});
  call.Run([] {
    Select({2});
    ASSERT_TRUE(BuildPacketFiles());
  });
  std::string messages = board.ReadFile("node1/MESSAGES.DAT");
  // Block 1, the empty text (header and one zero block), then the 128-byte
  // text (header and two blocks).
  ASSERT_EQ(messages.size(), 6u * 128);
  // The block count includes the header. It is the text length divided by 128, rounded down, plus
  // 2: 0 bytes give 2, and 128 bytes give 3 because a block of zeros still follows the full one.
  EXPECT_EQ(Block(messages, 2).substr(116, 6), "2     ");
  EXPECT_EQ(Block(messages, 3), std::string(128, '\0'));
  std::string second = Block(messages, 4);
  EXPECT_EQ(second.substr(116, 6), "3     ");
  EXPECT_EQ(second.substr(1, 6), "2     ");
  // A name field has 25 bytes and always ends in a zero here, so 24 of the 30 letters remain.
  EXPECT_EQ(second.substr(46, 25), std::string(24, 'F') + '\0');
  EXPECT_EQ(Block(messages, 5), exact + "y\xe3");
  EXPECT_EQ(Block(messages, 6), std::string(128, '\0'));
  // The second header stands at block 4, after the notice and the two blocks of the first message.
  // In the MBF form going from 2 to 4 only raises the exponent byte, from 0x82 to 0x83.
  EXPECT_EQ(board.ReadFile("node1/002.NDX"), Bytes({0, 0, 0, 0x82, 2, 0, 0, 0, 0x83, 2}))
      << "headers at blocks 2 and 4";
}

// The progress line: the counter counts across areas and covers the
// underscores of the area line, or the blanks after the plain notice.
TEST(MessageExport, CounterCoversTheAreaLineOrThePlainNotice) {
  // A row of 0 means the row where the cursor stands at the end, since the plain notice has no
  // fixed place on the screen.
  struct Case {
    bool ansi;
    int row;
    std::string line;
  };
  const Case cases[] = {
      {true, 8, " Msg : #  3  Area : Sysop"},
      {false, 0, " Reading Messagebase...  #  3"},
  };
  for (const Case& c : cases) {
    FixtureBoard board;
    board.Ini("Id", "MYBB");
    board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"})
        .Area({.number = 2, .name = "Sysop", .qwkTag = "SYSOP"});
    // Two messages in the first area and one in the second: the counter must end at 3, where a
    // count that began again in each area would end at 1.
    board.Message(1, {});
    board.Message(1, {});
    board.Message(2, {});
    DoorSession call(board, {.ansi = c.ansi});
    call.Run([] {
      Select({1, 2});
      ASSERT_TRUE(BuildPacketFiles());
    });
    VirtualTerminal& screen = call.Screen();
    int row = c.row ? c.row : screen.CursorRow();
    std::string text = screen.RowText(row);
    // Cuts the blanks off the end of the row. On an empty row the search gives npos, and adding 1
    // makes that 0, so the result is an empty string.
    EXPECT_EQ(text.substr(0, text.find_last_not_of(' ') + 1), c.line) << (c.ansi ? "ANSI" : "plain");
    if (c.ansi) {
      // The counter's last digit is the eleventh character of the line, so the cursor rests just
      // after it and has not run on into the area's name.
      EXPECT_EQ(screen.CursorColumn(), 12);
      EXPECT_EQ(screen.CursorRow(), 8);
    }
  }
}

TEST(MessageExport, PrivateMailOfOthersIsPassedOverAndMailToTheCallerIsPersonal) {
  FixtureBoard board;
  board.Ini("Id", "MYBB");
  // The area has a key that the caller does not hold, so private mail between others stays closed
  // to him.
  board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL", .privateMailKey = 7});
  board.Message(1, {.from = "Ann", .to = "Bob", .isPrivate = true});
  long toCaller = board.Message(1, {.from = "Ann", .to = "Demo Caller", .isPrivate = true});
  // Comes after the caller's own message on purpose. The pointer must go past it although it is
  // not packed, or it would be examined again in each later call.
  long last = board.Message(1, {.from = "Ann", .to = "Bob", .isPrivate = true});
  DoorSession call(board, {.ansi = false});
  call.Run([&] {
    Select({1});
    ASSERT_TRUE(BuildPacketFiles());
    EXPECT_EQ(Door().packetCount, 1);
    EXPECT_EQ(Door().pendingLastRead[1], static_cast<uint32_t>(last))
        << "passed-over messages count as examined";
  });
  std::string messages = board.ReadFile("node1/MESSAGES.DAT");
  ASSERT_EQ(messages.size(), 3u * 128);
  // The first byte of the header marks private mail with a plus; in an open message it is a blank.
  EXPECT_EQ(Block(messages, 2)[0], '+');
  EXPECT_EQ(Block(messages, 2).substr(21, 11), std::string("Demo Caller"));
  // The same record stands in both index files: a personal message is listed in its area as well.
  EXPECT_EQ(board.ReadFile("node1/PERSONAL.NDX"), Bytes({0, 0, 0, 0x82, 1}));
  EXPECT_EQ(board.ReadFile("node1/001.NDX"), Bytes({0, 0, 0, 0x82, 1}));
  (void)toCaller;

  // With the area's key the caller reads all private mail.
  DoorSession keyed(board, {.ansi = false});
  // The first call built its files without moving the host's pointer, so this one meets the same
  // three messages again and can pack them all.
  keyed.Run([] {
    CurrentUser().privateMailKey = 7;
    Select({1});
    ASSERT_TRUE(BuildPacketFiles());
    EXPECT_EQ(Door().packetCount, 3);
  });
}

// In an always-private area every message is private mail, also one that
// another program stored without the private bit: only its sender and its
// addressee get it, and for anyone else it is in no file or count of the
// packet, though it still counts as examined.
TEST(MessageExport, AnAlwaysPrivateAreaGivesEachMessageOnlyToItsSenderAndAddressee) {
  FixtureBoard board;
  board.Ini("Id", "MYBB").Ini("QWKE", "YES");
  // The kind makes the area private as a whole; QWKE makes the build write a packet map, which is
  // checked as well.
  board.Area({.number = 1, .name = "Private", .qwkTag = "PRIV", .messageKind = 1});
  long number = board.ForeignMessage(1, {.from = "Ann Sender", .to = "Bob Addressee"});
  // The two answers differ for the sender: he gets the message, but it is not personal mail to
  // him. A third caller gets nothing, yet his pointer moves on too.
  struct Case {
    const char* caller;
    uint16_t userNumber;
    bool gets, personal;
  } cases[] = {
      {"Ann Sender", 2, true, false},
      {"Bob Addressee", 3, true, true},
      {"Carl Third", 4, false, false},
  };
  const std::string record = Bytes({0, 0, 0, 0x82, 1});
  for (const Case& c : cases) {
    DoorSession call(board, {.ansi = false, .userName = c.caller, .userNumber = c.userNumber});
    call.Run([&] {
      Select({1});
      ASSERT_TRUE(BuildPacketFiles());
      EXPECT_EQ(Door().packetCount, c.gets ? 1 : 0) << c.caller;
      EXPECT_EQ(Door().pendingLastRead[1], static_cast<uint32_t>(number)) << c.caller;
    });
    std::string messages = board.ReadFile("node1/MESSAGES.DAT");
    // Without any message the file still holds its first block, the notice, and so has 128 bytes.
    ASSERT_EQ(messages.size(), (c.gets ? 3u : 1u) * 128) << c.caller;
    if (c.gets) {
      EXPECT_EQ(Block(messages, 2)[0], '+') << c.caller;
    }
    EXPECT_EQ(board.ReadFile("node1/001.NDX"), c.gets ? record : "") << c.caller;
    EXPECT_EQ(board.ReadFile("node1/PERSONAL.NDX"), c.personal ? record : "") << c.caller;
    // The packet's map lists its messages after a head of 8 bytes.
    std::string map = board.ReadFile("module/PKT001.$$$");
    // Makes sure the head is there: substr throws when it starts past the end, though starting
    // exactly at the end gives an empty string.
    ASSERT_GE(map.size(), 8u) << c.caller;
    // One entry takes 8 bytes after the head. Cutting the expected map at 8 leaves that entry, and
    // cutting it at 16 leaves nothing, as it must be for the caller who gets no message.
    EXPECT_EQ(map.substr(8), PacketMapBytes(0, {{1, number}}).substr(c.gets ? 8 : 16)) << c.caller;
  }
}

TEST(MessageExport, AnAreaWithoutAKeyOpensNobodysPrivateMail) {
  FixtureBoard board;
  board.Ini("Id", "MYBB");
  // An area without a key reports a fixed value for it. A plain comparison would let a caller
  // whose own key has that same value read everything, so "no key" must match nobody.
  board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"});  // no key
  board.Message(1, {.from = "Ann", .to = "Bob", .isPrivate = true});
  board.Message(1, {.from = "Ann", .to = "All"});
  // A caller's key as the board first gives it, and as a user file may
  // hold it: the very value the board reports for "no key".
  for (uint16_t key : {uint16_t{0}, kNoPrivateMailKey}) {
    DoorSession call(board, {.ansi = false, .privateMailKey = key});
    call.Run([&] {
      Select({1});
      ASSERT_TRUE(BuildPacketFiles());
      // Only the message to All is packed; the private one from Ann to Bob is passed over for both
      // keys.
      EXPECT_EQ(Door().packetCount, 1) << "key " << key;
    });
  }
}

TEST(MessageExport, LimitsPerAreaAndInTotal) {
  FixtureBoard board;
  board.Ini("Id", "MYBB");
  board.Area({.number = 1, .name = "One", .qwkTag = "ONE"})
      .Area({.number = 2, .name = "Two", .qwkTag = "TWO"});
  std::vector<long> first;
  for (int i = 0; i < 5; ++i) first.push_back(board.Message(1, {}));
  for (int i = 0; i < 5; ++i) board.Message(2, {});

  DoorSession perArea(board, {.ansi = false});
  perArea.Run([&] {
    // Each area gives two of its five messages, four in all. The pointer stops at the second
    // message of the area and not at the fifth, so the other three are left for a later packet.
    Door().limitPerArea = 2;
    Select({1, 2});
    ASSERT_TRUE(BuildPacketFiles());
    EXPECT_EQ(Door().packetCount, 4);
    EXPECT_EQ(Door().pendingLastRead[1], static_cast<uint32_t>(first[1]));
  });

  DoorSession total(board, {.ansi = false});
  total.Run([&] {
    // A new call starts without the earlier limit of two per area: area 1 alone uses up the total
    // of 3, and area 2 is never reached.
    Door().limitTotal = 3;
    Select({1, 2});
    ASSERT_TRUE(BuildPacketFiles());
    EXPECT_EQ(Door().packetCount, 3);
    EXPECT_EQ(Door().pendingLastRead[1], static_cast<uint32_t>(first[2]));
    EXPECT_EQ(Door().pendingLastRead[2], HostGetLastRead(2, HostData().userNumber))
        << "an area the total limit left out keeps the host's pointer";
  });
  // An area left out by the total limit still gets its index file, an empty one, to match its
  // entry in CONTROL.DAT.
  EXPECT_EQ(board.ReadFile("node1/002.NDX"), "");
  std::vector<std::string> lines = Lines(board.ReadFile("node1/CONTROL.DAT"));
  ASSERT_GE(lines.size(), 15u);
  EXPECT_EQ(lines[13], "2") << "the second area is still listed";
}

TEST(MessageExport, AreasAboveTheOldTableAreExportedWithTheirPointer) {
  FixtureBoard board;
  board.Ini("Id", "MYBB");
  board.Area({.number = 300, .name = "High", .qwkTag = "HIGH"});
  long number = board.Message(300, {});
  DoorSession call(board, {.ansi = false});
  call.Run([&] {
    Select({300});
    ASSERT_TRUE(BuildPacketFiles());
    EXPECT_EQ(Door().packetCount, 1);
    EXPECT_EQ(Door().pendingLastRead[300], static_cast<uint32_t>(number));
  });
  // 300 is 256 + 44, and an index record has room for the low byte alone, so it holds 44. The
  // file's name still carries the full number.
  EXPECT_EQ(board.ReadFile("node1/300.NDX"), Bytes({0, 0, 0, 0x82, 300 & 0xFF}));
  // The header has two bytes for the area, low byte first: 44 and 1. From these a reader can get
  // back 300.
  EXPECT_EQ(Block(board.ReadFile("node1/MESSAGES.DAT"), 2).substr(123, 2), Bytes({300 & 0xFF, 1}));
}

TEST(MessageExport, AnAreaWithoutTagStopsTheBuildAndClosesEveryFile) {
  // Asked whether to tell the sysop: yes opens the host's message editor on
  // the sysop's area, no waits for Enter. Either way the build ends.
  struct Case {
    const char* answer;
    std::vector<std::string> menuCalls;
  };
  const Case cases[] = {{"n\r", {}}, {"y", {"27,5 /T=Sysop"}}};
  for (const Case& c : cases) {
    FixtureBoard board;
    // The setting supplies the 5 in the expected call "27,5 /T=Sysop", the area in which the
    // editor opens.
    board.Setting("sysop_area", "5");
    board.Ini("Id", "MYBB");
    board.Area({.number = 1, .name = "Tagged", .qwkTag = "ONE"})
        .Area({.number = 2, .name = "Untagged", .qwkTag = ""});
    board.Message(1, {});
    DoorSession call(board, {.ansi = false});
    // Starts as true, so the check below passes only if the build really returned false.
    bool built = true;
    call.Run([&] {
      // The tagged area comes first, which leaves an area already written when the second one
      // stops the build.
      Select({1, 2});
      built = BuildPacketFiles();
    }, c.answer);
    EXPECT_FALSE(built) << c.answer;
    std::string printed = call.Printed();
    EXPECT_NE(printed.find("No qwkTag defined for area #2"), std::string::npos);
    // The prompt for Enter and the editor exclude each other: the prompt must appear exactly when
    // no menu call is expected.
    EXPECT_EQ(printed.find("Press \x03[Enter]") != std::string::npos, c.menuCalls.empty())
        << c.answer;
    EXPECT_FALSE(board.Exists("node1/002.NDX"));
    EXPECT_EQ(call.CallsOf("HostMenuFunction"), c.menuCalls) << c.answer;
    std::string control = board.ReadFile("node1/CONTROL.DAT");
    const std::string end = "ONE\r\n2\r\n\r\n";
    // The length is compared first because the subtraction is unsigned: with a file shorter than
    // the ending it would wrap to a huge offset and substr would throw.
    EXPECT_TRUE(control.size() >= end.size() && control.substr(control.size() - end.size()) == end)
        << "the area's lines are written, and nothing after them";
  }
}

TEST(MessageFormat, SubjectsAndNameFields) {
  struct Case {
    const char* subject;
    const char* field;
  };
  // The prefix is found in capitals or small letters. The longest subject is cut to 24 characters,
  // which leaves the 25th byte for a zero.
  const Case cases[] = {{"Re: Meeting", "MEETING"}, {"re:x", ""}, {"Hello", "HELLO"},
                        {"RE:", ""}, {"a subject well over twenty-four", "A SUBJECT WELL OVER TWEN"},
                        // Only a to z change: the bytes around them and those from 0x80 up stay.
                        {"`az{@AZ[\xe1\x81\xfa", "`AZ{@AZ[\xe1\x81\xfa"}};
  for (const Case& c : cases) {
    char field[qwk::kNameFieldSize];
    // Filled with a letter beforehand so that an unwritten byte would show: the whole field has to
    // be set, with zeros behind the text.
    std::memset(field, 'z', sizeof field);
    PrepareSubject(c.subject, field);
    EXPECT_EQ(std::string(field, sizeof field),
              std::string(c.field) + std::string(25 - std::strlen(c.field), '\0'))
        << c.subject;
  }
}

TEST(MessageFormat, LineEndsLoseNoByteAndStopAtTheTextsEnd) {
  struct Case {
    std::string text;
    std::string converted;
  };
  // CR LF and a CR alone both become one 0xE3. Since that byte now means a line end, one that was
  // already in the text has to change, and it turns into the letter n.
  const Case cases[] = {
      {"Hello\r\nWorld\r\n", "Hello\xe3World\xe3"},
      {"A\rB", "A\xe3" "B"},       // a CR alone keeps the byte after it
      {"AB\r", "AB\xe3"},          // a CR at the end
      {"\r\r\n", "\xe3\xe3"},
      {"no line end", "no line end"},
      {"", ""},
      {"2\xe3r\r\n\xe3", "2nr\xe3n"},  // a pi of the text becomes its stand-in, never a line end
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // Longer texts, each line end and pi at every place of a run of sixteen.
  for (size_t at = 0; at < 40; ++at) {
    // All letters differ, so a byte that is lost, doubled or moved shows up in the comparison.
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::string before = letters.substr(0, at), middle = letters.substr(at, 20),
                      after = letters.substr(at / 2, 17);
    all.push_back({before + "\r\n" + middle + "\xe3" + after + "\r" + before,
                   before + "\xe3" + middle + "n" + after + "\xe3" + before});
    // A lone CR directly before two CR LF pairs must give three line ends: the first CR may not
    // swallow the second.
    all.push_back({before + "\r\r\n\r\n" + middle, before + "\xe3\xe3\xe3" + middle});
  }
  for (const Case& c : all) {
    // Bytes past the room (the text's length and 15) stay untouched.
    std::string buffer = std::string(c.text.size() + 15, '#') + "\n!";
    // The converter may write up to 15 bytes more than the text is long, so its buffer needs that
    // room. The result's length is the return value; what lies behind it in the buffer means
    // nothing.
    int length = ConvertLineEnds(c.text.data(), static_cast<int>(c.text.size()), buffer.data());
    EXPECT_EQ(buffer.substr(0, static_cast<size_t>(length)), c.converted);
    // The two marker bytes directly behind the allowed room must still be there, which shows that
    // the converter did not write further.
    EXPECT_EQ(buffer.substr(c.text.size() + 15), "\n!");
  }
}

// Decodes an index's block number as a reader does.
double FromMbf(const std::array<uint8_t, 4>& bytes) {
  // In this format an exponent byte of 0 stands for the number zero, whatever the other bytes
  // hold.
  if (bytes[3] == 0) return 0;
  // The top bit of the third byte is the sign, and the mantissa's leading 1 is not stored. The
  // mask removes the first and the 0x800000 puts back the second.
  uint32_t mantissa = bytes[0] | (bytes[1] << 8) | ((bytes[2] & 0x7F) << 16) | 0x800000u;
  // 152 is the exponent's offset of 128 plus the 24 bits of the mantissa. For 0, 0, 0, 0x82 the
  // mantissa is 2 to the 23rd and the exponent 130 - 152 = -22, which gives 2.
  return std::ldexp(static_cast<double>(mantissa), bytes[3] - 152);
}

TEST(MessageFormat, BlockNumbersAsMbfSingles) {
  EXPECT_EQ(ToMbfSingle(2), (std::array<uint8_t, 4>{0, 0, 0, 0x82}));
  // 3 is 1.5 times 2, so the exponent is the same as for 2 and the half appears as 0x40 in the
  // third byte.
  EXPECT_EQ(ToMbfSingle(3), (std::array<uint8_t, 4>{0, 0, 0x40, 0x82}));
  // Takes numbers on both sides of a power of two, where the exponent changes, up to 8388607. All
  // of them fit in the 24 bits of the mantissa, so they must come back exactly.
  for (uint32_t block : {1u, 2u, 5u, 127u, 128u, 129u, 4000u, 65537u, 1234567u, (1u << 23) - 1})
    EXPECT_EQ(FromMbf(ToMbfSingle(block)), static_cast<double>(block)) << block;
  for (uint32_t block : {1u, 77u, 99999u}) EXPECT_EQ(ToMbfSingle(block)[2] & 0x80, 0) << "sign";
}

}  // namespace
