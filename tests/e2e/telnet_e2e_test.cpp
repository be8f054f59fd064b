// A caller on the real telnet client (Debian's, in a pseudo-terminal) calls
// the board that socat serves on a TCP port with `call --telnet`: keys act
// as they are typed, cursor keys move the light bar, the window's size is
// the screen's, also when it changes, and a packet goes down and a reply
// packet comes up by ZMODEM through the client, byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "board/msgbase/message_base.h"
#include "board/programs/protocol_file.h"
#include "tests/e2e/main_menu_call.h"
#include "tests/harness/fixture_board.h"
#include "tests/harness/line_server.h"
#include "tests/harness/pty_call.h"
#include "tests/rep/reply_packet.h"

namespace {

namespace fs = std::filesystem;
using harness::FixtureBoard;
using harness::PtyCall;

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A board served by telnet on a port of the loopback: Demo Caller calls
// through a BBS-like drop file, with a packet's worth of messages whose
// packed bytes hold telnet's 0xFF.
class TelnetCall : public ::testing::Test {
 protected:
  void SetUp() override {
    board.Ini("Intro", "NO").Ini("Id", "TEST").Ini("NewFiles", "NO").Ini("Bulletins", "NO");
    board.Ini("UploadPath", board.Dir() + "upload/");
    board.Area({.number = 1, .name = "General Chat", .qwkTag = "GENERAL"});
    std::mt19937 random(7);
    for (int i = 1; i <= 3; ++i) {
      std::string text;
      for (int j = 0; j < 6000; ++j) text += static_cast<char>(' ' + random() % 95);
      board.Message(1, {.from = "Sam Sysop", .to = "All", .subject = "Note " + std::to_string(i),
                        .text = text + "\r\n"});
    }
    board.Config();
    board.InstallModule();
    std::string error;
    ASSERT_TRUE(board::WriteProtocolFile(
        std::string(VELQUIN_SOURCE_DIR) + "/board/demo/files/protocols.txt",
        board.SystemDir() + "PROTOCOL.PRO", error))
        << error;
    board.WriteFile("node1/DOOR32.SYS", harness::Door32Sys("Demo Caller"));
    port = harness::FreePort();
    server = harness::ListenOn(port,
                               std::string(VELQUIN_BOARD_PROGRAM) + " call " + board.ConfigPath() +
                                   " --drop " + board.NodeDir(1) + "DOOR32.SYS --telnet --charset auto",
                               board.Dir() + "socat.log");
  }

  // The caller types "telnet -8 -E 127.0.0.1 PORT": eight bits, no escape
  // character, as a caller who transfers files runs it; his terminal is
  // named term (what the client tells as its terminal type).
  std::unique_ptr<PtyCall> Dial(int rows = 24, const std::string& term = "xterm") {
    auto call = std::make_unique<PtyCall>(
        std::vector<std::string>{"/usr/bin/env", "TERM=" + term, "/usr/bin/telnet", "-8", "-E",
                                 "127.0.0.1", std::to_string(port)},
        rows, "", /*utf8=*/term == "xterm");
    EXPECT_TRUE(call->WaitFor("Please make your choice")) << call->Screen().Dump();
    call->Drain(300);
    return call;
  }

