// A virtual terminal: turns what the board sends (ANSI sequences, CP437 or
// UTF-8 text, CR, LF, BS) into a grid of cells with colours, so a test can
// ask what stands at (column, row).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

struct Cell {
  uint8_t character = ' ';   // CP437 byte
  uint8_t attribute = 0x07;  // PC text attribute: foreground low nibble, background high
};

class VirtualTerminal {
 public:
  explicit VirtualTerminal(int columns = 80, int rows = 25, bool utf8 = false);

  // Feeds bytes the board wrote.
  void Feed(std::string_view bytes);

  // Columns and rows count from 1.
  const Cell& At(int column, int row) const;
  // The CP437 bytes of a row (trailing blanks kept), or `length` of them from column.
  std::string RowText(int row) const;
  std::string TextAt(int column, int row, int length) const;
  uint8_t AttributeAt(int column, int row) const;
  // Where the cursor stands now.
  int CursorColumn() const;
  int CursorRow() const;
  // Every byte fed so far, raw.
  const std::string& Raw() const;
  // The whole screen, one line per row with trailing blanks cut, for failure messages.
  std::string Dump() const;

 private:
  int columns_;
  int rows_;
  bool utf8_;
  std::vector<Cell> cells_;
  int column_ = 1;
  int row_ = 1;
  uint8_t attribute_ = 0x07;
  std::string raw_;
  std::string pending_;  // an escape sequence or UTF-8 sequence not yet complete
  void Put(uint8_t character);
  void NewLine();
  void Scroll();
  void HandleEscape(std::string_view sequence);
};

}  // namespace harness
