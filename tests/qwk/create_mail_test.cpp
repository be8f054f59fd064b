// "Create Mail & Download" as a whole: packing runs, the local question,
// and a remote transfer that stores the pointers, the packet number, the
// activity and the kilobytes only once the packet arrived.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "board/msgbase/message_base.h"
#include "door/door_state.h"
#include "host/host.h"
#include "qwk/create_mail_and_download.h"
#include "qwk/packing.h"
#include "tests/harness/door_session.h"
#include "tests/harness/process_state.h"
#include "tests/harness/scoped_env.h"
#include "tests/transfer/protocol_fixture.h"

namespace {

using harness::CallOptions;
using harness::DoorSession;
using harness::FixtureBoard;

// Ends in a blank so that file names can follow directly. It is 31 characters long, which leaves
// 96 for names in a run of at most 127.
const std::string kZipHead = "*N*Q*C /c PKZIP.EXE MYBB42.QWK ";

// The head takes 31 characters and the nine names with a blank after each take 93, so the run is
// 124 long and still fits. The last name keeps its blank, because no split follows it.
TEST(PackRuns, AllNamesInOneRunOf124Characters) {
  std::vector<std::string> runs = SplitPackRuns(kZipHead, BuildFileList("", PacketExtras{}));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].size(), 124u);
  EXPECT_EQ(runs[0], kZipHead +
                         "**.NDX MESSAGES.DAT DOOR.ID CONTROL.DAT INTRO.ANS NEWS.ANS GOODBYE.ANS "
                         "NEWFILES.DAT BLT-0.** ");
}

// The names stay in order and a run ends where the next name would pass 127 characters. The first
// run reaches 31 + 40 + 29 + 9 = 109; a blank and the 37 characters of the next name would make
// 147. At a split the blank between the two names is dropped, while the last run keeps the blank
// that ends the list.
TEST(PackRuns, ALongAnsiDirectorySpreadsTheNamesOverThreeRuns) {
  const std::string dir = "/home/bbs/velquin/screens/ok/";
  ASSERT_EQ(dir.size(), 29u);
  std::vector<std::string> runs = SplitPackRuns(kZipHead, BuildFileList(dir.c_str(), PacketExtras{}));
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0], kZipHead + "**.NDX MESSAGES.DAT DOOR.ID CONTROL.DAT " + dir + "INTRO.ANS");
  EXPECT_EQ(runs[1], kZipHead + dir + "NEWS.ANS " + dir + "GOODBYE.ANS");
  EXPECT_EQ(runs[2], kZipHead + dir + "NEWFILES.DAT " + dir + "BLT-0.** ");
  for (const std::string& run : runs) EXPECT_LE(run.size(), 127u);
}

// Head and long name make 140 characters, more than the 127 a run may have. The splitter must
// still give that name a run of its own and go on to B.DAT; waiting for a run with enough room
// would never end.
TEST(PackRuns, ANameTooLongForAnyRunStillMovesOn) {
  std::string head(100, 'h');
  std::string lone(40, 'n');
  std::vector<std::string> runs = SplitPackRuns(head, "A.DAT " + lone + " B.DAT ");
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1], head + lone);
  EXPECT_EQ(runs[2], head + "B.DAT ");
}

TEST(PackRuns, ExtrasAskedInAnyCaseOrLeftOutWithoutAsking) {
  FixtureBoard board;
  // The two keys take different paths: "ask" leads to a question, which the "n" below answers,
  // while "no" settles the matter without one. Both must end with the extra switched off and its
  // name gone from the file list.
  board.Ini("NewFiles", "ask").Ini("Bulletins", "no");
  DoorSession call(board, {.ansi = false});
  PacketExtras extras;
  call.Run([&] { extras = ChooseExtras(); }, "n");
  EXPECT_FALSE(extras.newFiles);
  EXPECT_FALSE(extras.bulletins);
  EXPECT_EQ(call.CallsOf("HostAsk").size(), 1u) << "Bulletins NO asks nothing";
  EXPECT_EQ(BuildFileList("", extras).find("NEWFILES"), std::string::npos);
  EXPECT_EQ(BuildFileList("", extras).find("BLT-0"), std::string::npos);
}

