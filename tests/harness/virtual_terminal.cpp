/*
 * Turns a stream of bytes into a grid of PC text cells. Feed keeps a raw copy, holds an unfinished
 * escape or UTF-8 sequence in pending_ from one call to the next, and hands complete CSI sequences
 * to HandleEscape and characters to Put. Those two move the cursor, which counts from 1, and fill
 * cells with the current attribute. The query methods read the same state without changing it, so
 * output may arrive cut at any byte.
 */
#include "tests/harness/virtual_terminal.h"

#include <algorithm>
#include <cstdlib>

#include "board/terminal/cp437.h"

namespace harness {

namespace {

// ANSI colour order to PC colour order (the inverse of the board's mapping).
constexpr uint8_t kPcColourOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Bounds a CSI sequence that never gets its final byte: once more than 64 bytes are pending, Feed
// drops them and reads the next byte as ordinary input.
constexpr size_t kLongestSequence = 64;

// The numbers of a CSI parameter list; missing ones are 0.
std::vector<int> Parameters(std::string_view list) {
  std::vector<int> numbers;
  int number = 0;
  bool any = false;
  for (char c : list) {
    if (c >= '0' && c <= '9') {
      // The cap keeps a long run of digits from overflowing int.
      number = std::min(number * 10 + (c - '0'), 9999);
      any = true;
    } else if (c == ';') {
      numbers.push_back(number);
      number = 0;
      any = true;
    }
  }
  // A semicolon makes the place after it count as well: "5;" gives 5 and 0, while an empty list
  // gives no numbers at all.
  if (any) numbers.push_back(number);
  return numbers;
}

// A zero counts as missing, so ESC[H and ESC[0;0H both lead to row 1, column 1.
int ParameterOr(const std::vector<int>& numbers, size_t index, int otherwise) {
  if (index >= numbers.size() || numbers[index] == 0) return otherwise;
  return numbers[index];
}

}  // namespace

VirtualTerminal::VirtualTerminal(int columns, int rows, bool utf8)
    : columns_(columns), rows_(rows), utf8_(utf8),
      cells_(static_cast<size_t>(columns) * static_cast<size_t>(rows)) {}

void VirtualTerminal::Feed(std::string_view bytes) {
  raw_.append(bytes.data(), bytes.size());
  for (char byte : bytes) {
    uint8_t c = static_cast<uint8_t>(byte);
    if (!pending_.empty()) {
      if (static_cast<uint8_t>(pending_[0]) == 0x1B) {
        pending_ += byte;
        // ESC [ ... final byte; ESC ( x and ESC ) x (character sets) are
        // three bytes long, any other ESC x two.
        bool csi = pending_.size() >= 2 && pending_[1] == '[';
        bool charset = pending_.size() >= 2 && (pending_[1] == '(' || pending_[1] == ')');
        if ((pending_.size() == 2 && !csi && !charset) || (charset && pending_.size() == 3)) {
          pending_.clear();
        } else if (csi && pending_.size() > 2 && c >= 0x40 && c <= 0x7E) {
          // The swap leaves pending_ empty, so the byte after this sequence is read afresh.
          std::string sequence;
          sequence.swap(pending_);
          HandleEscape(sequence);
        } else if (pending_.size() > kLongestSequence) {
          pending_.clear();
        }
        continue;
      }
      // A UTF-8 sequence in progress.
      if ((c & 0xC0) == 0x80) {
        pending_ += byte;
        uint8_t lead = static_cast<uint8_t>(pending_[0]);
        // The lead byte sets the length and the mask for its own bits. For E2 94 80 the length is
        // 3 and the mask 0x7F >> 3 = 0x0F, which leaves 2; six bits from each of the other bytes
        // then make U+2500.
        size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (pending_.size() < length) continue;
        uint32_t point = lead & (0x7F >> length);
        for (size_t i = 1; i < length; ++i) point = (point << 6) | (pending_[i] & 0x3F);
        pending_.clear();
        int character = board::Cp437FromUnicode(point);
        Put(character >= 0 ? static_cast<uint8_t>(character) : '?');
        continue;
      }
      pending_.clear();
      Put('?');  // a broken UTF-8 sequence; the byte is read afresh below
    }
    switch (c) {
      case 0x1B:
        pending_ = byte;
        break;
      case '\r':
        column_ = 1;
        break;
      case '\n':
        NewLine();
        break;
      case 0x08:
        // The cursor can stand one past the last column. It is first brought back onto the grid,
        // so on 80 columns a back-space from 81 goes to 79.
        column_ = std::max(1, std::min(column_, columns_) - 1);
        break;
      case 0x07:
        break;  // the bell
      default:
        if (utf8_ && c >= 0x80) {
          // No valid UTF-8 sequence starts outside 0xC2 to 0xF4, so a stray continuation byte
          // shows as '?' at once instead of waiting for more.
          if (c >= 0xC2 && c <= 0xF4)
            pending_ = byte;
          else
            Put('?');
        } else {
          Put(c);
        }
        break;
    }
  }
}

// The wrap is put off until the next character: filling the last column leaves column_ at columns_
// + 1, so a full bottom row does not scroll the screen by itself.
void VirtualTerminal::Put(uint8_t character) {
  if (column_ > columns_) {  // the last column was written: wrap now
    column_ = 1;
    NewLine();
  }
  Cell& cell = cells_[static_cast<size_t>((row_ - 1) * columns_ + (column_ - 1))];
  cell.character = character;
  cell.attribute = attribute_;
  ++column_;
}

// Leaves the column alone; a line feed without a carriage return goes straight down.
void VirtualTerminal::NewLine() {
  if (row_ < rows_)
    ++row_;
  else
    Scroll();
}

// Shifts the cells forward by one row's width, which loses the top row, and blanks the bottom row
// in the current attribute, so a background colour in force shows there.
void VirtualTerminal::Scroll() {
  std::move(cells_.begin() + columns_, cells_.end(), cells_.begin());
  std::fill(cells_.end() - columns_, cells_.end(), Cell{' ', attribute_});
}

void VirtualTerminal::HandleEscape(std::string_view sequence) {
  char final = sequence.back();
  // Cuts off ESC [ and the final byte: ESC[1;31m leaves "1;31". Feed passes sequences of at least
  // three bytes, so the length cannot drop below zero.
  std::vector<int> numbers = Parameters(sequence.substr(2, sequence.size() - 3));
  // A cursor waiting past the last column counts as standing on it for sideways moves and erasing.
  int column = std::min(column_, columns_);
  // Blanks in reading order, both ends included: the first row from fromColumn, the last up to
  // toColumn, the rows between them whole. The cursor does not move.
  auto clear = [this](int fromColumn, int fromRow, int toColumn, int toRow) {
    for (int row = fromRow; row <= toRow; ++row)
      for (int col = (row == fromRow ? fromColumn : 1); col <= (row == toRow ? toColumn : columns_); ++col)
        cells_[static_cast<size_t>((row - 1) * columns_ + (col - 1))] = Cell{' ', attribute_};
  };
  switch (final) {
    case 'm': {
      // ESC[m with no numbers is a reset, like ESC[0m.
      if (numbers.empty()) numbers.push_back(0);
      // The attribute is taken apart, changed number by number and joined again below: bits 0-2
      // foreground, 3 bright, 4-6 background, 7 blink. ESC[0;1;31;44m gives foreground 4, bright
      // and background 1, that is 0x1C.
      uint8_t foreground = attribute_ & 0x07;
      uint8_t background = (attribute_ >> 4) & 0x07;
      bool bright = attribute_ & 0x08;
      bool blink = attribute_ & 0x80;
      for (int n : numbers) {
        if (n == 0) {
          foreground = 7, background = 0, bright = false, blink = false;
        } else if (n == 1) {
          bright = true;
        } else if (n == 22) {
          bright = false;
        } else if (n == 5) {
          blink = true;
        } else if (n == 25) {
          blink = false;
        } else if (n == 7) {
          std::swap(foreground, background);
        } else if (n >= 30 && n <= 37) {
          foreground = kPcColourOfAnsi[n - 30];
        } else if (n == 39) {
          foreground = 7;
        } else if (n >= 40 && n <= 47) {
          background = kPcColourOfAnsi[n - 40];
        } else if (n == 49) {
          background = 0;
        } else if (n >= 90 && n <= 97) {
          foreground = kPcColourOfAnsi[n - 90];
          bright = true;
        } else if (n >= 100 && n <= 107) {
          background = kPcColourOfAnsi[n - 100];
          blink = true;  // the PC's bright background is its blink bit
        }
      }
      attribute_ = static_cast<uint8_t>(foreground | (bright ? 0x08 : 0) | (background << 4) |
                                        (blink ? 0x80 : 0));
      break;
    }
    case 'H':
    case 'f':
      // The row comes first, and both are held to the grid: ESC[99;99H on an 80 by 25 screen ends
      // in the bottom right corner.
      row_ = std::clamp(ParameterOr(numbers, 0, 1), 1, rows_);
      column_ = std::clamp(ParameterOr(numbers, 1, 1), 1, columns_);
      break;
    case 'A':
      row_ = std::max(1, row_ - ParameterOr(numbers, 0, 1));
      break;
    case 'B':
      row_ = std::min(rows_, row_ + ParameterOr(numbers, 0, 1));
      break;
    case 'C':
      column_ = std::min(columns_, column + ParameterOr(numbers, 0, 1));
      break;
    case 'D':
      column_ = std::max(1, column - ParameterOr(numbers, 0, 1));
      break;
    case 'K':
      clear(column, row_, columns_, row_);
      break;
    case 'J':
      if (!numbers.empty() && numbers[0] == 2)
        clear(1, 1, columns_, rows_);
      else
        clear(column, row_, columns_, rows_);
      break;
    default:
      break;  // a sequence the board never sends: no effect
  }
}

const Cell& VirtualTerminal::At(int column, int row) const {
  // Static, so the reference returned for a place off the grid stays valid.
  static const Cell outside{};
  if (column < 1 || column > columns_ || row < 1 || row > rows_) return outside;
  return cells_[static_cast<size_t>((row - 1) * columns_ + (column - 1))];
}

std::string VirtualTerminal::RowText(int row) const { return TextAt(1, row, columns_); }

std::string VirtualTerminal::TextAt(int column, int row, int length) const {
  std::string text;
  if (row < 1 || row > rows_) return text;
  // The length counts from the column asked for, even one left of the grid: TextAt(-1, row, 5)
  // returns columns 1 to 3.
  for (int col = std::max(column, 1); col < column + length && col <= columns_; ++col)
    text += static_cast<char>(At(col, row).character);
  return text;
}

uint8_t VirtualTerminal::AttributeAt(int column, int row) const { return At(column, row).attribute; }

int VirtualTerminal::CursorColumn() const { return std::min(column_, columns_); }
int VirtualTerminal::CursorRow() const { return row_; }
const std::string& VirtualTerminal::Raw() const { return raw_; }

std::string VirtualTerminal::Dump() const {
  std::string screen;
  for (int row = 1; row <= rows_; ++row) {
    std::string line = RowText(row);
    // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    screen += line;
    screen += '\n';
  }
  return screen;
}

}  // namespace harness