  FixtureBoard board;
  int port = 0;
  std::unique_ptr<PtyCall> server;
};

TEST_F(TelnetCall, KeysActAsTypedAndTheWindowIsTheScreen) {
  std::unique_ptr<PtyCall> call = Dial(30);
  // The status line stands on the window's last row.
  EXPECT_NE(call->Screen().Raw().find("\x1b[30;1H"), std::string::npos);
  // A hot key acts without Enter; a cursor key moves the light bar.
  call->Send("B");
  ASSERT_TRUE(call->WaitFor("All Boards [O]n", 3000)) << call->Screen().Dump();
  call->Send("O");
  ASSERT_TRUE(call->WaitFor("[Enter]")) << call->Screen().Dump();
  call->Send("\r");
  call->Drain(300);
  call->Send("\x1b[B\x1b[B");
  call->Drain(500);
  EXPECT_NE(call->Screen().RowText(12).find("\xfe [L] Limit Msgs"), std::string::npos)
      << call->Screen().Dump();
  // The caller makes his window taller; the next screen is drawn for it.
  call->Resize(40);
  call->Drain(300);
  call->Send("R");
  ASSERT_TRUE(call->WaitFor("\x1b[40;1H", 3000)) << "the redrawn menu fills 40 rows";
  call->Send("-");
  EXPECT_EQ(call->WaitExit(), 0);
}

TEST_F(TelnetCall, ASmallWindowIsToldOnceAndGetsTheWholeScreens) {
  auto call = std::make_unique<PtyCall>(
      std::vector<std::string>{"/usr/bin/telnet", "-8", "-E", "127.0.0.1", std::to_string(port)}, 20);
  ASSERT_TRUE(call->WaitFor("This door draws its screens for 80 x 24; your window is 80 x 20"))
      << call->Screen().Dump();
  ASSERT_TRUE(call->WaitFor("Please make your choice")) << call->Screen().Dump();
  call->Drain(300);
  EXPECT_NE(call->Screen().Raw().find("\x1b[24;1H"), std::string::npos) << "drawn for 24 rows";
  EXPECT_EQ(call->Screen().Raw().find("\x1b[20;1H"), std::string::npos);
  call->Send("R");
  call->Drain(500);
  const std::string raw = call->Screen().Raw();
  EXPECT_EQ(raw.find("This door draws"), raw.rfind("This door draws")) << "told once";
}

TEST_F(TelnetCall, EachCallerGetsBoxesInTheCharacterSetOfHisTerminal) {
  // The line of the menu's heading, U+2500, as UTF-8; and as CP437.
  const std::string utf8Line = "\xe2\x94\x80\xe2\x94\x80";
  const std::string cp437Line = "\xc4\xc4\xc4";
  {
    std::unique_ptr<PtyCall> modern = Dial(24, "xterm");
    EXPECT_NE(modern->Screen().Raw().find(utf8Line), std::string::npos);
    modern->Send("-");
    EXPECT_EQ(modern->WaitExit(), 0);
  }
  std::unique_ptr<PtyCall> bbs = Dial(24, "syncterm");
  EXPECT_NE(bbs->Screen().Raw().find(cp437Line), std::string::npos);
  EXPECT_EQ(bbs->Screen().Raw().find(utf8Line), std::string::npos);
  bbs->Send("-");
  EXPECT_EQ(bbs->WaitExit(), 0);
}

TEST_F(TelnetCall, APacketGoesDownAndARepComesUpThroughTheClient) {
  std::unique_ptr<PtyCall> call = Dial();
  e2e::SelectEveryAreaAndPressD(*call);
  ASSERT_TRUE(call->WaitFor("Please Select >", 30000)) << call->Screen().Dump();
  call->Send("Z");
  // The caller's terminal hands the line to rz when sz's first frame comes.
  ASSERT_TRUE(call->WaitFor("**\x18" "B00", 20000)) << call->Screen().Dump();
  const std::string received = board.Dir() + "received/";
  fs::create_directories(received);
  EXPECT_EQ(call->RunOnTheLine({"rz", "-b", "-q"}, received), 0);
  const std::string sent = FileBytes(board.NodeDir(1) + "TEST1.QWK");
  ASSERT_GT(sent.size(), 1000u);
  EXPECT_NE(sent.find('\xff'), std::string::npos) << "the packet holds telnet's command byte";
  EXPECT_EQ(FileBytes(received + "TEST1.QWK"), sent) << "the packet arrived byte for byte";
  ASSERT_TRUE(call->WaitFor("LastReadPointers", 20000) || call->WaitFor("[Enter]", 1000))
      << call->Screen().Dump();
  call->Drain(500);
  call->Send("\r");
  call->Drain(500);

  // A reply packet the other way.
  const std::string outbox = board.Dir() + "outbox/";
  fs::create_directories(outbox);
  board.WriteFile("outbox/TEST.MSG",
                  reptest::ReplyFile({{.to = "SAM SYSOP", .subject = "Thanks", .conference = 1,
                                       .text = "Thank you\xe3"}},
                                     "TEST"));
  ASSERT_EQ(std::system(("cd " + outbox + " && zip -q TEST.REP TEST.MSG").c_str()), 0);
  call->Send("U");
  ASSERT_TRUE(call->WaitFor("Please upload your")) << call->Screen().Dump();
  call->Send("\r");
  ASSERT_TRUE(call->WaitFor("**\x18" "B01", 30000)) << call->Screen().Dump();
  EXPECT_EQ(call->RunOnTheLine({"sz", "-b", "-q", outbox + "TEST.REP"}), 0);
  ASSERT_TRUE(call->WaitFor("Message to", 60000)) << call->Screen().Dump();
  EXPECT_EQ(FileBytes(board.Dir() + "upload/TEST.REP"), FileBytes(outbox + "TEST.REP"));
  board::MessageBase base(board.Config());
  EXPECT_EQ(board.MessageCount(1), 4u);
}

}  // namespace
