// The main menu in its two forms, its small commands, the reader download
// and the door's key handler.
#include "door/main_menu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "areas/edit_last_read.h"
#include "areas/select_areas.h"
#include "areas/selection_summary.h"
#include "door/config_keys.h"
#include "door/door_state.h"
#include "door/environment_report.h"
#include "door/shown_text.h"
#include "host/host.h"
#include "logs/activity_log.h"
#include "qwk/create_mail_and_download.h"
#include "rep/process_replies.h"
#include "screen/draw_box.h"
#include "screen/item_table.h"
#include "screen/light_bar.h"
#include "transfer/send_file.h"

namespace {

// Shows the menu, takes one choice at a time and runs the command behind it until the caller goes
// back or logs off. One table of hot keys and labels feeds the light bar's item table and the ANSI
// screen, while the plain form prints its own list and reads a single hot key. Each limit is kept
// in DoorState as an editable text and as a number, and the menu loop takes the numbers from the
// texts after each choice. The reader download lists the configured archives, then reads the
// chosen one's key again before sending it.
struct MenuEntry {
  char hotKey;
  const char* label;
};

// The thirteen commands, in the order they stand on the screen. Entries 2
// and 3 are the two limits, edited in place in the light-bar list.
constexpr MenuEntry kMenuEntries[] = {
    {'S', "Select Boards"},       {'B', "All Boards On/Off"},
    {'L', "Limit Msgs"},          {'A', "Msgs/Area"},
    {'E', "Set LastReadPointer"}, {'D', "Create Mail & Download"},
    {'U', "Upload Mail"},         {'O', "Download Qwk Reader"},
    {'V', "View Velquin Logfile"}, {'I', "Site Info"},
    {'Y', "Yell Sysop"},          {'!', "Log Off"},
    {'-', "Back"},
};
// This count follows the table, but a command added or moved also has to be carried to slots 2 and
// 3 in FillMenuItems, row 11 in AllBoardsOnOff, the plain list in DrawMenuScreen, kPlainMenuKeys
// and the switch in MainMenu.
constexpr int kMenuEntryCount = sizeof kMenuEntries / sizeof kMenuEntries[0];
constexpr int kMenuColumn = 27;
constexpr int kMenuFirstRow = 10;
// Three digits and the closing zero fit the five-byte limit texts, so AskLimit takes at most 999.
constexpr int kLimitDigits = 3;

// Both cases of each letter are listed because a hot key comes from this set; TakeChoice then
// folds "v" to the "V" that MainMenu switches on.
constexpr const char* kPlainMenuKeys = "VvEeAaSsBbLlDdUuOoIiYy!-";
// Indexed by the Archiver value, so the order must match that enum. The blanks bring each name to
// five characters and keep MinLeft in its column.
constexpr const char* kArchiverNames[] = {"PkZip", "Arj  ", "Lzh  "};

char Upper(char key) { return (key >= 'a' && key <= 'z') ? static_cast<char>(key - 'a' + 'A') : key; }

void HorizontalLine(int count) {
  for (int i = 0; i < count; ++i) HostPrintf("\xc4");
}

void FillMenuItems() {
  DoorState& door = Door();
  ItemTable& items = Items();
  for (int i = 0; i < kMenuEntryCount; ++i) {
    items.Column[i] = kMenuColumn;
    // Rows run from 10 to 22 and must match where DrawMenuScreen prints the labels.
    items.Row[i] = static_cast<uint8_t>(kMenuFirstRow + i);
    items.HotKey[i] = kMenuEntries[i].hotKey;
    items.Kind[i] = KindCommand;
    items.Value[i] = 0;
    items.Text[i] = nullptr;
  }
  // Text points into DoorState, not at a copy, so an edit in the light bar lands in the very texts
  // that MainMenu parses after the choice.
  items.Kind[2] = KindEntryField;
  items.Value[2] = kLimitDigits;
  items.Text[2] = door.limitTotalText;
  items.Kind[3] = KindEntryField;
  items.Value[3] = kLimitDigits;
  items.Text[3] = door.limitPerAreaText;
  // Slot 13, just past the last command, gets column 0, which no command has, since they all stand
  // at column 27.
  items.Column[kMenuEntryCount] = 0;
}

void DrawMenuScreen() {
  DoorState& door = Door();
  const HostDataBlock& data = HostData();
  TitleBar();
  HostPrintf("\x01   Name : \x07%-36s ", CurrentUser().name);
  HostSetColor(0x0B);
  HostPrintf("\x01Node : \x07%-10d ", data.nodeNumber);
  HostSetColor(0x0B);
  // The speed is shown as the unsigned decimal of all 32 bits.
  HostPrintf("\x01" "Baud : \x07%u\n\x01   Supported Archiver : \x07",
             static_cast<unsigned>(data.connectionSpeed));
  int archiver = static_cast<int>(door.archiver);
  HostPrintf("%s", kArchiverNames[(archiver >= 0 && archiver <= 2) ? archiver : 0]);
  HostPrintf("\x01                  MinLeft : \x07%d", HostTimeLeft());
  HostPrintf("\n\n");
  HostPrintf("\x04");
  HorizontalLine(26);
  HostPrintf("\xb4 ");
  HostSetColor(3);
  HostPrintf("Please make your choice \x04\xc3");
  HorizontalLine(26);
  HostPrintf("\n\n");
  HostSetColor(0x0B);
  if (door.plainMode == 0) {
    // The heading leaves the cursor on row 5 and the lines above bring it to row 10, so label i
    // stands on row 10 + i from column 33. The last label has no line end, which keeps the cursor
    // on row 22.
    for (int i = 0; i < kMenuEntryCount; ++i)
      HostPrintf("%32s%s%s", "", kMenuEntries[i].label, i + 1 < kMenuEntryCount ? "\n" : "");
    return;
  }
  HostPrintf("                            [S] Select Boards2\n");
  HostPrintf("                            [B] All Boards On/Off\n");
  HostPrintf("                            [L] Limit Msgs %d\n", door.limitTotal);
  HostPrintf("                            [A] Msgs/Area %d\n", door.limitPerArea);
  HostPrintf("                            [E] Set LastReadPointer\n");
  HostPrintf("                            [D] Create Mail & Download\n");
  HostPrintf("                            [U] Upload Mail\n");
  HostPrintf("                            [O] Download Qwk Reader\n");
  HostPrintf("                            [V] View Velquin Logfile\n");
  HostPrintf("                            [I] Site Info\n");
  HostPrintf("                            [Y] Yell Sysop\n");
  HostPrintf("                            [!] Log Off\n");
  HostPrintf("                            [-] Back\n\n\n");
}

char TakeChoice() {
  if (Door().plainMode == 0) return RunLightBar(0x0D, 0x0E, 0x0A, 1, 73, 2, 0x13);
  return Upper(HostHotkey(kPlainMenuKeys));
}

// Empty text gives 0. Clamping to 9999 before the cast keeps the number within int16_t and its
// text within five bytes.
int16_t LimitOfText(const char* text) {
  long value = std::strtol(text, nullptr, 10);
  if (value < 0) value = 0;
  if (value > 9999) value = 9999;
  return static_cast<int16_t>(value);
}

// L and A in the plain form: an empty line keeps the limit and writes its
// text again.
void AskLimit(const char* question, char (&text)[5], int16_t& limit) {
  HostPrintf("%s", question);
  HostInput(text, kLimitDigits, kInputDigits);
  text[kLimitDigits] = '\0';
  // The empty text must be filled again from the number: with a limit of 400 it becomes "400"
  // here, whereas left empty it would turn the limit into 0 at MainMenu's next parse.
  if (text[0] == '\0') {
    unsigned shown = limit < 0 ? 0u : static_cast<unsigned>(limit) % 10000u;  // the text holds four digits
    std::snprintf(text, sizeof text, "%u", shown);
  } else {
    limit = LimitOfText(text);
  }
}

// Every area the selection holds (kCombinedBoardsAreas), on or off.
void SetAllBoards(uint8_t value) {
  std::memset(CurrentUser().combinedBoards, value, sizeof CurrentUser().combinedBoards);
}

// B: all boards on or off. False when the ANSI caller stepped back, so the
// menu goes on without a redraw.
bool AllBoardsOnOff() {
  bool ansi = Door().plainMode == 0;
  if (ansi) {
    // Column 33, row 11 is where DrawMenuScreen put the label of entry 1, so the question is
    // written over that label.
    HostGotoXY(33, 11);
    // The literal is split because the A of "All" is a hexadecimal digit and would otherwise
    // become part of the \x06 escape.
    HostPrintf("\x06" "All Boards [O]n / of[F] ?");
  } else {
    HostPrintf("All Boards [O]n / of[F] ?");
  }
  char key = HostHotkey("\rOoFf-");
  if (key == 'O' || key == 'o') SetAllBoards(0xFF);
  if (key == 'F' || key == 'f') SetAllBoards(0x00);
  // Stepping back restores the label by hand, with blanks to wipe the longer question, which is
  // why no redraw is needed. In the plain form the same keys change no board but still lead to the
  // summary.
  if (ansi && (key == '\r' || key == '-')) {
    HostGotoXY(33, 11);
    HostPrintf("All Boards On/Off             ");
    return false;
  }
  ShowSelectionSummary(1);
  return true;
}

}  // namespace

