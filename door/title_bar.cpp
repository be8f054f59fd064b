// The three-line heading that most screens start with.
#include <cstdio>

#include "door/door_state.h"
#include "door/main_menu.h"
#include "host/host.h"
#include "screen/draw_box.h"

namespace {
// Clears the screen and draws the heading with the version text, as a coloured box for ANSI
// callers or from line characters in plain mode.
void HorizontalLine(int count) {
  for (int i = 0; i < count; ++i) HostPrintf("\xc4");
}
}  // namespace

void TitleBar() {
  char title[80];
  std::snprintf(title, sizeof title, "        Velquin        v%s", Door().versionText);
  if (Door().plainMode == 0) {
    HostPrintf("\x0c");
    DrawBox(1, 1, 79, 3, 0x1F);
    HostGotoXY(2, 2);
    HostSetColor(0x1F);
    // Blanks up to column 78.
    HostPrintf("%-77s", title);
    // DrawMenuScreen counts on this position: starting from row 5, its own lines put the first
    // label on row 10, where the item table expects it.
    HostGotoXY(1, 5);
    return;
  }
  HostPrintf("\x0c");
  HostPrintf("\x0c\x07");
  HostPrintf("\xda");
  HorizontalLine(77);
  HostPrintf("\xbf\n\xb3");
  HostPrintf("%-77s", title);
  HostGotoXY(1, 5);
  HostPrintf("\xb3\n\xc0");
  HorizontalLine(77);
  HostPrintf("\xd9\n\n");
}