// A board with one selected area of three messages.
long PrepareBoard(FixtureBoard& board) {
  // The stored serial is that of the previous packet, so the packet built from here is number 42.
  // That is why the tests look for MYBB42.QWK and Serial=42.
  board.Ini("Id", "MYBB").Ini("Serial", "41");
  board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"});
  long last = 0;
  // Letters that do not pack small, so the packet has some kilobytes.
  std::string text;
  // A fixed seed gives the same letters in each run, so the packet's size does not vary by chance.
  // One repeated letter would pack to almost nothing and the packet could round down to 0 KB.
  uint32_t seed = 12345;
  for (int i = 0; i < 9000; ++i) {
    seed = seed * 1103515245 + 12345;
    // Takes the upper bits of the seed, because the low bits of such a generator repeat after a
    // short period and would pack better.
    text += static_cast<char>('a' + (seed >> 16) % 26);
    if (i % 70 == 69) text += "\r\n";
  }
  // Keeps the number of the third message, which is where the last-read pointer must stand once a
  // packet is stored.
  for (int i = 0; i < 3; ++i) last = board.Message(1, {.text = text});
  return last;
}

// Puts area 1 in the first slot of the caller's selection. The tests call it inside Run, before
// the code that reads the selection.
void SelectFirstArea() { CurrentUser().combinedBoards[0] = 1; }

// The file holds records of 88 bytes, so the division counts the whole ones: 88 bytes give 1, an
// empty file gives 0.
size_t PacketRecords(const FixtureBoard& board) {
  return board.ReadFile("module/VELQUIN.DAT").size() / 88;
}

// Without a transfer there is no exit status to tell whether the caller has the packet, so the
// answer decides. On "n" the pointer, the serial and the activity record all stay as they were; on
// "y" all three change together.
TEST(CreateMailAndDownload, LocalCallAsksBeforeItMovesThePointers) {
  struct Case {
    const char* answer;
    bool stored;
  };
  for (const Case& c : {Case{"n", false}, Case{"y", true}}) {
    FixtureBoard board;
    long last = PrepareBoard(board);
    DoorSession call(board, {.ansi = false});
    uint32_t pointer = 0;
    call.Run([&] {
      SelectFirstArea();
      CreateMailAndDownload();
      // Reads the pointer through the host while the call is still running, right after the code
      // that may have moved it.
      pointer = HostGetLastRead(1, HostData().userNumber);
    }, c.answer);
    EXPECT_EQ(pointer, c.stored ? static_cast<uint32_t>(last) : 0u) << c.answer;
    std::string ini = board.ReadFile("module/VELQUIN.INI");
    EXPECT_EQ(ini.find("Serial=42") != std::string::npos, c.stored) << ini;
    EXPECT_EQ(PacketRecords(board), c.stored ? 1u : 0u);
    // Holds for both answers: "n" refuses the bookkeeping, not the packet. The loose files that
    // went into it are removed either way.
    EXPECT_TRUE(board.Exists("node1/MYBB42.QWK")) << "a local packet stays in the node's directory";
    for (const char* loose : {"node1/MESSAGES.DAT", "node1/CONTROL.DAT", "node1/DOOR.ID",
                              "node1/001.NDX", "node1/PERSONAL.NDX"})
      EXPECT_FALSE(board.Exists(loose)) << loose;
  }
}

