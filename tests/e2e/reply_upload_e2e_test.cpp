// A remote caller in a pseudo-terminal uploads a reply packet by ZMODEM
// (the test's side of the line runs sz); its messages appear in the JAM
// bases with the caller as sender.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "board/msgbase/message_base.h"
#include "tests/harness/fixture_board.h"
#include "tests/harness/pty_call.h"
#include "tests/rep/reply_packet.h"

namespace {

namespace fs = std::filesystem;
using harness::FixtureBoard;
using harness::PtyCall;

TEST(ReplyUpload, RepliesSentBySzArePostedInTheCallersName) {
  FixtureBoard board;
  board.Ini("Intro", "NO").Ini("UploadPath", board.Dir() + "upload/");
  board.Setting("utf8", "yes");
  board.Area({.number = 1, .name = "General Chat", .qwkTag = "GENERAL"});
  board.Area({.number = 2, .name = "Private Mail", .qwkTag = "PRIVATE", .messageKind = 0});
  board.Config();
  board.InstallModule();
  board.WriteFile("node1/DOOR32.SYS", harness::Door32Sys("Demo Caller"));

  // The caller's reader made TEST.REP holding TEST.MSG with two replies.
  const std::string outbox = board.Dir() + "outbox/";
  fs::create_directories(outbox);
  board.WriteFile("outbox/TEST.MSG",
                  reptest::ReplyFile({{.to = "SAM SYSOP", .from = "ANYBODY", .subject = "Thanks",
                                       .conference = 1, .text = "Thank you\xe3See you\xe3", .pad = ' '},
                                      {.status = '*', .to = "JOHN SMITH", .subject = "Secret",
                                       .conference = 2, .text = "Just for you\xe3"}}));
  ASSERT_EQ(std::system(("cd " + outbox + " && zip -q TEST.REP TEST.MSG").c_str()), 0);

  PtyCall call({VELQUIN_BOARD_PROGRAM, "call", board.ConfigPath(), "--drop",
                board.NodeDir(1) + "DOOR32.SYS"});
  ASSERT_TRUE(call.WaitFor("Please make your choice")) << call.Screen().Dump();
  call.Drain(200);
  call.Send("U");
  ASSERT_TRUE(call.WaitFor("Please upload your")) << call.Screen().Dump();
  call.Send("\r");
  // The board's rz is ready once it has sent its first ZRINIT header.
  ASSERT_TRUE(call.WaitFor("**\x18" "B01", 30000)) << call.Screen().Dump();
  EXPECT_EQ(call.RunOnTheLine({"sz", "-b", "-q", outbox + "TEST.REP"}), 0);
  // rz flushes its input before it waits for sz's closing "OO"; on a line
  // this fast the "OO" can come first and rz then waits out its timeouts.
  ASSERT_TRUE(call.WaitFor("Message to", 60000)) << call.Screen().Dump();
  ASSERT_TRUE(call.WaitFor("to continue.")) << call.Screen().Dump();
  call.Send("\r");
  call.Drain(300);
  call.Send("-");
  EXPECT_EQ(call.WaitExit(), 0) << call.Screen().Dump();

  board::MessageBase base(board.Config());
  MessageHeader header{};
  ASSERT_TRUE(base.ReadMessage(header, 1, 0));
  EXPECT_STREQ(header.from, "Demo Caller");
  EXPECT_STREQ(header.to, "Sam Sysop");  // "SAM SYSOP" proper-cased
  // Neither the subject nor the text keeps the blanks the reader filled its fields with.
  EXPECT_EQ(std::string(header.subject), "Thanks");
  EXPECT_EQ(header.attributes & kMessagePrivate, 0u);
  char text[10240];
  base.MessageText(header, text, sizeof text - 1);
  EXPECT_EQ(std::string(text), "Thank you\r\nSee you\r\n");

  ASSERT_TRUE(base.ReadMessage(header, 2, 0));
  EXPECT_STREQ(header.from, "Demo Caller");
  EXPECT_STREQ(header.to, "John Smith");
  EXPECT_EQ(header.attributes & kMessagePrivate, kMessagePrivate);
  // No busy flag is left behind.
  EXPECT_FALSE(board.Exists("system/VELQUIN.BSY"));
}

// A caller who sends a note along with his packet: the packet is processed,
// the note is deleted once the command ends and named in the board's log;
// a file that was in the upload directory before the upload stays.
TEST(ReplyUpload, AFileSentAlongThatIsNoPacketIsRemovedAndLogged) {
  FixtureBoard board;
  board.Ini("Intro", "NO").Ini("UploadPath", board.Dir() + "upload/");
  board.Area({.number = 1, .name = "General Chat", .qwkTag = "GENERAL"});
  board.Config();
  board.InstallModule();
  board.WriteFile("node1/DOOR32.SYS", harness::Door32Sys("Demo Caller"));
  board.WriteFile("upload/SYSOP.TXT", "the sysop's own");

  const std::string outbox = board.Dir() + "outbox/";
  fs::create_directories(outbox);
  board.WriteFile("outbox/TEST.MSG", reptest::ReplyFile({{.to = "ALL", .text = "Posted\xe3"}}));
  board.WriteFile("outbox/notes.txt", "not a reply packet");
  ASSERT_EQ(std::system(("cd " + outbox + " && zip -q TEST.REP TEST.MSG").c_str()), 0);

  PtyCall call({VELQUIN_BOARD_PROGRAM, "call", board.ConfigPath(), "--drop",
                board.NodeDir(1) + "DOOR32.SYS"});
  ASSERT_TRUE(call.WaitFor("Please make your choice")) << call.Screen().Dump();
  call.Drain(200);
  call.Send("U");
  ASSERT_TRUE(call.WaitFor("Please upload your")) << call.Screen().Dump();
  call.Send("\r");
  ASSERT_TRUE(call.WaitFor("**\x18" "B01", 30000)) << call.Screen().Dump();
  EXPECT_EQ(call.RunOnTheLine({"sz", "-b", "-q", outbox + "notes.txt", outbox + "TEST.REP"}), 0);
  ASSERT_TRUE(call.WaitFor("Message to", 60000)) << call.Screen().Dump();
  ASSERT_TRUE(call.WaitFor("to continue.")) << call.Screen().Dump();
  call.Send("\r");
  call.Drain(300);
  call.Send("-");
  EXPECT_EQ(call.WaitExit(), 0) << call.Screen().Dump();

  EXPECT_EQ(board.MessageCount(1), 1u);
  EXPECT_FALSE(board.Exists("upload/notes.txt"));
  EXPECT_TRUE(board.Exists("upload/TEST.REP")) << "a processed packet stays until the next upload";
  EXPECT_EQ(board.ReadFile("upload/SYSOP.TXT"), "the sysop's own");
  const std::string log = board.ReadFile("board.log");
  EXPECT_NE(log.find("Upload Mail: removed " + board.Dir() + "upload/notes.txt, received and not "
                     "processed (no reply packet)"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("TEST.REP, received"), std::string::npos) << log;
}

}  // namespace
