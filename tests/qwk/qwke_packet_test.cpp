// Packets with the QWKE key: TOREADER.EXT, the lines that carry the fields
// a header cannot hold, and the packet's map once it is delivered.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "host/host.h"
#include "qwk/create_mail_and_download.h"
#include "tests/harness/door_session.h"
#include "tests/qwk/packet_support.h"

namespace {

using harness::DoorSession;
using harness::FixtureBoard;
using namespace packet_test;

std::string Field(const std::string& header, size_t offset) {
  std::string field = header.substr(offset, 25);
  return field.substr(0, field.find('\0'));
}

TEST(QwkePacket, ToReaderListsEveryConferenceWithItsFlags) {
  for (bool qwke : {true, false}) {
    FixtureBoard board;
    board.Ini("Id", "MYBB").Ini("AllAreas", "YES");
    if (qwke) board.Ini("QWKE", "yes");
    board.Area({.number = 1, .name = "Chat", .qwkTag = "CHAT"})
        .Area({.number = 2, .name = "Mail", .qwkTag = "MAIL", .messageKind = 1})
        .Area({.number = 3, .name = "Echo", .qwkTag = "ECHO", .messageKind = 2, .network = true})
        .Area({.number = 4, .name = "News", .qwkTag = "NEWS", .messageKind = 3})
        .Area({.number = 5, .name = "Netmail", .qwkTag = "NET", .netmail = true})
        .Area({.number = 6, .name = "Staff", .qwkTag = "STAFF", .accessLevel = 200})
        .Area({.number = 7, .name = "Plain", .qwkTag = "PLAIN"})
        .Area({.number = 8, .name = "Tossed", .qwkTag = "TOSSED", .network = true});
    DoorSession call(board, {.ansi = false});
    call.Run([] {
      Select({1, 3, 5, 6});
      ASSERT_TRUE(BuildPacketFiles());
    });
    if (!qwke) {
      EXPECT_FALSE(board.Exists("node1/TOREADER.EXT")) << "plain QWK without the key";
      continue;
    }
    EXPECT_EQ(board.ReadFile("node1/TOREADER.EXT"),
              "AREA 1 a\r\nAREA 2 P\r\nAREA 3 aOE\r\nAREA 4 O\r\nAREA 8 E\r\n")
        << "netmail and unreadable areas are not conferences of the packet, and an "
           "unselected area without a flag gets no line";
  }
}

TEST(QwkePacket, FieldsTheHeaderCannotHoldComeAsLinesAtTheTopOfTheText) {
  const std::string subject60 = "Building a packet from many areas at once, and reading it ok";
  const std::string name30 = "Bartholomew Featherstonehaugh2";
  // Longer than the door's header field holds: the host gives the whole.
  const std::string subject71 = subject60 + ", and more!";
  ASSERT_EQ(subject60.size(), 60u);
  ASSERT_EQ(subject71.size(), 71u);
  ASSERT_EQ(name30.size(), 30u);
  struct Case {
    std::string from, to, subject, lines;
  };
  const Case cases[] = {
      {name30, "All", subject60, "Subject: " + subject60 + "\xe3" "From: " + name30 + "\xe3\xe3"},
      {"Sam", name30, "NEWS", "To: " + name30 + "\xe3\xe3"},
      {"Sam", "All", "HELLO", ""},  // every field fits as stored
      {"Sam", "All", "Hello", ""},  // the header holds the subject in its own case
      {"Sam", "All", "Re: Meeting", ""},  // and without a cut
      {"Sam", "All", subject71, "Subject: " + subject71 + "\xe3\xe3"},
  };
  for (bool qwke : {true, false}) {
    FixtureBoard board;
    board.Ini("Id", "MYBB");
    if (qwke) board.Ini("QWKE", "YES");
    board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"});
    const std::string text(150, 'x');  // two blocks by itself
    for (const Case& c : cases)
      board.Message(1, {.from = c.from, .to = c.to, .subject = c.subject, .text = text});
    DoorSession call(board, {.ansi = false});
    call.Run([] {
      Select({1});
      ASSERT_TRUE(BuildPacketFiles());
    });
    std::vector<PacketMessage> messages = MessagesOf(board.ReadFile("node1/MESSAGES.DAT"));
    ASSERT_EQ(messages.size(), std::size(cases));
    std::string index = board.ReadFile("node1/001.NDX");
    for (size_t i = 0; i < messages.size(); ++i) {
      const Case& c = cases[i];
      std::string lines = qwke ? c.lines : "";
      EXPECT_EQ(messages[i].text, lines + text) << c.subject << (qwke ? " QWKE" : " plain");
      // The header holds the names cut; its subject is cut in its own case
      // with QWKE, upper-cased without "RE: " in plain QWK.
      EXPECT_EQ(Field(messages[i].header, 46), c.from.substr(0, 24));
      EXPECT_EQ(Field(messages[i].header, 21), c.to.substr(0, 24));
      std::string plainSubject = c.subject == "Re: Meeting" ? "MEETING" : c.subject.substr(0, 24);
      for (char& letter : plainSubject) letter = static_cast<char>(std::toupper(letter));
      EXPECT_EQ(Field(messages[i].header, 71), qwke ? c.subject.substr(0, 24) : plainSubject);
      // Every index record still points at its header.
      std::array<uint8_t, 4> mbf = ToMbfSingle(messages[i].block);
      EXPECT_EQ(index.substr(i * 5, 4), std::string(mbf.begin(), mbf.end())) << i;
    }
    EXPECT_EQ(Field(messages[0].header, 71), qwke ? "Building a packet from m" : "BUILDING A PACKET FROM M");
  }
}

// A pi (0xE3, the packet's line end) in a text, a subject or a name goes
// into texts and field lines as its stand-in, with and without QWKE: the
// only 0xE3 bytes of a text are its line ends. The header's fields hold no
// line ends and keep it.
TEST(QwkePacket, APiGoesAsItsStandInSoOnlyLineEndsEndLines) {
  const std::string pi = "\xe3";
  const std::string subject = "The value of " + pi + " to forty places, at last";
  const std::string from = "Archimedes of Syracuse " + pi + "r";
  ASSERT_GT(subject.size(), 24u);
  ASSERT_GT(from.size(), 24u);
  for (bool qwke : {true, false}) {
    FixtureBoard board;
    board.Ini("Id", "MYBB");
    if (qwke) board.Ini("QWKE", "YES");
    board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"});
    board.Message(1, {.from = from, .subject = subject, .text = "pi " + pi + " here\r\n" + pi + "\r\n"});
    DoorSession call(board, {.ansi = false});
    call.Run([] {
      Select({1});
      ASSERT_TRUE(BuildPacketFiles());
    });
    std::vector<PacketMessage> messages = MessagesOf(board.ReadFile("node1/MESSAGES.DAT"));
    ASSERT_EQ(messages.size(), 1u);
    const std::string lines = "Subject: The value of n to forty places, at last\xe3"
                              "From: Archimedes of Syracuse nr\xe3\xe3";
    EXPECT_EQ(messages[0].text, (qwke ? lines : "") + "pi n here\xe3n\xe3") << qwke;
    EXPECT_EQ(Field(messages[0].header, 46), from.substr(0, 24));
  }
}

// With QWKE a header's reference field holds the packet number of the
// message it answers when that is in the packet (before it or after it),
// else blanks; plain QWK keeps the message's own number there.
TEST(QwkePacket, TheReferenceFieldNamesTheOriginalInThePacket) {
  for (bool qwke : {true, false}) {
    FixtureBoard board;
    board.Ini("Id", "MYBB");
    if (qwke) board.Ini("QWKE", "YES");
    board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"})
        .Area({.number = 2, .name = "Echo", .qwkTag = "ECHO"});
    // Area 1: packet numbers 1 to 5; area 2: 6 and 7.
    ASSERT_EQ(board.Message(1, {.subject = "Original"}), 1);
    board.ForeignMessage(1, {.subject = "Re: Original", .replyTo = 1});
    board.ForeignMessage(1, {.subject = "Re: Long gone", .replyTo = 99});
    board.ForeignMessage(1, {.subject = "Re: Tossed late", .replyTo = 5});  // its original comes after it
    ASSERT_EQ(board.ForeignMessage(1, {.subject = "Tossed late"}), 5);
    board.Message(2, {.subject = "Echo original"});
    board.ForeignMessage(2, {.subject = "Re: Echo original", .replyTo = 1});  // area 2's message 1
    DoorSession call(board, {.ansi = false});
    call.Run([] {
      Select({1, 2});
      ASSERT_TRUE(BuildPacketFiles());
    });
    std::vector<PacketMessage> messages = MessagesOf(board.ReadFile("node1/MESSAGES.DAT"));
    ASSERT_EQ(messages.size(), 7u);
    const char* answered[] = {"       ", "1      ", "       ", "5      ", "       ", "       ", "6      "};
    for (size_t i = 0; i < messages.size(); ++i) {
      std::string own = std::to_string(i + 1);
      own.resize(7, ' ');
      EXPECT_EQ(messages[i].header.substr(108, 7), qwke ? answered[i] : own) << i + 1 << " " << qwke;
      EXPECT_EQ(messages[i].header.substr(1, 6), own.substr(0, 6)) << i + 1;
      EXPECT_EQ(messages[i].header[115], '\0');
      EXPECT_EQ(messages[i].text.substr(messages[i].text.size() - 6), "Hello\xe3") << i + 1;
    }
    EXPECT_FALSE(board.Exists("node1/MESSAGES.$$$"));
    // The index records still point at the headers.
    std::string index = board.ReadFile("node1/001.NDX");
    for (size_t i = 0; i < 5; ++i) {
      std::array<uint8_t, 4> mbf = ToMbfSingle(messages[i].block);
      EXPECT_EQ(index.substr(i * 5, 4), std::string(mbf.begin(), mbf.end())) << i;
    }
  }
}

TEST(QwkePacket, ADeliveredPacketBecomesTheCallersMap) {
  FixtureBoard board;
  board.Ini("Id", "MYBB").Ini("Serial", "41").Ini("QWKE", "YES");
  board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"})
      .Area({.number = 3, .name = "Echo", .qwkTag = "ECHO", .network = true});
  long first = board.Message(1, {});
  long second = board.Message(1, {});
  long echo = board.Message(3, {});
  const std::string map = PacketMapBytes(42, {{1, first}, {1, second}, {3, echo}});
  // Not delivered: no map. Delivered: the map of packet 42. Either way no
  // draft is left once the build is over.
  for (const char* answer : {"n", "y"}) {
    DoorSession call(board, {.ansi = false});
    call.Run([] {
      Select({1, 3});
      CreateMailAndDownload();
    }, answer);
    bool delivered = answer[0] == 'y';
    std::vector<std::string> runs = call.CallsOf("HostMenuFunction");
    ASSERT_FALSE(runs.empty());
    EXPECT_NE(runs[0].find("CONTROL.DAT TOREADER.EXT "), std::string::npos) << "packed with the rest";
    EXPECT_EQ(board.ReadFile("module/PKT00001.MAP"), delivered ? map : "") << answer;
    EXPECT_FALSE(board.Exists("module/PKT001.$$$")) << answer;
    EXPECT_FALSE(board.Exists("node1/TOREADER.EXT")) << "cleared with the loose packet files";
  }
}

}  // namespace