// Two calls that end before any packing: the first has no area selected, the second has a selected
// area without messages. Neither may run an archiver or move a pointer.
TEST(CreateMailAndDownload, EarlyEndsStoreNothing) {
  FixtureBoard board;
  board.Ini("Id", "MYBB");
  board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"});
  // The name shares neither prefix nor number with the packet this board would build, so the
  // clearing cannot go by the current packet's name.
  board.WriteFile("node1/OLD7.QWK", "old");
  DoorSession none(board, {.ansi = false});
  none.Run([] { CreateMailAndDownload(); }, "\r");
  EXPECT_NE(none.Printed().find("Sorry, you didn't select any boards !"), std::string::npos);
  EXPECT_FALSE(board.Exists("node1/OLD7.QWK")) << "the previous packet is cleared first";

  DoorSession empty(board, {.ansi = false});
  empty.Run([] {
    SelectFirstArea();
    CreateMailAndDownload();
  }, "\r");
  EXPECT_NE(empty.Printed().find("No msgs found !"), std::string::npos);
  EXPECT_TRUE(empty.CallsOf("HostMenuFunction").empty());
  EXPECT_TRUE(empty.CallsOf("HostSetLastRead").empty());
}

// A caller whose level and flags open no area could select none: he is
// told that, not that he selected none.
TEST(CreateMailAndDownload, ACallerWhoMayReadNoAreaIsToldSo) {
  FixtureBoard board;
  board.Ini("Id", "MYBB");
  // Two different bars: the caller's level 10 is below the 20 that area 1 asks for, and area 2
  // asks for a flag that this caller is not given.
  board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL", .accessLevel = 20});
  board.Area({.number = 2, .name = "Flagged", .qwkTag = "FLAGGED", .accessFlags = 1});
  // Gives area 1 something to pack, so that missing access is the reason for the early end and not
  // an empty area.
  board.Message(1, {.text = "For level 20\r\n"});
  DoorSession call(board, {.ansi = false, .accessLevel = 10});
  call.Run([] {
    // The selection still names area 1, as it could when an area is closed to a caller who chose
    // it earlier. Access has to be judged apart from what is selected.
    SelectFirstArea();
    CreateMailAndDownload();
  }, "\r");
  EXPECT_NE(call.Printed().find("\x11 *\x07 Sorry, you may read no area ! Press \x03[Enter]\x07 to continue. \t"),
            std::string::npos)
      << call.Printed();
  EXPECT_EQ(call.Printed().find("didn't select"), std::string::npos);
  EXPECT_TRUE(call.CallsOf("HostMenuFunction").empty());
}

