// A packet whose number or map cannot be stored is not taken as delivered:
// the caller is told, the board's log says why, the last-read pointers stay
// so the messages come again, and no later packet takes the number of one
// the caller holds without its map.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "board/msgbase/message_base.h"
#include "host/host.h"
#include "qwk/create_mail_and_download.h"
#include "tests/harness/door_session.h"
#include "tests/transfer/protocol_fixture.h"

namespace {

namespace fs = std::filesystem;
using harness::CallOptions;
using harness::DoorSession;
using harness::FixtureBoard;

// A board with one area of three messages, selected by the caller; the
// transfer runs protocol (its "#" the packet).
long PrepareBoard(FixtureBoard& board, const std::string& protocol, bool qwke) {
  board.Ini("Id", "MYBB").Ini("Serial", "41");
  if (qwke) board.Ini("QWKE", "YES");
  board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"});
  long last = 0;
  for (int i = 0; i < 3; ++i) last = board.Message(1, {.text = "Message " + std::to_string(i) + "\r\n"});
  protocol_test::WriteProtocols(board, {{.command = protocol}});
  return last;
}

// A protocol that "sends" the packet by running a shell line first.
std::string ProtocolDoing(FixtureBoard& board, const std::string& line) {
  board.WriteFile("fake/send", "#!/bin/sh\n" + line + "\n");
  fs::permissions(board.Dir() + "fake/send", fs::perms::all);
  return board.Dir() + "fake/send #";
}

uint32_t StoredPointer(FixtureBoard& board) {
  board::MessageBase base(board.Config());
  return base.GetLastRead(1, 1, "Demo Caller");
}

std::string StoredSerial(const FixtureBoard& board) {
  std::string ini = board.ReadFile("module/VELQUIN.INI");
  size_t at = ini.find("Serial=");
  return at == std::string::npos ? "" : ini.substr(at + 7, ini.find('\r', at) - at - 7);
}

// One remote "Create Mail & Download"; returns what it printed.
std::string Download(FixtureBoard& board, harness::Script script = harness::Script().Keys("z\r")) {
  DoorSession call(board, {.ansi = false, .speed = 33600});
  call.Run([] {
    CurrentUser().combinedBoards[0] = 1;
    CreateMailAndDownload();
  }, std::move(script));
  return call.Printed();
}

// The next packet, once the board is mended, takes number and is delivered
// with every message of the area, so none was lost.
void ExpectNextPacket(FixtureBoard& board, long last, const char* number, const std::string& label) {
  std::string printed = Download(board);
  EXPECT_NE(printed.find("<OK>"), std::string::npos) << label << "\n" << printed;
  EXPECT_TRUE(board.Exists(std::string("node1/MYBB") + number + ".QWK")) << label;
  EXPECT_EQ(StoredSerial(board), number) << label;
  EXPECT_EQ(StoredPointer(board), static_cast<uint32_t>(last)) << label;
  EXPECT_NE(printed.find("Archiving \x03" "3\x07 Msgs"), std::string::npos) << label << ": the same messages";
}

// Lets every user write to the whole board.
void OpenToEveryone(FixtureBoard& board) {
  board.WriteFile("board.log", "");
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(board.Dir()))
    fs::permissions(entry.path(), entry.is_directory() ? fs::perms::all : fs::perms(0666));
  fs::permissions(board.Dir(), fs::perms::all);
}

// Runs body in a child process as the user nobody; root writes into any
// directory, so only another user finds one read-only. The child's screen
// text comes back.
std::string AsNobody(FixtureBoard& board, const std::function<std::string()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    std::string printed = body();
    std::ofstream(board.Dir() + "printed.txt", std::ios::binary) << printed;
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return board.ReadFile("printed.txt");
}