// For "C:\R\ONE.ZIP" the last separator is at index 4, so the first five characters, "C:\R\",
// become the directory and "ONE.ZIP" the file name. A path that ends in a separator gives an empty
// file name.
void SplitReaderPath(const char* path, char* directory, size_t directorySize, char* fileName,
                     size_t fileNameSize) {
  const char* last = nullptr;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') last = p;
  if (last == nullptr) {
    directory[0] = '\0';
    std::snprintf(fileName, fileNameSize, "%s", path);
    return;
  }
  std::snprintf(directory, directorySize, "%.*s", static_cast<int>(last - path + 1), path);
  std::snprintf(fileName, fileNameSize, "%s", last + 1);
}

MenuExit MainMenu() {
  DoorState& door = Door();
  bool redraw = true;
  for (;;) {
    // Filled again before every choice, so that nothing a command may have left in the item table
    // reaches the menu.
    FillMenuItems();
    if (redraw) {
      DrawMenuScreen();
      redraw = false;
    }
    char key = TakeChoice();
    // The texts are the master copy: a number changed without its text is overwritten here.
    door.limitTotal = LimitOfText(door.limitTotalText);
    door.limitPerArea = LimitOfText(door.limitPerAreaText);
    redraw = true;
    switch (key) {
      case 'S':
        SelectAreas();
        ShowSelectionSummary(1);
        break;
      case 'B':
        redraw = AllBoardsOnOff();
        break;
      case 'L':
        AskLimit("New Limit of Messages ? ", door.limitTotalText, door.limitTotal);
        break;
      case 'A':
        AskLimit("New Limit of Messages/Area ? ", door.limitPerAreaText, door.limitPerArea);
        break;
      case 'E':
        if (door.plainMode != 0) {
          HostPrintf("\nOnly for ANSI mode ! Press [Enter] to continue. \t");
        } else {
          EditLastRead();
        }
        break;
      case 'D':
        CreateMailAndDownload();
        break;
      case 'U':
        ProcessReplies();
        break;
      case 'O':
        ReaderChoice();
        break;
      case 'V':
        ActivityViewer();
        break;
      case 'I':
        EnvironmentReport();
        break;
      case 'Y':
        HostPrintf("\x0c");
        HostMenuFunction(kMenuPageSysop, "");
        break;
      case '!':
        HostMenuFunction(kMenuLogOff, "");
        // kLogOff makes DoorEntry run the exit steps without the farewell.
        return MenuExit::kLogOff;
      case '-':
        return MenuExit::kBack;
      default:  // R, and keys without a command
        break;
    }
  }
}