// The exit status of the transfer program decides: /bin/true stands for a packet that arrived,
// /bin/false for one that did not. After a failure the pointer, serial, activity record and user's
// counters must all be unchanged.
TEST(CreateMailAndDownload, RemoteTransferStoresOnlyWhenThePacketArrived) {
  struct Case {
    const char* program;
    bool arrives;
    uint16_t countedBefore;
    const char* count = nullptr;  // the Count key, missing when null
    uint16_t kbBefore = 0;        // downloadKb before the transfer
  };
  // The cases vary one thing at a time: the outcome, a counted figure so small that the give-back
  // may pass zero, the Count key, and a downloadKb at or near the top of its 16 bits.
  const Case cases[] = {{"/bin/false #", false, 500}, {"/bin/true #", true, 500},
                        {"/bin/true #", true, 3}, {"/bin/true #", true, 500, "no"},
                        {"/bin/true #", true, 500, "yes"},
                        // downloadKb stops at its top: the give-back comes from the packet's size.
                        {"/bin/true #", true, 500, nullptr, 65535}, {"/bin/true #", true, 500, "no", 65530}};
  for (const Case& c : cases) {
    FixtureBoard board;
    long last = PrepareBoard(board);
    if (c.count) board.Ini("Count", c.count);
    protocol_test::WriteProtocols(board, {{.command = c.program}});
    DoorSession call(board, {.ansi = false, .speed = 33600});
    uint32_t pointer = 0;
    call.Run([&] {
      SelectFirstArea();
      CurrentUser().countedDownloadKb = c.countedBefore;
      CurrentUser().downloadKb = c.kbBefore;
      CreateMailAndDownload();
      pointer = HostGetLastRead(1, HostData().userNumber);
    }, "z\r");
    std::string label = std::string(c.program) + " " + std::to_string(c.countedBefore) + " " +
                        (c.count ? c.count : "(no Count)") + " kb " + std::to_string(c.kbBefore);
    const UserRecord& user = call.User();
    EXPECT_EQ(user.downloadCount, c.arrives ? 1 : 0) << label;
    EXPECT_EQ(pointer, c.arrives ? static_cast<uint32_t>(last) : 0u) << label;
    EXPECT_EQ(board.ReadFile("module/VELQUIN.INI").find("Serial=42") != std::string::npos, c.arrives)
        << label;
    EXPECT_EQ(PacketRecords(board), c.arrives ? 1u : 0u) << label;
    // A missing Count key works like "no": the packet is not to count against the caller, so its
    // kilobytes are given back. With "yes" the counted figure stays where it was.
    bool counts = c.count && std::string(c.count) != "no";
    // Rounds down to whole kilobytes, and the figures below must be rounded the same way. A packet
    // of 2047 bytes counts as 1 KB.
    int packetKb = static_cast<int>(board.ReadFile("node1/MYBB42.QWK").size() / 1024);
    if (c.arrives) {
      ASSERT_GT(packetKb, 0) << "the packet has some kilobytes";
      // The sum must stop at 65535. A plain 16-bit addition would wrap instead: 65535 + 10 would
      // leave 9.
      EXPECT_EQ(user.downloadKb, std::min(c.kbBefore + packetKb, 65535)) << label;
    }
    if (c.arrives && !counts) {
      // With 500 counted and a packet of 10 KB, 490 must remain. With 3 counted the same packet
      // would give -7, which has to be stored as 0 because the field is unsigned.
      int expected = c.countedBefore - packetKb;
      EXPECT_EQ(user.countedDownloadKb, expected < 0 ? 0 : expected) << label << ": stops at 0";
    } else {
      EXPECT_EQ(user.countedDownloadKb, c.countedBefore) << label;
    }
    // The call-end handler stands only around the transfer.
    std::vector<std::string> order;
    // Keeps the handler calls and menu functions in the order they happened, each with just the
    // first character of its arguments, so that the differing command lines do not matter.
    for (const board::TraceEntry& entry : call.Calls().entries)
      if (entry.service.find("Handler") != std::string::npos || entry.service == "HostMenuFunction")
        order.push_back(entry.service + "(" + entry.arguments.substr(0, 1) + ")");
    // The first menu function is the packing run and the second the transfer. The old handler is
    // saved before the new one goes in and restored after that one is removed, also when the
    // transfer fails.
    std::vector<std::string> expected = {"HostMenuFunction(7)", "HostSaveHandler(7)",
                                         "HostInstallHandler(7)", "HostMenuFunction(7)",
                                         "HostRemoveHandler(7)", "HostRestoreHandler(7)"};
    EXPECT_EQ(order, expected) << label;
  }
}

// A stand-in for zip ("zip -j -q ARCHIVE FILES...") in its own directory.
std::string FakeZip(const FixtureBoard& board, const std::string& body) {
  board.WriteFile("fake/zip", "#!/bin/sh\n" + body + "\n");
  // The script needs its execute bit, or the search through PATH would not run it as a program.
  std::filesystem::permissions(board.Dir() + "fake/zip", std::filesystem::perms::owner_all);
  return board.Dir() + "fake";
}

