/*
 * Turns a window size into a line count kept between the two limits, and into a notice when a
 * known width or height is too small.
 */
#include "board/call/screen_fit.h"

#include <algorithm>

namespace board {

ScreenFit FitScreen(int columns, int rows) {
  ScreenFit fit;
  // 10 rows become 24, 30 stay 30, 100 become 60; 0 keeps the default of 24.
  if (rows > 0) fit.lines = std::clamp(rows, kLeastScreenLines, kMostScreenLines);
  bool narrow = columns > 0 && columns < kScreenColumns;
  bool short_ = rows > 0 && rows < kLeastScreenLines;
  if (narrow || short_) {
    fit.notice = "\n\x07This door draws its screens for \x03" + std::to_string(kScreenColumns) +
                 " x " + std::to_string(kLeastScreenLines) + "\x07; your window is \x03" +
                 (columns > 0 ? std::to_string(columns) : std::string("80")) + " x " +
                 std::to_string(rows > 0 ? rows : kLeastScreenLines) +
                 "\x07. Make it larger to see them whole.\n";
  }
  return fit;
}

}  // namespace board
