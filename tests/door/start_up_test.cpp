// The door's entry: start-up in order, the intro, the farewell, and the key
// handler in place from start-up to every way out.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "door/door_state.h"
#include "tests/harness/door_session.h"

namespace {

using harness::CallOptions;
using harness::DoorSession;
using harness::FixtureBoard;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The services of kinds 6 and 7 in the order the door called them.
std::vector<std::string> HandlerCalls(DoorSession& call) {
  std::vector<std::string> calls;
  // A call counts when its service name contains "Handler", and it is kept as name plus arguments,
  // for example "HostSaveHandler(6)". Other services drop out, so traces can be compared whole.
  for (const board::TraceEntry& entry : call.Calls().entries)
    if (entry.service.find("Handler") != std::string::npos)
      calls.push_back(entry.service + "(" + entry.arguments + ")");
  return calls;
}

// The order matters: the board's handler is saved before the door's is installed, and put back
// only after the door's is removed. Tests compare the whole list, so a missing, repeated or
// reordered call fails.
const std::vector<std::string> kKeyHandlerInAndOut = {
    "HostSaveHandler(6)", "HostInstallHandler(6)", "HostRemoveHandler(6)",
    "HostRestoreHandler(6)"};

TEST(StartUp, MissingConfigFileStopsBeforeAnythingElse) {
  FixtureBoard board;
  board.NoIni();
  DoorSession call(board);
  // The single Enter answers the prompt printed with the error. No Back key is needed, because the
  // menu is never reached.
  EXPECT_EQ(call.RunEntry("\r"), board::EndReason::kReturned);
  EXPECT_EQ(call.Printed(),
            "\x0c\x07 VELQUIN.INI NOT FOUND IN PEXPATH ! INFORM SYSOP...\n\n"
            "\x07Press \x03[Enter]\x07 to continue. \t");
  // Neither a handler call nor a log line may precede the configuration check, so this exit has
  // nothing to undo.
  EXPECT_TRUE(HandlerCalls(call).empty());
  EXPECT_TRUE(call.CallsOf("HostLog").empty());
}

TEST(StartUp, EmptyConfigRunsWithDefaultsAndLeavesByBackWithoutFarewell) {
  FixtureBoard board;  // VELQUIN.INI present and empty
  DoorSession call(board);
  // Enter after the intro and after the summary, then Back.
  EXPECT_EQ(call.RunEntry("\r\r-"), board::EndReason::kReturned);
  const std::string printed = call.Printed();
  EXPECT_TRUE(Contains(printed, "Compiled on "));
  // With no End key in the file, leaving by Back shows no farewell.
  EXPECT_FALSE(Contains(printed, "Thank you for using Velquin !"));
  EXPECT_EQ(Door().archiver, Archiver::kZip);
  EXPECT_EQ(Door().limitTotal, 400);
  EXPECT_EQ(Door().limitPerArea, 200);
  EXPECT_EQ(HandlerCalls(call), kKeyHandlerInAndOut);
  // Comparing with a one-element list also proves that nothing else was logged during the call.
  EXPECT_EQ(call.CallsOf("HostLog"), std::vector<std::string>{"0,Velquin"});
  // The board's handler is back in place once the door has returned.
  EXPECT_EQ(call.Call().keyHandler.routine, nullptr);
}

// An unknown value such as "RAR" and an empty one both fall back to ZIP rather than stopping the
// door.
TEST(StartUp, ArchiverIsChosenWithoutRegardToCase) {
  const struct {
    const char* value;
    Archiver expected;
  } cases[] = {{"arj", Archiver::kArj}, {"LzH", Archiver::kLzh}, {"Zip", Archiver::kZip},
               {"RAR", Archiver::kZip}, {"", Archiver::kZip}};
  for (const auto& c : cases) {
    FixtureBoard board;
    // Turning the intro off leaves Back as the only key the session needs.
    board.Ini("Archiver", c.value).Ini("Intro", "NO");
    DoorSession call(board);
    call.RunEntry("-");
    EXPECT_EQ(Door().archiver, c.expected) << "Archiver=" << c.value;
    // The command tables are filled the same way whichever archiver is chosen, so the ARJ pack
    // command and the ZIP unpack command are expected in every case.
    EXPECT_STREQ(Door().packCommand[1], "*N*Q*X*C /c ARJ.EXE A");
    EXPECT_STREQ(Door().unpackCommand[0], "*N*Q*C /c PKUNZIP.EXE -o");
  }
}

TEST(StartUp, IntroIsSkippedOnlyByNo) {
  const struct {
    const char* value;  // nullptr: no key
    bool shown;
  } cases[] = {{"no", false}, {"NO", false}, {"yes", true}, {"N", true}, {nullptr, true}};
  for (const auto& c : cases) {
    FixtureBoard board;
    if (c.value) board.Ini("Intro", c.value);
    DoorSession call(board);
    // A shown intro needs two Enters before the menu takes Back. A skipped one needs none, so the
    // keys must follow the expected outcome.
    call.RunEntry(c.shown ? "\r\r-" : "-");
    EXPECT_EQ(Contains(call.Printed(), "Compiled on "), c.shown) << (c.value ? c.value : "none");
  }
}

TEST(StartUp, IntroScreenAsDrawn) {
  FixtureBoard board;
  DoorSession call(board, CallOptions{.ansi = true, .screenLines = 25});
  call.RunEntry("\r\r-");
  const std::string printed = call.Printed();
  EXPECT_TRUE(Contains(printed, "\x04\xba \x06Velquin v0.9\xe1                                       "
                                "\x04                        \xba\n"));
  // The box runs 79 columns: a corner, 77 lines, a corner.
  EXPECT_TRUE(Contains(printed, "\x04\xc9" + std::string(77, '\xcd') + "\xbb\n"));
  EXPECT_TRUE(Contains(printed, "\x04\xc8" + std::string(77, '\xcd') + "\xbc\n\n\n\n"));
  // The literal is split after \x01 because a hex escape takes every hex digit that follows, and
  // the E of "Enter" is one.
  EXPECT_TRUE(Contains(printed, "                                   \x07[\x01" "Enter\x07]\t"));
  // The Enter prompt stands on the caller's bottom row.
  std::vector<std::string> moves = call.CallsOf("HostGotoXY");
  // The row comes from screenLines = 25 in the call options, so the two must change together.
  EXPECT_NE(std::find(moves.begin(), moves.end(), "1,25"), moves.end());
}

// End works the other way round from Intro when the key is missing: no key means no farewell. Any
// value but "no", in either case, shows it, even "x".
TEST(ExitSteps, FarewellOnlyWhenEndAsksForIt) {
  const struct {
    const char* value;
    bool shown;
  } cases[] = {{nullptr, false}, {"NO", false}, {"no", false}, {"YES", true}, {"x", true}};
  for (const auto& c : cases) {
    FixtureBoard board;
    board.Ini("Intro", "NO");
    if (c.value) board.Ini("End", c.value);
    DoorSession call(board);
    // The Enter after Back is for the farewell's prompt. Without a farewell the door returns
    // before it needs that key.
    EXPECT_EQ(call.RunEntry("-\r"), board::EndReason::kReturned);
    EXPECT_EQ(Contains(call.Printed(), "Thank you for using Velquin !"), c.shown)
        << (c.value ? c.value : "none");
    EXPECT_EQ(HandlerCalls(call), kKeyHandlerInAndOut);
  }
}

TEST(ExitSteps, FarewellInBothForms) {
  FixtureBoard board;
  board.Ini("Intro", "NO").Ini("End", "YES");
  {
    // Each session has its own block, so the first is destroyed before the second opens on the
    // same board.
    DoorSession call(board, CallOptions{.ansi = false});
    call.RunEntry("-\r");
    EXPECT_TRUE(Contains(call.Printed(),
                         "\n        Thank you for using Velquin !          Press [Enter] to "
                         "continue. \t"));
    // A caller without ANSI must not be sent a single escape character.
    EXPECT_EQ(call.Screen().Raw().find('\x1b'), std::string::npos);
  }
  {
    DoorSession call(board, CallOptions{.ansi = true});
    call.RunEntry("-\r");
    EXPECT_TRUE(Contains(call.Printed(),
                         "\x02Thank you for using Velquin !           \x07Press \x03[Enter]\x07 to "
                         "continue. \t"));
    // The text is 29 characters long and starts at column 9 of row 2, inside the frame whose
    // opposite corners are checked below.
    EXPECT_EQ(call.Screen().TextAt(9, 2, 29), "Thank you for using Velquin !");
    EXPECT_EQ(call.Screen().At(1, 1).character, 0xDA);
    EXPECT_EQ(call.Screen().At(79, 3).character, 0xD9);
  }
}

TEST(ExitSteps, LogOffRunsTheExitStepsWithoutFarewell) {
  FixtureBoard board;
  // End is YES so that the missing farewell can only come from the log-off, not from the default.
  board.Ini("Intro", "NO").Ini("End", "YES");
  DoorSession call(board);
  EXPECT_EQ(call.RunEntry("!"), board::EndReason::kLoggedOff);
  EXPECT_FALSE(Contains(call.Printed(), "Thank you for using Velquin !"));
  EXPECT_EQ(HandlerCalls(call), kKeyHandlerInAndOut);
}

TEST(StartUp, VirusFoundEndsTheCallBeforeTheMenu) {
  FixtureBoard board;
  board.Ini("End", "YES");
  DoorSession call(board);
  // This scripted DOS answer is what makes start-up report a virus.
  call.Dos().dosAnswers[0x4243] = DosRegisters{0x1234, 0, 0, 0, 0, 0};
  // One Enter answers the warning and the door returns. The intro was left on, so its absence
  // shows that the check comes first.
  EXPECT_EQ(call.RunEntry("\r"), board::EndReason::kReturned);
  const std::string printed = call.Printed();
  EXPECT_TRUE(Contains(printed, "\n\n\x13 *\x11 VIRUS DETECTED :\x07 Shake\n\n"
                                "\x07Press \x03[Enter]\x07 to continue. \t"));
  EXPECT_FALSE(Contains(printed, "Compiled on "));
  EXPECT_FALSE(Contains(printed, "Thank you for using Velquin !"));
  // Unlike the missing configuration file, this exit comes after the key handler was installed, so
  // it must also be removed and the board's restored.
  EXPECT_EQ(HandlerCalls(call), kKeyHandlerInAndOut);
}

TEST(StartUp, EveryEntryStartsFromTheBuiltInLimits) {
  FixtureBoard board;
  board.Ini("Intro", "NO");
  DoorSession call(board);
  call.RunEntry("-");
  // The door's state outlives an entry. These values stand in for leftovers of an earlier run, and
  // the second entry must replace them, along with the text form of the total.
  Door().limitTotal = 7;
  Door().limitPerArea = 3;
  Door().archiver = Archiver::kLzh;
  call.RunEntry("-");
  EXPECT_EQ(Door().limitTotal, 400);
  EXPECT_EQ(Door().limitPerArea, 200);
  EXPECT_STREQ(Door().limitTotalText, "400");
  EXPECT_EQ(Door().archiver, Archiver::kZip);
}

TEST(StartUp, PlainModeFollowsTheCallersAnsiFlag) {
  FixtureBoard board;
  board.Ini("Intro", "NO");
  {
    DoorSession call(board, CallOptions{.ansi = false});
    call.RunEntry("-");
    // plainMode is the inverse of the caller's ANSI flag: 1 without ANSI, 0 with it.
    EXPECT_EQ(Door().plainMode, 1);
  }
  {
    DoorSession call(board, CallOptions{.ansi = true});
    call.RunEntry("-");
    EXPECT_EQ(Door().plainMode, 0);
  }
}

}  // namespace

namespace {

// The door asks for its settings key by key as it starts; the board reads
// VELQUIN.INI for them once, not once a key.
TEST(StartUp, TheDoorsSettingsComeFromOneReadOfVelquinIni) {
  FixtureBoard board;
  board.Ini("Id", "HARBOUR").Ini("Archiver", "ZIP").Ini("MaxPacket", "300");
  DoorSession call(board);
  EXPECT_EQ(call.RunEntry("\r\r-"), board::EndReason::kReturned);
  // At least three key lookups must have happened, or the single file read checked next would
  // prove nothing about sharing it.
  EXPECT_GE(call.CallsOf("HostIniRead").size(), 3u);
  EXPECT_EQ(call.Call().iniFiles.FileReads(), 1);
}

}  // namespace