TEST(CreateMailAndDownload, AMissingOrFailingArchiverSendsAndStoresNothing) {
  struct Case {
    const char* name;
    const char* zip;         // the stand-in's script; null: no zip on the board
    const char* logged;      // what the board's log says of it
    size_t runs = 1;         // packing runs made
    bool hangs = false;      // it never ends: the board's bound for programs ends it
  } cases[] = {
      {"no archiver", nullptr, "cannot start zip: No such file or directory (exit status 127)"},
      {"fails after writing", "printf PK > \"$3\"; exit 3", "zip failed (exit status 3)"},
      {"an empty packet", ": > \"$3\"", "run: zip", 3},
      {"no packet at all", "exit 0", "run: zip", 3},
      {"a later run fails", "case \"$*\" in *NEWS.ANS*) exit 9;; esac; exec /usr/bin/zip \"$@\"",
       "zip failed (exit status 9)", 2},
      {"hangs, with a child of its own", "/bin/sleep 600 & echo $! > zip.pid; wait",
       "zip ran longer than program_seconds (1) and was ended", 1, true},
  };
  for (const Case& c : cases) {
    // Speed 0 is a local call. Both kinds must stop at the same place: before the question to the
    // local caller and before the transfer to the remote one.
    for (uint32_t speed : {0u, 33600u}) {
      FixtureBoard board;
      PrepareBoard(board);
      board.Ini("ANSI", board.Dir() + "screens/");
      board.WriteFile("screens/NEWS.ANS", "news");  // in the second packing run
      protocol_test::WriteProtocols(board, {{.command = "/bin/true #"}});
      if (c.hangs) board.Setting("program_seconds", "1");
      // For the missing archiver PATH names a directory that is never made, so the search for zip
      // finds nothing.
      std::string path = c.zip ? FakeZip(board, c.zip) : board.Dir() + "nothing-here";
      std::string label = std::string(c.name) + (speed ? " (remote)" : " (local)");
      DoorSession call(board, {.ansi = false, .speed = speed});
      uint32_t pointer = 0;
      {
        // The inner block ends this object right after the call, so the checks below do not run
        // under the narrowed PATH. The scripts name /bin/sleep and /usr/bin/zip in full for the
        // same reason.
        harness::ScopedEnv only("PATH", path);  // the board finds the packing program there
        // The only wait is the failure's own; a default answer would store.
        call.Run([&] {
          SelectFirstArea();
          // A figure above zero is needed here: a wrong give-back from 0 would stop at 0 and go
          // unseen.
          CurrentUser().countedDownloadKb = 500;
          CreateMailAndDownload();
          pointer = HostGetLastRead(1, HostData().userNumber);
        }, "\r");
      }
      // A run that reports failure must be the last one: failing in the second run gives 2, not 3.
      EXPECT_EQ(call.CallsOf("HostMenuFunction").size(), c.runs) << label;
      EXPECT_NE(call.Printed().find("\n\x11 *\x07 The packet could not be packed ! Press \x03[Enter]\x07 to "
                                    "continue. \t"),
                std::string::npos)
          << label << "\n" << call.Printed();
      EXPECT_EQ(call.Printed().find("LOCAL"), std::string::npos) << label;
      EXPECT_TRUE(call.CallsOf("HostSaveHandler").empty()) << label << ": nothing is sent";
      for (const std::string& run : call.CallsOf("HostMenuFunction"))
        EXPECT_EQ(run.find("*Q*N"), std::string::npos) << label << ": " << run;
      EXPECT_EQ(pointer, 0u) << label;
      // The serial stays at 41, so the next attempt builds number 42 again.
      EXPECT_NE(board.ReadFile("module/VELQUIN.INI").find("Serial=41"), std::string::npos) << label;
      EXPECT_EQ(PacketRecords(board), 0u) << label;
      const UserRecord& user = call.User();
      EXPECT_EQ(user.downloadCount, 0) << label;
      EXPECT_EQ(user.downloadKb, 0) << label;
      EXPECT_EQ(user.countedDownloadKb, 500) << label;
      EXPECT_FALSE(board.Exists("node1/MYBB42.QWK")) << label << ": no half-made packet stays";
      EXPECT_NE(board.ReadFile("board.log").find(c.logged), std::string::npos)
          << label << "\n" << board.ReadFile("board.log");
      if (c.hangs) {
        // Reads the number the script wrote with echo; stol stops at the line end after the
        // digits.
        pid_t left = static_cast<pid_t>(std::stol(board.ReadFile("node1/zip.pid")));
        // Ending the script alone would leave its sleep running for ten minutes, so the process it
        // started has to be gone as well.
        EXPECT_TRUE(harness::ProcessEndsWithin(left, 2000)) << label << ": what zip started is ended too";
      }
    }
  }
}

