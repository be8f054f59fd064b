// The door's entry: start-up in its fixed order, the main menu, the exit
// steps.
#include "door/start_up.h"

#include <cstdio>
#include <cstring>

#include "areas/selection_summary.h"
#include "door/build_stamp.h"
#include "door/config_keys.h"
#include "door/door_state.h"
#include "door/environment_report.h"
#include "door/main_menu.h"
#include "host/door_file.h"
#include "host/host.h"
#include "logs/activity_log.h"
#include "screen/draw_box.h"

namespace {

// Brings the door up in numbered steps, hands control to the main menu and undoes the handler
// change on the way out. DoorEntry resets the shared DoorState, checks for the configuration file,
// records the call, swaps the key handler and reads the settings before the menu runs. Once the
// board's handler is saved, both ways out pass through RunExitSteps, which puts it back.
// DoorState's workText serves as scratch space throughout, so its content lasts only until the
// next step that uses it.
constexpr const char* kPressEnter = "\x07Press \x03[Enter]\x07 to continue. \t";

// The board receives this function's address as a bare void*, so the compiler cannot check its
// signature against what the board calls.
int KeyHandlerEntry(uint16_t key) { return SysopShellKey(key); }

void DoubleLine(int count) {
  for (int i = 0; i < count; ++i) HostPrintf("\xcd");
}

void ShowIntro() {
  DoorState& door = Door();
  TitleBar();
  HostPrintf("\n\n\n\x04\xc9");
  DoubleLine(77);
  HostPrintf("\xbb\n");
  HostPrintf("\x04\xba \x06Velquin v%s                                       \x04                        \xba\n",
             door.versionText);
  std::snprintf(door.workText, sizeof door.workText, "Compiled on %s \xc4\xc4 %s", BuildDate(),
                BuildTime());
  HostPrintf("\x04\xba \x01%-61s               \x04\xba\n", door.workText);
  HostPrintf("\x04\xc8");
  DoubleLine(77);
  HostPrintf("\xbc\n\n\n\n");
  HostPrintf("\n\n");
  // Puts the Enter prompt on the last line of the caller's own screen, whatever its length.
  HostGotoXY(1, CurrentUser().screenLines);
  HostPrintf("                                   \x07[\x01" "Enter\x07]\t");
}

void ShowFarewell() {
  if (Door().plainMode == 0) {
    DrawBox(1, 1, 79, 3, 4);
    HostGotoXY(9, 2);
    HostPrintf("\x02Thank you for using Velquin !           %s", kPressEnter);
  } else {
    HostPrintf("\n        Thank you for using Velquin !          Press [Enter] to continue. \t");
  }
}

// The test is opening the file for reading, so one that exists but cannot be opened counts as
// missing too.
bool ConfigFileExists() {
  DoorState& door = Door();
  std::snprintf(door.workText, sizeof door.workText, "%sVELQUIN.INI",
                BoardConfig().moduleDirectory);
  DoorFile file(door.workText, kFileRead);
  return file.IsOpen();
}

}  // namespace

void RunExitSteps(bool withFarewell) {
  DoorState& door = Door();
  if (withFarewell) {
    // A missing "End" key means no farewell, while a missing "Intro" key in DoorEntry still shows
    // the intro; in both, any value but NO means yes.
    if (ReadConfigUpper(kKeyEnd, door.workText) && std::strcmp(door.workText, "NO") != 0)
      ShowFarewell();
  }
  HostRemoveHandler(kHandlerKey);
  HostRestoreHandler(kHandlerKey, &door.keyHandlerSave);
}

int DoorEntry(uint16_t, uint16_t, uint16_t) {
  StartDoorState();
  DoorState& door = Door();

  // 1. VELQUIN.INI must stand in the module directory.
  if (!ConfigFileExists()) {
    // Leaves without RunExitSteps, because no handler has been saved yet that could be put back.
    HostPrintf("\x0c\x07 VELQUIN.INI NOT FOUND IN PEXPATH ! INFORM SYSOP...\n\n%s", kPressEnter);
    return 0;
  }
  // 2. and 3. The call is recorded.
  WriteActivity(kActivityCallStart, 0, "");
  HostLog(0, "Velquin");
  // 4. Full screens only for callers with ANSI.
  door.plainMode = (CurrentUser().userFlags & kUserFlagAnsi) ? 0 : 1;
  // 5. The door's key handler replaces the board's.
  HostSaveHandler(kHandlerKey, &door.keyHandlerSave);
  HostInstallHandler(kHandlerKey, reinterpret_cast<void*>(&KeyHandlerEntry), &door);
  // 6.
  std::snprintf(door.iniBase, sizeof door.iniBase, "%.52sVELQUIN", BoardConfig().moduleDirectory);
  // MainMenu reads the limits back from their texts, so these numbers count only once
  // WriteLimitTexts has run in step 11.
  door.limitTotal = 400;
  door.limitPerArea = 200;
  // 7.
  if (MemoryVirusCheck() != 0) {
    HostPrintf("%s", kPressEnter);
    RunExitSteps(false);
    return 0;
  }
  // 8. and 9.
  CopyCommandTable();
  door.archiver = Archiver::kZip;
  // A missing key leaves workText empty, so neither comparison matches and ZIP stays, as it does
  // for an unknown word.
  ReadConfigUpper(kKeyArchiver, door.workText);
  if (std::strcmp(door.workText, "ARJ") == 0) door.archiver = Archiver::kArj;
  if (std::strcmp(door.workText, "LZH") == 0) door.archiver = Archiver::kLzh;
  // 10.
  if (!(ReadConfigUpper(kKeyIntro, door.workText) && std::strcmp(door.workText, "NO") == 0)) {
    ShowIntro();
    ShowSelectionSummary(1);
  }
  // 11.
  WriteLimitTexts();
  MenuExit exit = MainMenu();
  RunExitSteps(exit == MenuExit::kBack);
  return 0;
}
