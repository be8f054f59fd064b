/*
 * Blanks the rectangle first and then draws the frame over it, so the blanks cannot wipe the
 * border.
 */
#include "screen/draw_box.h"

#include "host/host.h"

namespace {
void EdgeLine(uint8_t left, uint8_t right, const char* first, const char* last) {
  HostPrintf("%s", first);
  for (int i = 0; i < right - left - 1; ++i) HostPrintf("\xc4");
  HostPrintf("%s", last);
}
}  // namespace

void DrawBox(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t colour) {
  // Blank the rows in the colour that is current when the call begins.
  for (int row = top; row <= bottom; ++row) {
    HostGotoXY(left, row);
    if (right - left < 78) {
      // One blank short of the frame's width: from 10 to 20 this covers columns 10 to 19, and the
      // border fills column 20. EdgeLine likewise puts 9 dashes between its corners.
      HostPrintf("%*s", right - left, "");
    } else {
      HostClearEol();
    }
  }
  HostSetColor(colour);
  HostGotoXY(left, top);
  EdgeLine(left, right, "\xda", "\xbf");
  for (int row = top + 1; row < bottom; ++row) {
    HostGotoXY(left, row);
    HostPrintf("\xb3");
    HostGotoXY(right, row);
    HostPrintf("\xb3");
  }
  HostGotoXY(left, bottom);
  EdgeLine(left, right, "\xc0", "\xd9");
}