TEST(PacketNotStored, NoPacketIsMadeWhenItsNumberOrMapCannotBeStored) {
  struct Case {
    const char* name;
    bool qwke;
    std::function<void(FixtureBoard&)> breakIt, mendIt;
    const char* shown;
    const char* logged;
  };
  const char* const kNumberError = "The packet number cannot be stored, no packet is made !";
  const Case cases[] = {
      {"read-only module directory", false,
       [](FixtureBoard& b) { fs::permissions(b.ModuleDir(), fs::perms(0555)); },
       [](FixtureBoard& b) { fs::permissions(b.ModuleDir(), fs::perms::all); }, kNumberError,
       "module/SERIAL.$$$ cannot be taken"},
      {"no reservation", false, [](FixtureBoard& b) { fs::create_directory(b.ModuleDir() + "SER001.NUM"); },
       [](FixtureBoard& b) { fs::remove(b.ModuleDir() + "SER001.NUM"); }, kNumberError,
       "module/SER001.NUM cannot be written"},
      {"no packet map", true, [](FixtureBoard& b) { fs::create_directory(b.ModuleDir() + "PKT001.$$$"); },
       [](FixtureBoard& b) { fs::remove(b.ModuleDir() + "PKT001.$$$"); },
       "The packet files could not be written.", "packet map " /* its path */},
  };
  for (const Case& c : cases) {
    FixtureBoard board;
    long last = PrepareBoard(board, "/bin/true #", c.qwke);
    board.Config();
    OpenToEveryone(board);
    c.breakIt(board);
    std::string printed = AsNobody(board, [&] { return Download(board); });
    EXPECT_NE(printed.find(c.shown), std::string::npos) << c.name << "\n" << printed;
    EXPECT_EQ(printed.find("Archiving"), std::string::npos) << c.name << ": nothing is packed or sent";
    std::string log = board.ReadFile("board.log");
    EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << "\n" << log;
    EXPECT_NE(log.find("Create Mail: no packet"), std::string::npos) << c.name << "\n" << log;
    EXPECT_EQ(StoredPointer(board), 0u) << c.name;
    EXPECT_EQ(StoredSerial(board), "41") << c.name;
    EXPECT_FALSE(board.Exists("module/VELQUIN.DAT")) << c.name << ": no activity record";
    c.mendIt(board);
    ExpectNextPacket(board, last, "42", c.name);  // no packet went out as 42
  }
}

TEST(PacketNotStored, APacketWhoseNumberOrMapIsLostAfterTheTransferKeepsThePointers) {
  struct Case {
    const char* name;
    bool qwke;
    const char* duringTransfer;  // a shell line run by the protocol
    bool hangUp;                 // the line drops as the transfer ends
    const char* logged;
  };
  // VELQUIN.INI or the caller's packet map made a directory: neither can be
  // written any more, whoever runs the board.
  const Case cases[] = {
      {"Serial lost", false, "rm $M/VELQUIN.INI && mkdir $M/VELQUIN.INI", false, "Serial 42 cannot be stored"},
      {"Serial lost at a hang-up", true, "rm $M/VELQUIN.INI && mkdir $M/VELQUIN.INI", true,
       "Serial 42 cannot be stored"},
      {"packet map lost", true, "mkdir $M/PKT00001.MAP", false, "cannot be stored as"},
  };
  for (const Case& c : cases) {
    FixtureBoard board;
    std::string protocol = ProtocolDoing(board, "M=" + board.ModuleDir() + "; " + c.duringTransfer);
    long last = PrepareBoard(board, protocol, c.qwke);
    std::string ini = board.ReadFile("module/VELQUIN.INI");
    harness::Script script = c.hangUp ? harness::Script().Keys("z").HangUp() : harness::Script().Keys("z\r");
    std::string printed = Download(board, std::move(script));
    if (!c.hangUp) {
      EXPECT_NE(printed.find("The packet could not be recorded as delivered: its messages come again"),
                std::string::npos)
          << c.name << "\n" << printed;
    }
    EXPECT_EQ(printed.find("<OK>"), std::string::npos) << c.name;
    std::string log = board.ReadFile("board.log");
    EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << "\n" << log;
    EXPECT_NE(log.find("packet MYBB42 not recorded as delivered, last-read pointers kept"), std::string::npos)
        << c.name << "\n" << log;
    EXPECT_EQ(StoredPointer(board), 0u) << c.name;
    EXPECT_FALSE(board.Exists("module/VELQUIN.DAT")) << c.name << ": no activity record";
    EXPECT_FALSE(fs::is_regular_file(board.ModuleDir() + "PKT00001.MAP")) << c.name << ": no map of 42";

    // Mended: the caller holds packet 42 without its map, so the next
    // packet is 43, with the same messages.
    fs::remove_all(board.ModuleDir() + "PKT00001.MAP");
    if (fs::is_directory(board.ModuleDir() + "VELQUIN.INI")) {
      fs::remove(board.ModuleDir() + "VELQUIN.INI");
      board.WriteFile("module/VELQUIN.INI", ini);
    }
    protocol_test::WriteProtocols(board, {{.command = "/bin/true #"}});
    ExpectNextPacket(board, last, "43", c.name);
    if (c.qwke) {
      EXPECT_TRUE(fs::is_regular_file(board.ModuleDir() + "PKT00001.MAP")) << c.name;
    }
  }
}

}  // namespace