int SysopShellKey(uint16_t key) {
  if (key != kKeyAltJ) return 0;
  DrawBox(1, 1, 79, 3, 4);
  HostGotoXY(23, 2);
  HostPrintf("\x07Hold on ! Sysop is shelling to DOS...");
  HostMenuFunction(kMenuRunProgram, "*N*Q*C");
  HostGotoXY(23, 2);
  // This text is 37 characters wide with its blanks, just like the one it replaces, so nothing of
  // the first remains.
  HostPrintf("\x07   The Sysop returned to ProBoard    ");
  HostSleep(1);
  return 1;
}

void ReaderChoice() {
  DoorState& door = Door();
  char keyName[16];
  char path[kKeyReader.bufferSize];
  char description[kKeyReaderDes.bufferSize];

  TitleBar();
  HostPrintf("\x07 Your Favorite Reader :\n ");
  HorizontalLine(22);
  HostPrintf("\n\n");
  // Gaps are allowed and numbers are kept: with only Reader1 and Reader3 set, the list shows 1 and
  // 3.
  for (int n = 1; n <= 9; ++n) {
    std::snprintf(keyName, sizeof keyName, kKeyReader.name, n);
    if (!ReadConfig(kKeyReader, path, keyName)) continue;
    HostPrintf("\x05 [\x03%d\x05]\x06 ", n);
    std::snprintf(keyName, sizeof keyName, kKeyReaderDes.name, n);
    if (!ReadConfig(kKeyReaderDes, description, keyName)) {
      // Without a description the caller sees the archive's file name.
      SplitReaderPath(path, door.workText, sizeof door.workText, description, sizeof description);
    }
    HostPrintf("%s\n", ShownText(description).c_str());  // as harmless as any text from a file
  }
  HostPrintf("\x05 [\x03-\x05]\x06 Back\n\n\x07 Please Select >\x03 ");
  char key = HostHotkey("123456789-\r");
  HostPrintf("%c\n\n", key);
  if (key < '1' || key > '9') return;

  std::snprintf(keyName, sizeof keyName, kKeyReader.name, key - '0');
  // Read again because path now belongs to the last number tried in the loop. This also turns away
  // a digit that was not listed, since its key is missing.
  if (!ReadConfig(kKeyReader, path, keyName)) return;
  char fileName[128];
  SplitReaderPath(path, door.workText, sizeof door.workText, fileName, sizeof fileName);
  SendFile(fileName, door.workText);
}
