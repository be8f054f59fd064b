// Sending a file: the protocol menu and its key set, the two forms of the
// command, both ways of judging a transfer, local callers and missing files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "door/door_state.h"
#include "host/host.h"
#include "tests/harness/door_session.h"
#include "tests/transfer/protocol_fixture.h"
#include "transfer/send_file.h"

namespace {

using harness::CallOptions;
using harness::DoorSession;
using harness::FixtureBoard;
using protocol_test::ProtocolEntry;
using protocol_test::WriteProtocols;

// SendFile is run from scripted keys against real small programs such as /bin/true, /bin/false and
// /bin/cp, which stand in for transfer protocols. Each test writes the protocol table and usually
// a file in node1 first, since SendFile reads both during the run. The outcome is then read from
// the recorded host calls, the printed text, the files left and the user's counters. This caller
// has a line speed and so counts as remote; the local test leaves the speed out.
const CallOptions kRemote{.ansi = false, .speed = 33600};

// Counts the texts that contain the part, so a text holding it twice still counts once.
size_t Count(const std::vector<std::string>& texts, const std::string& part) {
  size_t count = 0;
  for (const std::string& text : texts)
    if (text.find(part) != std::string::npos) ++count;
  return count;
}

TEST(SendFile, OffersOnlyOfferedProtocolsAndBuildsTheKeySet) {
  FixtureBoard board;
  // Bit 0x02 must be set for a protocol to be offered, so 0x01 alone is not enough. Bits 0x04 and
  // 0x08 hide one even with 0x02 set, as 0x06 and 0x0A show.
  WriteProtocols(board, {{.name = "Zed", .hotKey = 'Z', .flags = 0x02},
                         {.name = "Listed", .hotKey = 'x', .flags = 0x03},
                         {.name = "Hidden4", .hotKey = 'A', .flags = 0x06},
                         {.name = "Hidden8", .hotKey = 'B', .flags = 0x0A},
                         {.name = "NotOffered", .hotKey = 'C', .flags = 0x01}});
  DoorSession call(board, kRemote);
  // Starts at a value SendFile is not expected to return, so that the 0 below must come from the
  // call.
  int16_t result = -1;
  call.Run([&] { result = SendFile("ABC1.QWK", ""); }, "-");
  EXPECT_EQ(result, 0);
  ASSERT_EQ(call.CallsOf("HostHotkey").size(), 1u);
  // Each offered key goes in as upper and then lower case, whichever way the record stores it: 'x'
  // becomes "Xx". The key for going back comes last.
  EXPECT_EQ(call.CallsOf("HostHotkey")[0], "ZzXx-");
  std::string printed = call.Printed();
  EXPECT_NE(printed.find(" \x05[\x03Z\x05] \x06Zed                            \x01(\x03" "95%\x01)\n"),
            std::string::npos);
  // The menu shows the key as stored, in lower case, although both cases are accepted.
  EXPECT_NE(printed.find("[\x03x\x05] \x06Listed"), std::string::npos);
  for (const char* hidden : {"Hidden4", "Hidden8", "NotOffered"})
    EXPECT_EQ(printed.find(hidden), std::string::npos) << hidden;
  // Back opens the table once and deletes nothing.
  EXPECT_EQ(Count(call.CallsOf("FileOpen"), "PROTOCOL.PRO"), 1u);
  EXPECT_TRUE(call.CallsOf("FileDelete").empty());
}

TEST(SendFile, MissingFileAndLocalCaller) {
  FixtureBoard board;
  // The inner braces make one record with all the defaults, Zmodem under Z.
  WriteProtocols(board, {{}});
  board.WriteFile("node1/READER.ZIP", std::string(3000, 'r'));

  DoorSession missing(board, kRemote);
  int16_t result = -1;
  // The z picks the protocol and the Enter answers the closing wait; without it the script would
  // run out there.
  missing.Run([&] { result = SendFile("NONE.ZIP", ""); }, "z\r");
  EXPECT_EQ(result, 0);
  EXPECT_NE(missing.Printed().find("File not found ! [NONE.ZIP]"), std::string::npos);
  EXPECT_TRUE(missing.CallsOf("HostMenuFunction").empty());
  // The line's mark is " * " in the alarm colour, with no stray digit before it.
  EXPECT_NE(missing.Printed().find("\n\x13 * \x07" "File not found ! [NONE.ZIP]"), std::string::npos);
  int row = 1;
  while (row <= 25 && missing.Screen().RowText(row).find("File not found") == std::string::npos) ++row;
  // The search stops at row 26 when the text is nowhere, and this ends the test before that row is
  // read.
  ASSERT_LE(row, 25) << missing.Screen().Dump();
  EXPECT_EQ(missing.Screen().TextAt(1, row, 20), " * File not found ! ") << missing.Screen().Dump();

  DoorSession local(board, {.ansi = false});
  // The file was written as READER.ZIP, so this also shows that it is found by a name in another
  // case.
  local.Run([&] { result = SendFile("reader.zip", ""); }, "Z\r");
  EXPECT_EQ(result, 1);
  EXPECT_NE(local.Printed().find("3000 bytes \x03(Ok)"), std::string::npos);
  EXPECT_NE(local.Printed().find("* LOCAL : Press"), std::string::npos);
  EXPECT_TRUE(local.CallsOf("HostMenuFunction").empty());
  // A local call returns 1 without running a program, and it must not count as a download.
  EXPECT_EQ(local.User().downloadCount, 0);
}

TEST(SendFile, HashFormPutsTheUpperCasedPathAndDropsWhatFollows) {
  FixtureBoard board;
  // The # is replaced by the path and the text behind it is lost, so " -x" must not reach the
  // command. /bin/true ignores its arguments, so it does not matter that the upper-cased path
  // names no real file.
  WriteProtocols(board, {{.command = "/bin/true -v # -x"}});
  board.WriteFile("node1/abc1.qwk", "packet");
  DoorSession call(board, kRemote);
  std::string dir = board.NodeDir();
  call.Run([&] { SendFile("abc1.qwk", dir.c_str()); }, "z\r");
  std::string upper = dir;
  // toupper is undefined for negative values, which a plain char can hold, hence the step through
  // unsigned char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_EQ(call.CallsOf("HostMenuFunction").size(), 1u);
  EXPECT_EQ(call.CallsOf("HostMenuFunction")[0], "7,*Q*N/bin/true -v " + upper + "ABC1.QWK");
}

TEST(SendFile, ControlFileFormWritesTheFileList) {
  FixtureBoard board;
  std::string control = board.SystemDir() + "LIST.CTL";
  std::string copy = board.Dir() + "seen.ctl";
  // The control file is gone when SendFile returns, so the command copies it to seen.ctl, where
  // its content can still be checked. The command runs as it stands: a path added to it would give
  // cp a third argument and make it fail.
  WriteProtocols(board, {{.flags = 0x03, .controlFile = control,
                          .command = "/bin/cp " + control + " " + copy}});
  board.WriteFile("node1/ABC1.QWK", "packet");
  DoorSession call(board, kRemote);
  call.Run([] { SendFile("ABC1.QWK", ""); }, "Z\r");
  EXPECT_EQ(board.ReadFile("seen.ctl"), "ABC1.QWK\r\n");
  EXPECT_FALSE(board.Exists("system/LIST.CTL")) << "the control file is deleted afterwards";
  EXPECT_EQ(call.User().downloadCount, 1) << "cp succeeded: the exit code says sent";
}

// The log method: the protocol program leaves a log whose first line is
// judged. The test's "protocol" copies a prepared log into place.
TEST(SendFile, LogMethodJudgesTheFirstLineOnly) {
  struct Case {
    const char* log;  // nullptr: no log written
    bool sent;
  };
  // The first line must hold the keyword and the upper-cased file name; the directory in front of
  // the name may be any. The third case has both, but only on its second line.
  const Case cases[] = {
      {"Sent C:\\PB\\ABC1.QWK 25000 bytes\n", true},
      {"sent c:\\pb\\abc1.qwk\n", false},
      {"Starting\nSent C:\\PB\\ABC1.QWK\n", false},
      {"Sent C:\\PB\\OTHER.QWK\n", false},
      {nullptr, false},
  };
  for (const Case& c : cases) {
    FixtureBoard board;
    // Switches the judging from the exit code to the log for this board; the other tests leave the
    // setting out.
    board.Ini("Download", "log");
    std::string log = board.SystemDir() + "PROTO.LOG";
    std::string prepared = board.Dir() + "prepared.log";
    // Without a log the program still exits with success, so "nothing sent" shows that the exit
    // code is not consulted.
    std::string command = c.log ? "/bin/cp " + prepared + " " + log : "/bin/true";
    WriteProtocols(board, {{.flags = 0x03, .logFile = log, .command = command}});
    if (c.log) board.WriteFile("prepared.log", c.log);
    board.WriteFile("node1/abc1.qwk", std::string(2048, 'q'));
    DoorSession call(board, kRemote);
    call.Run([] { SendFile("abc1.qwk", ""); }, "z\r");
    // A std::string must not be built from a null pointer, so the case without a log gets a label
    // of its own.
    std::string label = c.log ? c.log : "(no log)";
    EXPECT_EQ(call.User().downloadCount, c.sent ? 1 : 0) << label;
    EXPECT_EQ(call.User().downloadKb, c.sent ? 2 : 0) << label;
    EXPECT_NE(call.Printed().find(c.sent ? "2048 bytes sent" : "nothing sent"), std::string::npos)
        << label;
    EXPECT_FALSE(board.Exists("system/PROTO.LOG")) << "the log is deleted afterwards";
  }
}

TEST(SendFile, ExitCodeMethodCountsKilobytesAndStopsAtTheTop) {
  struct Case {
    const char* program;
    int size;
    uint16_t kbBefore;
    uint16_t count;
    uint16_t kb;
  };
  // Only whole kilobytes count: 1023 bytes add 0 but still count as one download, and 2048 add 2.
  // From 65534, 4 more would make 65538, so the counter stops at 65535. A failed program changes
  // neither counter.
  const Case cases[] = {
      {"/bin/true #", 1023, 10, 1, 10},
      {"/bin/true #", 2048, 10, 1, 12},
      {"/bin/true #", 4096, 65534, 1, 65535},  // would wrap to 2
      {"/bin/false #", 2048, 10, 0, 10},
  };
  for (const Case& c : cases) {
    FixtureBoard board;
    WriteProtocols(board, {{.command = c.program}});
    board.WriteFile("node1/FILE.QWK", std::string(static_cast<size_t>(c.size), 'q'));
    DoorSession call(board, kRemote);
    call.Run([&] {
      // Set inside the run and before SendFile, which adds to this value.
      CurrentUser().downloadKb = c.kbBefore;
      SendFile("FILE.QWK", "");
    }, "Z\r");
    EXPECT_EQ(call.User().downloadCount, c.count) << c.program << " " << c.size;
    EXPECT_EQ(call.User().downloadKb, c.kb) << c.program << " " << c.size;
  }
}

TEST(SendFile, SharedHotKeyRunsTheFirstRecordEvenWhenNotOffered) {
  FixtureBoard board;
  // The menu leaves out the first record, yet the key lookup takes the first match in the table
  // without asking whether it was offered. Choosing New therefore runs Old, whose /bin/false gives
  // "nothing sent".
  WriteProtocols(board, {{.name = "Old", .hotKey = 'Z', .flags = 0x00, .command = "/bin/false #"},
                         {.name = "New", .hotKey = 'Z', .flags = 0x02, .command = "/bin/true #"}});
  board.WriteFile("node1/FILE.QWK", "q");
  DoorSession call(board, kRemote);
  call.Run([] { SendFile("FILE.QWK", ""); }, "z\r");
  EXPECT_NE(call.Printed().find("\x06New"), std::string::npos);
  ASSERT_EQ(call.CallsOf("HostMenuFunction").size(), 1u);
  // rfind with position 0 matches only at the start, so this checks the beginning of the command
  // and leaves the path open.
  EXPECT_EQ(call.CallsOf("HostMenuFunction")[0].rfind("7,*Q*N/bin/false ", 0), 0u);
  EXPECT_NE(call.Printed().find("Old \x05-\x06 nothing sent"), std::string::npos);
}

TEST(SendFile, ControlBytesOfAHandMadeTableNeverDriveTheScreen) {
  FixtureBoard board;
  // Tabs (each a wait for Enter), a clear screen and a colour code in the
  // name, and a hot key that is a clear screen.
  WriteProtocols(board, {{.name = "Z\tmo\tdem\t\x0c\x01", .command = "/bin/false #"},
                         {.name = "Other", .hotKey = '\x0c'}});
  board.WriteFile("node1/FILE.QWK", "q");
  DoorSession call(board, kRemote);
  // Only the keys the menu asks for: a wait for Enter would eat them.
  EXPECT_EQ(call.Run([] { SendFile("FILE.QWK", ""); }, "z\r"), board::EndReason::kReturned);
  std::string printed = call.Printed();
  // Each control byte becomes one dot, so the name keeps its 11 characters and 19 spaces fill the
  // 30 columns.
  EXPECT_NE(printed.find("[\x03Z\x05] \x06Z.mo.dem..." + std::string(19, ' ') + " \x01("), std::string::npos)
      << printed;
  EXPECT_NE(printed.find("[\x03.\x05] \x06Other"), std::string::npos) << printed;
  EXPECT_NE(printed.find(" \x06Z.mo.dem... \x05-\x06 nothing sent"), std::string::npos) << printed;
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\t'), 1) << "only the closing wait for Enter";
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\x0c'), 0);
}

TEST(SendFile, UnreadableTableOffersOnlyBack) {
  FixtureBoard board;  // no PROTOCOL.PRO
  DoorSession call(board, kRemote);
  int16_t result = -1;
  call.Run([&] { result = SendFile("FILE.QWK", ""); }, "-");
  EXPECT_EQ(result, 0);
  // With no table the key set shrinks to the key for going back, so the caller can still leave the
  // menu.
  EXPECT_EQ(call.CallsOf("HostHotkey"), std::vector<std::string>{"-"});
}

}  // namespace
