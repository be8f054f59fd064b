// Small helpers the area tests share: a board with numbered areas, and what
// the area pages show on the virtual terminal.
#pragma once

#include <cstdlib>
#include <string>
#include <utility>

#include "tests/harness/fixture_board.h"
#include "tests/harness/virtual_terminal.h"

namespace areas_test {

// Areas first..last, named "Area <n>", readable by everyone.
inline void AddAreas(harness::FixtureBoard& board, int first, int last) {
  for (int n = first; n <= last; ++n)
    board.Area({.number = n, .name = "Area " + std::to_string(n), .qwkTag = "A" + std::to_string(n)});
}

// Where the position marker stands: {column, row}; {0, 0} when there is
// none, {-1, -1} when more than one cell shows it (an old marker not wiped).
inline std::pair<int, int> MarkerAt(const harness::VirtualTerminal& screen, int rows) {
  std::pair<int, int> found{0, 0};
  for (int row = 1; row <= rows; ++row)
    for (int column = 1; column <= 80; ++column)
      if (screen.At(column, row).character == 0xFE) {
        if (found.first != 0) return {-1, -1};
        found = {column, row};
      }
  return found;
}

// The area number of the line whose marker cell is at (column, row); 0
// when the line is empty.
inline int AreaShownAt(const harness::VirtualTerminal& screen, int column, int row) {
  std::string text = screen.TextAt(column + 3, row, 6);
  return std::atoi(text.c_str());
}

inline const char* kNavigationHelp =
    "[8/2] Up/Down  [Enter] Select  [R] Redraw  [9/3] Pg Up/Down  [7] Home  [-] Back";

}  // namespace areas_test
