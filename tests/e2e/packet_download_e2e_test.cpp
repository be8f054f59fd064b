// A remote caller in a pseudo-terminal builds a packet and receives it by
// ZMODEM: the test's side of the line runs rz. Pointers, Serial, the
// download counters and the activity record change only once the packet
// has arrived, and are kept when the caller hangs up afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "board/msgbase/message_base.h"
#include "board/programs/protocol_file.h"
#include "tests/harness/fixture_board.h"
#include "tests/e2e/main_menu_call.h"
#include "tests/harness/pty_call.h"

namespace {

namespace fs = std::filesystem;
using harness::FixtureBoard;
using harness::PtyCall;

// A board with one area of three messages, ZMODEM, and the demo caller
// calling in from a BBS at 38400.
class RemoteCall {
 public:
  RemoteCall() {
    board.Ini("Intro", "NO").Ini("Id", "TEST").Ini("Serial", "5").Ini("NewFiles", "NO").Ini("Bulletins", "NO");
    board.Setting("utf8", "yes");
    board.Area({.number = 1, .name = "General Chat", .qwkTag = "GENERAL"});
    for (int i = 1; i <= 3; ++i)
      board.Message(1, {.from = "Sam Sysop", .to = i == 2 ? "Demo Caller" : "All",
                        .subject = "Note " + std::to_string(i),
                        .text = "Line one of " + std::to_string(i) + "\r\nLine two\r\n"});
    board.Config();
    board.InstallModule();
    std::string error;
    EXPECT_TRUE(board::WriteProtocolFile(std::string(VELQUIN_SOURCE_DIR) + "/board/demo/files/protocols.txt",
                                         board.SystemDir() + "PROTOCOL.PRO", error))
        << error;
    board.WriteFile("node1/DOOR32.SYS", harness::Door32Sys("Demo Caller"));
    receiveDir = board.Dir() + "received/";
    fs::create_directories(receiveDir);
  }

  std::vector<std::string> Command() {
    return {VELQUIN_BOARD_PROGRAM, "call", board.ConfigPath(), "--drop",
            board.NodeDir(1) + "DOOR32.SYS"};
  }

  // Selects every area and starts "Create Mail & Download" up to the protocol list.
  void BuildPacket(PtyCall& call) {
    ASSERT_TRUE(call.WaitFor("Please make your choice")) << call.Screen().Dump();
    call.Drain(200);
    e2e::SelectEveryAreaAndPressD(call);
    ASSERT_TRUE(call.WaitFor("Please Select >")) << call.Screen().Dump();
  }

  uint32_t LastRead() {
    board::MessageBase base(board.Config());
    return base.GetLastRead(1, 1, "Demo Caller");
  }

  // Waits (up to a minute) until the activity log holds count records.
  bool WaitForActivityRecords(size_t count) {
    for (int waited = 0; waited < 60000; waited += 50) {
      if (board.ReadFile("module/VELQUIN.DAT").size() >= 88 * count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  FixtureBoard board;
  std::string receiveDir;
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(PacketDownload, RemoteCallerReceivesThePacketAndOnlyThenIsItStored) {
  RemoteCall remote;
  PtyCall call(remote.Command());
  remote.BuildPacket(call);
  EXPECT_EQ(remote.LastRead(), 0u);
  call.Send("Z");
  ASSERT_TRUE(call.WaitFor("FETCHING PROTOCOL NOW")) << call.Screen().Dump();
  EXPECT_EQ(call.RunOnTheLine({"rz", "-b", "-q"}, remote.receiveDir), 0);
  // The bookkeeping ends with the packet's activity record. (What the
  // screen shows right after a ZMODEM session depends on how the two
  // programs said goodbye, so the test reads the board's files instead.)
  ASSERT_TRUE(remote.WaitForActivityRecords(2)) << call.Screen().Dump();
  call.HangUp();
  EXPECT_EQ(call.WaitExit(), 2);

  // The packet arrived whole and holds every file of the packet.
  const std::string packet = remote.receiveDir + "TEST6.QWK";
  ASSERT_TRUE(fs::exists(packet));
  const std::string unpacked = remote.board.Dir() + "unpacked/";
  fs::create_directories(unpacked);
  ASSERT_EQ(std::system(("unzip -qq -o " + packet + " -d " + unpacked).c_str()), 0);
  for (const char* name : {"MESSAGES.DAT", "CONTROL.DAT", "DOOR.ID", "001.NDX", "PERSONAL.NDX"})
    EXPECT_TRUE(fs::exists(unpacked + name)) << name;
  // The producer block and three messages of one header and one text block each.
  EXPECT_EQ(fs::file_size(unpacked + "MESSAGES.DAT"), 128u * 7);
  EXPECT_EQ(fs::file_size(unpacked + "001.NDX"), 15u);
  EXPECT_EQ(fs::file_size(unpacked + "PERSONAL.NDX"), 5u);
  std::ifstream messages(unpacked + "MESSAGES.DAT", std::ios::binary);
  std::string blocks((std::istreambuf_iterator<char>(messages)), {});
  EXPECT_EQ(blocks.substr(128 + 71, 6), "NOTE 1");
  EXPECT_EQ(blocks.substr(128 + 46, 9), "Sam Sysop");
  EXPECT_EQ(blocks.substr(256, 13), "Line one of 1");

  // Stored only now: pointers, Serial, the counters and the activity record.
  EXPECT_EQ(remote.LastRead(), 3u);
  EXPECT_TRUE(Contains(remote.board.ReadFile("module/VELQUIN.INI"), "Serial=6"));
  UserRecord user = remote.board.StoredUser(1);
  EXPECT_EQ(user.downloadCount, 1);
  EXPECT_EQ(remote.board.ReadFile("module/VELQUIN.DAT").size(), 88u * 2);
}

TEST(PacketDownload, FailedTransferStoresNothing) {
  RemoteCall remote;
  PtyCall call(remote.Command());
  remote.BuildPacket(call);
  call.Send("Z");
  ASSERT_TRUE(call.WaitFor("FETCHING PROTOCOL NOW")) << call.Screen().Dump();
  // The caller's side cancels the transfer.
  call.Send(std::string(10, '\x18') + std::string(10, '\x08'));
  ASSERT_TRUE(call.WaitFor("nothing sent", 60000)) << call.Screen().Dump();
  call.Send("\r");
  call.Drain(300);
  call.Send("-");
  EXPECT_EQ(call.WaitExit(), 0) << call.Screen().Dump();

  EXPECT_EQ(remote.LastRead(), 0u);
  EXPECT_TRUE(Contains(remote.board.ReadFile("module/VELQUIN.INI"), "Serial=5"));
  EXPECT_EQ(remote.board.StoredUser(1).downloadCount, 0);
  // Only the start of the call is in the activity log.
  EXPECT_EQ(remote.board.ReadFile("module/VELQUIN.DAT").size(), 88u);
}

}  // namespace