TEST(CreateMailAndDownload, EveryArchiverPacksWithoutTheOptionalScreens) {
  // No INTRO.ANS, NEWS.ANS, GOODBYE.ANS, NEWFILES.DAT or bulletins; the long
  // screen directory puts the missing ones into packing runs of their own.
  const std::string screens = "screens-that-this-board-never-made/";
  for (Archiver archiver : {Archiver::kZip, Archiver::kArj, Archiver::kLzh}) {
    for (uint32_t speed : {0u, 33600u}) {
      FixtureBoard board;
      long last = PrepareBoard(board);
      // Points to a directory that does not exist. Its long name also pushes the screens out of
      // the first packing run.
      board.Ini("ANSI", board.Dir() + screens);
      protocol_test::WriteProtocols(board, {{.command = "/bin/true #"}});
      std::string label = std::to_string(static_cast<int>(archiver)) + (speed ? " remote" : " local");
      DoorSession call(board, {.ansi = false, .speed = speed});
      uint32_t pointer = 0;
      call.Run([&] {
        // Set inside the call and before the packet is made, so that this choice is the one the
        // packing uses.
        Door().archiver = archiver;
        SelectFirstArea();
        CreateMailAndDownload();
        pointer = HostGetLastRead(1, HostData().userNumber);
      }, speed ? "z\r" : "y");
      // Proves that the case was really met: with everything in one run, the files that do exist
      // would hide the missing ones. A run whose files are all absent must not make the packet
      // fail.
      EXPECT_GE(call.CallsOf("HostMenuFunction").size(), 3u) << label << ": several packing runs";
      EXPECT_EQ(call.Printed().find("could not be packed"), std::string::npos) << label << "\n"
                                                                              << board.ReadFile("board.log");
      EXPECT_EQ(pointer, static_cast<uint32_t>(last)) << label;
      EXPECT_EQ(PacketRecords(board), 1u) << label;
      EXPECT_GT(board.ReadFile("node1/MYBB42.QWK").size(), 0u) << label;
    }
  }
}

}  // namespace

namespace {

// The line drops before control returns to the door's normal path, so the call-end handler has to
// do the storing. It must tell the two outcomes apart: a hang-up after a failed transfer stores
// nothing.
TEST(CreateMailAndDownload, HangUpRightAfterAnArrivedPacketCommitsThroughTheCallEndHandler) {
  struct Case {
    const char* program;
    bool arrives;
  };
  for (const Case& c : {Case{"/bin/true #", true}, Case{"/bin/false #", false}}) {
    FixtureBoard board;
    long last = PrepareBoard(board);
    board.Ini("QWKE", "YES");
    protocol_test::WriteProtocols(board, {{.command = c.program}});
    DoorSession call(board, {.ansi = false, .speed = 33600});
    // The caller picks the protocol; the line drops as the transfer ends.
    board::EndReason reason = call.Run(
        [] {
          SelectFirstArea();
          CurrentUser().countedDownloadKb = 500;
          CreateMailAndDownload();
        },
        harness::Script().Keys("z").HangUp());
    EXPECT_EQ(reason, board::EndReason::kHangUp) << c.program;
    // The call is over, so the pointer is read from the message base itself, through a new object
    // and not through the host's services.
    board::MessageBase base(board.Config());
    EXPECT_EQ(base.GetLastRead(1, 1, "Demo Caller"), c.arrives ? static_cast<uint32_t>(last) : 0u)
        << c.program;
    EXPECT_EQ(PacketRecords(board), c.arrives ? 1u : 0u) << c.program;
    // An arrived packet's number is stored, so the next packet never takes
    // it again; the counted kilobytes are left alone on that path.
    std::string ini = board.ReadFile("module/VELQUIN.INI");
    EXPECT_NE(ini.find(c.arrives ? "Serial=42" : "Serial=41"), std::string::npos) << ini;
    EXPECT_EQ(call.User().countedDownloadKb, 500) << c.program;
    EXPECT_EQ(call.User().downloadCount, c.arrives ? 1 : 0) << c.program;
    // With the QWKE key the arrived packet is the caller's map.
    EXPECT_EQ(board.Exists("module/PKT00001.MAP"), c.arrives) << c.program;
  }
}

}  // namespace
