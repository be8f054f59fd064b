// Packets with the QWKE key: TOREADER.EXT, the lines that carry the fields
// a header cannot hold, and the packet's map once it is delivered.
#include <gtest/gtest.h>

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
        .Area({.number = 6, .name = "Staff", .qwkTag = "STAFF", .accessLevel = 200});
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
              "AREA 1 a\r\nAREA 2 P\r\nAREA 3 aOE\r\nAREA 4 O\r\n")
        << "netmail and unreadable areas are not conferences of the packet";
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
      {"Sam", "All", "HELLO", ""},                        // every field fits as stored
      {"Sam", "All", "Hello", "Subject: Hello\xe3\xe3"},  // upper-cased in the header
      {"Sam", "All", "Re: Meeting", "Subject: Re: Meeting\xe3\xe3"},  // "RE: " cut
      {"Sam", "All", "Pi \xe3 and more", ""},  // a line-end byte would end its line early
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
      // The header keeps the cut, upper-cased fields of plain QWK.
      EXPECT_EQ(Field(messages[i].header, 46), c.from.substr(0, 24));
      EXPECT_EQ(Field(messages[i].header, 21), c.to.substr(0, 24));
      // Every index record still points at its header.
      std::array<uint8_t, 4> mbf = ToMbfSingle(messages[i].block);
      EXPECT_EQ(index.substr(i * 5, 4), std::string(mbf.begin(), mbf.end())) << i;
    }
    EXPECT_EQ(Field(messages[0].header, 71), "BUILDING A PACKET FROM M");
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
