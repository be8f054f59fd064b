// Waits for one key of a set while the clock shows the board's time of day.
#include "screen/wait_key_with_clock.h"

#include "host/host.h"
#include "screen/item_table.h"

namespace {
// The key set is compared byte by byte and case-sensitively; "no key" (0)
// never matches, since the set ends at its terminator.
bool InKeySet(const char* keys, char key) {
  if (key == '\0') return false;
  for (const char* k = keys; *k; ++k)
    if (*k == key) return true;
  return false;
}

void ShowClock(const LocalTime& now, int16_t column, int16_t row, uint8_t colour, int16_t index) {
  HostGotoXY(column, row);
  HostSetColor(colour);
  HostPrintf("%02d:%02d", now.hour, now.minute);
  // Park the cursor on the current entry's marker cell.
  const ItemTable& items = Items();
  if (index >= 0 && index < kItemTableSize) HostGotoXY(items.Column[index], items.Row[index]);
  HostPrintf("\x07");
}
}  // namespace

char WaitKeyWithClock(const char* keys, uint8_t showClock, int16_t clockColumn, int16_t clockRow,
                      uint8_t clockColour, int16_t index) {
  int lastMinute = -1;  // no minute has this value, so the clock shows at once
  for (;;) {
    LocalTime now{};
    HostLocalTime(&now);
    if (now.minute != lastMinute) {
      lastMinute = now.minute;
      if (showClock != 0) ShowClock(now, clockColumn, clockRow, clockColour, index);
    }
    // No pause of its own: the board's key poll eases off by itself while
    // the line stays quiet.
    char key = HostGetKey();
    if (InKeySet(keys, key)) return key;
  }
}
