// The board's own area selection, for callers without a full-screen
// terminal: a plain list of the areas the caller may read, each with its
// number and a mark for whether it is in the caller's selection, then a
// prompt that toggles an area by its number until the caller enters
// nothing. Toggling writes combinedBoards in the caller's record.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/call/call.h"
#include "board/call/menu_functions.h"
#include "board/users/caller_rights.h"

namespace board {

namespace {

constexpr int kSelectableAreas = static_cast<int>(sizeof(UserRecord::combinedBoards)) * 8;

// Listable for this caller: the area exists, the caller's level and flags
// let him in, and it is not a netmail area.
bool ReadListable(Call& call, int area, AreaRecord& record) {
  if (area < 1 || area > kMaxAreas) return false;
  if (!call.messages.ReadArea(static_cast<uint16_t>(area), record)) return false;
  const UserRecord& user = call.user;
  return HasAccess(user.accessLevel, user.accessFlags, record.accessLevel, record.accessFlags) &&
         (record.areaFlags & kAreaFlagNetmail) == 0;
}

bool Selectable(int area) { return area >= 1 && area <= kSelectableAreas; }

bool IsSelected(const Call& call, int area) {
  return Selectable(area) && ((call.user.combinedBoards[(area - 1) / 8] >> ((area - 1) % 8)) & 1);
}

void Toggle(Call& call, int area) {
  call.user.combinedBoards[(area - 1) / 8] ^= static_cast<uint8_t>(1 << ((area - 1) % 8));
}

// One line of the list; an area whose bit lies outside the selection has
// no mark, as it cannot be toggled.
void PrintLine(Call& call, int area, const AreaRecord& record) {
  const char* mark = !Selectable(area) ? "   " : IsSelected(call, area) ? "[X]" : "[ ]";
  char line[80];
  std::snprintf(line, sizeof line, "%5d. %s %.*s\n", area, mark,
                static_cast<int>(sizeof record.name), record.name);
  call.console.Print(line);
}

void ListAreas(Call& call) {
  call.console.Print("\nMessage areas (an [X] goes into your mail packets):\n\n");
  call.console.MoreReset();
  AreaRecord record;
  int listed = 0;
  for (int area = 1; area <= kMaxAreas; ++area) {
    if (!ReadListable(call, area, record)) continue;
    PrintLine(call, area, record);
    ++listed;
    if (!call.console.MoreCheck()) break;
  }
  if (listed == 0) call.console.Print("No message areas are open to you.\n");
}

// Reads one number; false for an empty entry.
bool AskAreaNumber(Call& call, int& area) {
  call.console.Print("\nToggle area number (Enter to finish): ");
  char entry[8] = {};
  call.console.Input(entry, 4, 3);
  call.console.Print("\n");
  if (entry[0] == 0) return false;
  area = std::atoi(entry);
  return true;
}

}  // namespace

int SelectAreasPlain(Call& call) {
  ListAreas(call);
  int area = 0;
  while (AskAreaNumber(call, area)) {
    AreaRecord record;
    if (!ReadListable(call, area, record)) {
      call.console.Print("There is no such area open to you.\n");
      continue;
    }
    if (!Selectable(area)) {
      call.console.Print("That area cannot be put into your selection.\n");
      continue;
    }
    Toggle(call, area);
    PrintLine(call, area, record);
  }
  return 0;
}

}  // namespace board
