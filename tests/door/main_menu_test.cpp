// The main menu in both forms: the screen as drawn, the choice in the
// light-bar list and by hot key, the two limits, all boards on or off, the
// small commands, the reader list, the ways out and the sysop's key.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/terminal/console.h"
#include "areas/area_filter.h"
#include "door/door_state.h"
#include "door/main_menu.h"
#include "host/host.h"
#include "tests/harness/door_session.h"

namespace {

using harness::CallOptions;
using harness::DoorSession;
using harness::FixtureBoard;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Counts entries equal to the whole text, not those that contain it. A text looked for among the
// HostPrintf calls must therefore be the full argument of one call.
int Count(const std::vector<std::string>& texts, const std::string& text) {
  int count = 0;
  for (const std::string& t : texts) count += t == text;
  return count;
}

// The two forms of the menu: a remote caller with ANSI, and a local caller (speed 0) without it.
const CallOptions kAnsi{.ansi = true, .speed = 38400};
const CallOptions kPlain{.ansi = false, .speed = 0};

TEST(MainMenu, AnsiScreenAsDrawn) {
  FixtureBoard board;
  DoorSession call(board, kAnsi);
  // Back leaves the drawn menu standing, so the screen can be read after the call has ended.
  // Positions are given as column, then row.
  call.Run([] { MainMenu(); }, "-");
  const auto& screen = call.Screen();
  // The title bar with the clock in it.
  EXPECT_EQ(screen.TextAt(2, 2, 28), "        Velquin        v0.9\xe1");
  EXPECT_EQ(screen.AttributeAt(2, 2), 0x1F);
  EXPECT_EQ(screen.TextAt(73, 2, 5), "12:00");
  EXPECT_EQ(screen.AttributeAt(73, 2), 0x13);
  // The caller's status.
  EXPECT_EQ(screen.TextAt(1, 5, 77),
            "   Name : Demo Caller                          Node : 1          Baud : 38400");
  // Colours of the status lines are compared through the board's own mapping of colour codes, the
  // label in code 1 and the value in code 7.
  EXPECT_EQ(screen.AttributeAt(4, 5), board::ColourOfCode(0x01));
  EXPECT_EQ(screen.AttributeAt(11, 5), board::ColourOfCode(0x07));
  EXPECT_EQ(screen.TextAt(1, 6, 57), "   Supported Archiver : PkZip                  MinLeft : ");
  EXPECT_EQ(screen.TextAt(1, 8, 79), std::string(26, '\xc4') + "\xb4 Please make your choice \xc3" +
                                         std::string(26, '\xc4'));
  EXPECT_EQ(screen.AttributeAt(29, 8), 3);
  // Thirteen entries at column 27, rows 10 to 22, labels from column 33.
  const char* labels[] = {"Select Boards", "All Boards On/Off", "Limit Msgs", "Msgs/Area",
                          "Set LastReadPointer", "Create Mail & Download", "Upload Mail",
                          "Download Qwk Reader", "View Velquin Logfile", "Site Info",
                          "Yell Sysop", "Log Off", "Back"};
  // In the order of the labels: the key at index i belongs to the label at index i and to row 10 +
  // i, so a new entry has to go into both lists at the same place.
  const char hotKeys[] = "SBLAEDUOVIY!-";
  for (int i = 0; i < 13; ++i) {
    int row = 10 + i;
    EXPECT_EQ(screen.TextAt(33, row, std::strlen(labels[i])), labels[i]) << row;
    EXPECT_EQ(screen.AttributeAt(33, row), 0x0B) << row;
    EXPECT_EQ(screen.TextAt(29, row, 3), std::string("[") + hotKeys[i] + "]") << row;
  }
  // The limits stand beside their labels in rows 12 and 13. "Limit Msgs" fills columns 33 to 42,
  // which leaves one blank before the value at 44.
  EXPECT_EQ(screen.TextAt(44, 12, 3), "400");
  EXPECT_EQ(screen.TextAt(44, 13, 3), "200");
  EXPECT_EQ(screen.AttributeAt(44, 12), 0x0A);
  // The marker starts on the first entry.
  EXPECT_EQ(screen.At(27, 10).character, 0xFE);
  EXPECT_EQ(screen.TextAt(8, 24, 5), "[8/2]");
}

TEST(MainMenu, PlainScreenAsDrawn) {
  FixtureBoard board;
  DoorSession call(board, kPlain);
  call.Run([] { MainMenu(); }, "-");
  const std::string printed = call.Printed();
  EXPECT_TRUE(Contains(printed, "\x01   Name : \x07" "Demo Caller                          "));
  // A local caller's speed shows as 0.
  EXPECT_TRUE(Contains(printed, "\x01" "Baud : \x07" "0\n\x01   Supported Archiver : \x07"));
  // The entries are sought as one piece, so their order, their indent and the limits behind their
  // labels are all held at once.
  EXPECT_TRUE(Contains(printed,
                       "                            [S] Select Boards2\n"
                       "                            [B] All Boards On/Off\n"
                       "                            [L] Limit Msgs 400\n"
                       "                            [A] Msgs/Area 200\n"
                       "                            [E] Set LastReadPointer\n"
                       "                            [D] Create Mail & Download\n"
                       "                            [U] Upload Mail\n"
                       "                            [O] Download Qwk Reader\n"
                       "                            [V] View Velquin Logfile\n"
                       "                            [I] Site Info\n"
                       "                            [Y] Yell Sysop\n"
                       "                            [!] Log Off\n"
                       "                            [-] Back\n\n\n"));
  // The plain menu waits in a single hot-key call that offers each letter in both cases. Only the
  // set of keys matters to the caller, but the test also fixes their order, which is not that of
  // the screen.
  EXPECT_EQ(call.CallsOf("HostHotkey"), std::vector<std::string>{"VvEeAaSsBbLlDdUuOoIiYy!-"});
  // A caller without ANSI must not be sent a single escape character.
  EXPECT_EQ(call.Screen().Raw().find('\x1b'), std::string::npos);
}

TEST(MainMenu, BackAndLogOffLeaveTheMenu) {
  // Back can be reached by its hot key or by moving the bar down with 2 and pressing Enter; both
  // end in the same way and call no menu function. Log Off runs the board's function 9 with empty
  // data, which makes the call end as logged off and not as returned.
  const struct {
    CallOptions options;
    const char* keys;
    MenuExit exit;
    board::EndReason reason;
    std::vector<std::string> menuFunctions;
  } cases[] = {
      {kAnsi, "-", MenuExit::kBack, board::EndReason::kReturned, {}},
      {kAnsi, "2222222222222\r", MenuExit::kBack, board::EndReason::kReturned, {}},
      {kAnsi, "!", MenuExit::kLogOff, board::EndReason::kLoggedOff, {"9,"}},
      {kPlain, "-", MenuExit::kBack, board::EndReason::kReturned, {}},
      {kPlain, "!", MenuExit::kLogOff, board::EndReason::kLoggedOff, {"9,"}},
  };
  for (const auto& c : cases) {
    FixtureBoard board;
    DoorSession call(board, c.options);
    MenuExit exit{};
    EXPECT_EQ(call.Run([&] { exit = MainMenu(); }, c.keys), c.reason) << c.keys;
    EXPECT_EQ(exit, c.exit) << c.keys;
    EXPECT_EQ(call.CallsOf("HostMenuFunction"), c.menuFunctions) << c.keys;
  }
}

TEST(MainMenu, PlainLimitsTakeThreeDigitsAndAnEmptyLineKeepsThem) {
  // Each script opens a limit, types digits, ends the line with Enter and leaves with Back. With
  // "l1234" the input takes 1, 2 and 3 and drops the 4, so the limit becomes 123 and the menu is
  // still left by the "-" that follows.
  const struct {
    const char* keys;
    int16_t total;
    int16_t perArea;
  } cases[] = {
      {"a\r-", 400, 200},   // lower-case a asks for Msgs/Area; Enter keeps it
      {"a150\r-", 400, 150},
      {"L999\r-", 999, 200},
      {"l\r-", 400, 200},
      {"l1234\r-", 123, 200},  // three digits at most
  };
  for (const auto& c : cases) {
    FixtureBoard board;
    DoorSession call(board, kPlain);
    call.Run([] { MainMenu(); }, c.keys);
    EXPECT_EQ(Door().limitTotal, c.total) << c.keys;
    EXPECT_EQ(Door().limitPerArea, c.perArea) << c.keys;
    // Each limit is held as a number and as text, and a change has to reach both.
    EXPECT_EQ(std::string(Door().limitTotalText), std::to_string(c.total)) << c.keys;
    EXPECT_EQ(std::string(Door().limitPerAreaText), std::to_string(c.perArea)) << c.keys;
    // The menu drawn after the command shows the limits as they now stand.
    const std::string printed = call.Printed();
    EXPECT_TRUE(Contains(printed, "[L] Limit Msgs " + std::to_string(c.total) + "\n")) << c.keys;
    EXPECT_TRUE(Contains(printed, "[A] Msgs/Area " + std::to_string(c.perArea) + "\n")) << c.keys;
  }
  FixtureBoard board;
  DoorSession call(board, kPlain);
  // Both questions are answered with an empty line here, so each is put once and each opens one
  // input; an input that was asked again would raise the counts.
  call.Run([] { MainMenu(); }, "a\rl\r-");
  EXPECT_EQ(Count(call.CallsOf("HostPrintf"), "New Limit of Messages/Area ? "), 1);
  EXPECT_EQ(Count(call.CallsOf("HostPrintf"), "New Limit of Messages ? "), 1);
  EXPECT_EQ(call.CallsOf("HostInput"), (std::vector<std::string>{"3,3", "3,3"}));
}

TEST(MainMenu, AnsiLimitEditedInPlaceIsSeenAfterTheList) {
  FixtureBoard board;
  DoorSession call(board, kAnsi);
  // Edit L in the list, ask for a redraw, leave.
  call.Run([] { MainMenu(); }, "l250\rr-");
  EXPECT_EQ(Door().limitTotal, 250);
  EXPECT_EQ(Door().limitPerArea, 200);
  // Twenty columns are read, more than the number needs, to show that nothing of the edit field is
  // left behind it.
  EXPECT_EQ(call.Screen().TextAt(44, 12, 20), "250                 ");
  // The redraw put the marker back on the first entry.
  EXPECT_EQ(call.Screen().At(27, 10).character, 0xFE);
  // One heading for the first drawing and one for the r: editing the limit redraws nothing by
  // itself.
  EXPECT_EQ(Count(call.CallsOf("HostPrintf"), "Please make your choice \x04\xc3"), 2);
}

// combinedBoards before and after B, in both forms: On and Off act on every
// area the selection holds (area 300 and the last one too).
TEST(MainMenu, AllBoardsOnOrOff) {
  // After On or Off the Enter passes the summary and the dash leaves the menu. Stepping back keeps
  // the selection in both forms, but the plain form still shows the summary and so needs that
  // Enter as well, while the ANSI form goes straight back to its list.
  const struct {
    CallOptions options;
    const char* keys;
    uint8_t before;
    uint8_t after;  // every byte of combinedBoards
    bool summary;
  } cases[] = {
      {kAnsi, "bo\r-", 0x00, 0xFF, true},
      {kAnsi, "bF\r-", 0x5A, 0x00, true},
      {kAnsi, "b\r-", 0x5A, 0x5A, false},
      {kAnsi, "b--", 0x5A, 0x5A, false},
      {kPlain, "bO\r-", 0x00, 0xFF, true},
      {kPlain, "bf\r-", 0x5A, 0x00, true},
      {kPlain, "b-\r-", 0x5A, 0x5A, true},
  };
  for (const auto& c : cases) {
    FixtureBoard board;
    DoorSession call(board, c.options);
    std::vector<int> otherBytes;  // the bytes that do not hold c.after
    bool area300 = false;
    bool lastArea = false;
    call.Run([&] {
      // 0x5A mixes set and clear bits, so a selection left alone can be told from one switched
      // wholly on or off.
      std::memset(CurrentUser().combinedBoards, c.before, sizeof CurrentUser().combinedBoards);
      MainMenu();
      // The bytes and bits are read inside the call, right after the menu returns, and judged once
      // the call is over.
      for (size_t i = 0; i < sizeof CurrentUser().combinedBoards; ++i)
        if (CurrentUser().combinedBoards[i] != c.after) otherBytes.push_back(static_cast<int>(i));
      area300 = IsAreaBitSet(300);
      lastArea = IsAreaBitSet(kCombinedBoardsAreas);
    }, c.keys);
    // The message is put together only when the expectation fails, so front() is not reached while
    // the list is empty.
    EXPECT_TRUE(otherBytes.empty()) << c.keys << ": first other byte " << otherBytes.front();
    // After a step back the pattern 0x5A still stands, and whether one area's bit is set in it
    // depends on its place in the byte; only the full On and Off give a definite answer.
    if (c.after != c.before) {
      EXPECT_EQ(area300, c.after == 0xFF) << c.keys;
      EXPECT_EQ(lastArea, c.after == 0xFF) << c.keys;
    }
    const std::string printed = call.Printed();
    EXPECT_TRUE(Contains(printed, "All Boards [O]n / of[F] ?")) << c.keys;
    // The word "selected" comes from the summary, whether it counts areas or says that there are
    // none.
    EXPECT_EQ(Contains(printed, "selected"), c.summary) << c.keys;
    // Both forms accept the same keys, and the question is put once for each B.
    EXPECT_EQ(Count(call.CallsOf("HostHotkey"), "\rOoFf-"), 1) << c.keys;
  }
}

// Off on a board of more than 256 areas: area 300, selected before, is no
// longer counted for the next packet.
TEST(MainMenu, AllBoardsOffLeavesArea300OutOfTheSelection) {
  FixtureBoard board;
  board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"})
      .Area({.number = 300, .name = "Far", .qwkTag = "FAR"});
  DoorSession call(board, kPlain);
  // Starts as true, so the test also fails if the call ends before the bit is read.
  bool selected = true;
  call.Run([&] {
    SetAreaBit(1, true);
    SetAreaBit(300, true);
    MainMenu();
    selected = IsAreaBitSet(300);
  }, "bf\r-");
  EXPECT_FALSE(selected);
  EXPECT_TRUE(Contains(call.Printed(), "No areas selected")) << call.Printed();
}

TEST(MainMenu, AnsiStepBackFromAllBoardsRestoresTheLabelWithoutRedraw) {
  FixtureBoard board;
  DoorSession call(board, kAnsi);
  call.Run([] { MainMenu(); }, "b\r-");
  // The question "All Boards [O]n / of[F] ?" has 25 characters and the label 17, so the label must
  // be followed by blanks that wipe out the last eight.
  EXPECT_EQ(call.Screen().TextAt(33, 11, 30), "All Boards On/Off             ");
  // Only the first drawing prints the heading; the step back repairs this one line.
  EXPECT_EQ(Count(call.CallsOf("HostPrintf"), "Please make your choice \x04\xc3"), 1);
  // The moves are counted over the whole call, so one more drawing of this label by itself would
  // raise the number.
  EXPECT_EQ(Count(call.CallsOf("HostGotoXY"), "33,11"), 2);
}

TEST(MainMenu, YellPagesTheSysopAfterClearingTheScreen) {
  FixtureBoard board;
  DoorSession call(board, kAnsi);
  call.Run([] { MainMenu(); }, "y-");
  std::string before;
  // Walks the trace in the order of the calls and keeps the latest printed text until the first
  // menu function. What is left in before was therefore the last thing printed ahead of the page,
  // which has to be the form feed that clears the screen.
  for (const board::TraceEntry& entry : call.Calls().entries) {
    if (entry.service == "HostMenuFunction") {
      EXPECT_EQ(entry.arguments, "11,");
      break;
    }
    if (entry.service == "HostPrintf") before = entry.arguments;
  }
  EXPECT_EQ(before, "\x0c");
  EXPECT_EQ(call.CallsOf("HostMenuFunction"), std::vector<std::string>{"11,"});
}

TEST(MainMenu, LastReadEditorIsForAnsiOnly) {
  FixtureBoard board;
  DoorSession call(board, kPlain);
  // The tab at the end of the message waits for Enter, so the script needs the \r before the dash
  // can reach the menu.
  call.Run([] { MainMenu(); }, "e\r-");
  EXPECT_TRUE(Contains(call.Printed(), "\nOnly for ANSI mode ! Press [Enter] to continue. \t"));
}

TEST(ReaderChoice, ListsOnlyTheReadersConfigured) {
  FixtureBoard board;
  // Readers 2 and 5 leave gaps in the numbering: the list must skip the empty places and keep the
  // configured numbers, not count anew from 1.
  board.Ini("Reader2", "C:\\QWK\\READERS\\OLX.ZIP")
      .Ini("Reader2Des", "Offline Xpress")
      .Ini("Reader5", "C:\\QWK\\SLMR.ZIP");
  DoorSession call(board, kAnsi);
  // 3 has no reader: back to the menu, nothing is sent.
  call.Run([] { MainMenu(); }, "o3-");
  const std::string printed = call.Printed();
  EXPECT_TRUE(Contains(printed, "\x07 Your Favorite Reader :\n " + std::string(22, '\xc4') + "\n\n"));
  // The 2 stands in a literal of its own, since a hex escape would otherwise take it in as a
  // further digit.
  EXPECT_TRUE(Contains(printed, "\x05 [\x03" "2\x05]\x06 " "Offline Xpress\n"));
  // Without a description the caller sees the archive's name.
  EXPECT_TRUE(Contains(printed, "\x05 [\x03" "5\x05]\x06 " "SLMR.ZIP\n"));
  for (const char* absent : {"1", "3", "4", "6", "7", "8", "9"})
    EXPECT_FALSE(Contains(printed, std::string("\x05 [\x03") + absent + "\x05]")) << absent;
  // Back closes the list, and the key pressed is echoed after the prompt even though it has no
  // reader behind it.
  EXPECT_TRUE(Contains(printed, "\x05 [\x03-\x05]\x06 Back\n\n\x07 Please Select >\x03 3\n\n"));
  int reader3Reads = 0;
  for (const std::string& read : call.CallsOf("HostIniRead"))
    if (read.find(",Reader3,70") != std::string::npos) ++reader3Reads;
  EXPECT_EQ(reader3Reads, 2);  // listed, then asked again for the choice
  // The menu is drawn again after the reader list, which had taken over the screen.
  EXPECT_EQ(Count(call.CallsOf("HostPrintf"), "Please make your choice \x04\xc3"), 2);
}

// Both kinds of separator count, and the separator stays with the directory, so directory and file
// name joined give the path again. A path without a separator has an empty directory; one that
// ends in a separator has an empty file name.
TEST(ReaderChoice, PathIsSplitAtItsLastSeparator) {
  const struct {
    const char* path;
    const char* directory;
    const char* fileName;
  } cases[] = {
      {"C:\\QWK\\READERS\\OLX.ZIP", "C:\\QWK\\READERS\\", "OLX.ZIP"},
      {"OLX.ZIP", "", "OLX.ZIP"},
      {"/srv/qwk/olx.zip", "/srv/qwk/", "olx.zip"},
      {"C:\\QWK\\", "C:\\QWK\\", ""},
  };
  for (const auto& c : cases) {
    char directory[256];
    char fileName[128];
    SplitReaderPath(c.path, directory, sizeof directory, fileName, sizeof fileName);
    EXPECT_STREQ(directory, c.directory) << c.path;
    EXPECT_STREQ(fileName, c.fileName) << c.path;
  }
}

TEST(SysopShellKey, OnlyAltJIsUsed) {
  FixtureBoard board;
  DoorSession call(board, kAnsi);
  // Neither 0 nor 1 is the starting value, so a key handler that was never reached cannot pass.
  // The result 1 says that the key was used, 0 that it was not.
  int other = -1;
  int altJ = -1;
  call.Run([&] {
    other = SysopShellKey('j');
    altJ = SysopShellKey(kKeyAltJ);
  });
  EXPECT_EQ(other, 0);
  EXPECT_EQ(altJ, 1);
  // Two keys were tried and one function was run, so the plain j started no shell.
  EXPECT_EQ(call.CallsOf("HostMenuFunction"), std::vector<std::string>{"7,*N*Q*C"});
  EXPECT_EQ(call.Screen().TextAt(23, 2, 37), "   The Sysop returned to ProBoard    ");
  EXPECT_EQ(call.Screen().AttributeAt(1, 1), 0x04);
  EXPECT_TRUE(Contains(call.Printed(), "\x07Hold on ! Sysop is shelling to DOS..."));
}

// Alt-J reaches the door's key handler while the menu waits for a choice; a
// remote call without a local console gets no shell and the menu goes on.
TEST(SysopShellKey, WorksInsideTheMenuForTheWholeCall) {
  // The handler has to work in both forms, as the list and the plain menu wait for their keys in
  // different ways.
  for (const CallOptions& options : {kAnsi, kPlain}) {
    FixtureBoard board;
    // Without the intro the first keys of the script already go to the menu.
    board.Ini("Intro", "NO");
    DoorSession call(board, options);
    // Alt-J is sent as escape followed by j. The dash after it shows that the menu still takes
    // choices once the shell is over.
    EXPECT_EQ(call.RunEntry("\x1bj-"), board::EndReason::kReturned);
    EXPECT_EQ(call.CallsOf("HostMenuFunction"), std::vector<std::string>{"7,*N*Q*C"});
    EXPECT_TRUE(Contains(call.Printed(), "\x07   The Sysop returned to ProBoard    "));
    EXPECT_EQ(call.CallsOf("HostRemoveHandler"), std::vector<std::string>{"6"});
    // On the way out the door takes its key handler back, so the board is left with no pointer to
    // a routine of a door that has ended.
    EXPECT_EQ(call.Call().keyHandler.routine, nullptr);
  }
}

}  // namespace
