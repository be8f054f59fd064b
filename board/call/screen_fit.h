// The screen the door draws for. Its screens are laid out for 80 columns
// and 24 rows; a taller window gets longer lists (up to 60 rows), and a
// smaller one still gets the 80 x 24 screens, never menus wrapped across
// their labels, with one line at the start that says what the door needs.
#pragma once

#include <string>

namespace board {

inline constexpr int kScreenColumns = 80;
inline constexpr int kLeastScreenLines = 24;
inline constexpr int kMostScreenLines = 60;

struct ScreenFit {
  int lines = kLeastScreenLines;
  std::string notice;  // for the caller, once; empty when his window fits
};

// The fit for a window of columns x rows (0 where not known).
ScreenFit FitScreen(int columns, int rows);

}  // namespace board
