// The light-bar list: the caller moves the marker with 8 and 2 (or the
// cursor keys, which arrive as those digits), picks a line with Enter or its
// hot key, and edits entry fields in place on the same page.
#include "screen/light_bar.h"

#include <cstring>

#include "host/host.h"
#include "screen/item_table.h"
#include "screen/move_marker.h"
#include "screen/wait_key_with_clock.h"

namespace {

constexpr int kMostEntries = 50;
constexpr int kLongestField = 81;
constexpr const char* kHelpBar =
    "       [8/2] Up/Down               [Enter] Select              [R] Redraw      ";

char Upper(char key) { return (key >= 'a' && key <= 'z') ? static_cast<char>(key - 'a' + 'A') : key; }
char Lower(char key) { return (key >= 'A' && key <= 'Z') ? static_cast<char>(key - 'A' + 'a') : key; }

int EntryCount() {
  const ItemTable& items = Items();
  int count = 0;
  while (count < kMostEntries && items.Column[count] != 0) ++count;
  return count;
}

// Every hot key (and its lower-case form), then the navigation keys.
void BuildKeySet(int count, char* keys) {
  const ItemTable& items = Items();
  int length = 0;
  for (int i = 0; i < count; ++i) {
    char key = items.HotKey[i];
    keys[length++] = key;
    if (Lower(key) != key) keys[length++] = Lower(key);
  }
  for (const char* k = "82Rr\r"; *k; ++k) keys[length++] = *k;
  keys[length] = '\0';
}

int FieldColumn(int index) { return Items().Column[index] + 17; }

void PrintField(int index, uint8_t valueColour) {
  const ItemTable& items = Items();
  HostGotoXY(FieldColumn(index), items.Row[index]);
  HostSetColor(valueColour);
  HostPrintf("%-20s", items.Text[index] ? items.Text[index] : "");
}

void DrawEntries(int count, uint8_t bracketColour, uint8_t hotKeyColour, uint8_t valueColour) {
  const ItemTable& items = Items();
  HostSetColor(bracketColour);
  for (int i = 0; i < count; ++i) {
    HostGotoXY(items.Column[i] + 2, items.Row[i]);
    HostPrintf("[ ]");
  }
  HostSetColor(hotKeyColour);
  for (int i = 0; i < count; ++i) {
    HostGotoXY(items.Column[i] + 3, items.Row[i]);
    HostPrintf("%c", items.HotKey[i]);
  }
  HostSetColor(valueColour);
  for (int i = 0; i < count; ++i) {
    if (items.Kind[i] != KindEntryField) continue;
    HostGotoXY(FieldColumn(i), items.Row[i]);
    HostPrintf("%-20s", items.Text[i] ? items.Text[i] : "");
  }
}

// Lets the caller type a new text for an entry field; an empty line keeps
// the old text and reprints nothing.
void EditField(int index, uint8_t valueColour) {
  ItemTable& items = Items();
  char entry[kLongestField + 1] = "";
  int longest = items.Value[index] > kLongestField ? kLongestField : items.Value[index];
  HostGotoXY(FieldColumn(index), items.Row[index]);
  HostPrintf("\x03");
  HostInput(entry, longest, kInputDigits);
  entry[longest] = '\0';
  if (entry[0] == '\0' || items.Text[index] == nullptr) return;
  // The caller's buffer has room for Value characters and the terminator.
  std::memcpy(items.Text[index], entry, std::strlen(entry) + 1);
  PrintField(index, valueColour);
  HostSetColor(1);
}

}  // namespace

char RunLightBar(uint8_t bracketColour, uint8_t hotKeyColour, uint8_t valueColour,
                 uint8_t showClock, uint8_t clockColumn, uint8_t clockRow, uint8_t clockColour) {
  const ItemTable& items = Items();
  const int count = EntryCount();
  char keys[2 * kMostEntries + 8];
  BuildKeySet(count, keys);
  DrawEntries(count, bracketColour, hotKeyColour, valueColour);

  int current = 0;
  HostSetColor(0x1F);
  HostGotoXY(1, CurrentUser().screenLines);
  HostPrintf("%s", kHelpBar);
  HostSetColor(1);

  for (;;) {
    if (count > 0) MoveMarker(static_cast<uint8_t>(current));
    char key = Upper(WaitKeyWithClock(keys, showClock, clockColumn, clockRow, clockColour,
                                      static_cast<int16_t>(current)));
    if (key == '8' && current > 0) --current;
    if (key == '2' && current + 1 < count) ++current;
    if (key == '\r' && count > 0) key = Upper(items.HotKey[current]);
    if (key == 'R') return 'R';
    for (int i = 0; i < count; ++i) {
      if (items.HotKey[i] != key) continue;
      if (items.Kind[i] == KindEntryField) {
        EditField(i, valueColour);
      } else {
        return key;
      }
    }
  }
}
