// The test terminal itself: a wrong cell here would make every screen test
// lie, so its parsing is pinned down on its own.
#include "tests/harness/virtual_terminal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using harness::VirtualTerminal;

// RowText gives a row at full width, so the blanks on its right are cut before a test compares. A
// blank row works too: find_last_not_of returns npos, npos + 1 wraps to 0, and erase(0) leaves an
// empty string.
std::string Trimmed(const VirtualTerminal& screen, int row) {
  std::string text = screen.RowText(row);
  return text.erase(text.find_last_not_of(' ') + 1);
}

// The attribute byte holds the foreground in its low four bits, with 8 for bright, and the
// background in the high four, with 0x80 for blink or a bright background. ANSI and the PC number
// red and blue the other way round: 1;37;44 is white 7 plus bright 8 on ANSI blue 4, which is PC
// blue 1, so 0x1F. The unknown code 99 is skipped and the 31 after it still counts.
TEST(VirtualTerminal, ColourSequencesGiveAttributes) {
  struct Case {
    const char* sequence;
    uint8_t attribute;
  } cases[] = {
      {"\x1b[0m", 0x07},          {"\x1b[m", 0x07},           {"\x1b[1;37;44m", 0x1F},
      {"\x1b[0;31;40m", 0x04},    {"\x1b[34m", 0x01},         {"\x1b[33;1m", 0x0E},
      {"\x1b[1;33m\x1b[22m", 0x06}, {"\x1b[92m", 0x0A},       {"\x1b[32;45m\x1b[39m", 0x57},
      {"\x1b[41m\x1b[49m", 0x07}, {"\x1b[5;36m", 0x83},       {"\x1b[104m", 0x97},
      {"\x1b[7m", 0x70},          {"\x1b[1;31m\x1b[0m", 0x07}, {"\x1b[99;31m", 0x04},
  };
  for (const Case& c : cases) {
    VirtualTerminal screen;
    screen.Feed(std::string(c.sequence) + "x");
    // The + 1 skips the ESC byte, so a failure message cannot colour the terminal the tests run
    // in.
    EXPECT_EQ(screen.AttributeAt(1, 1), c.attribute) << c.sequence + 1;
    EXPECT_EQ(screen.At(1, 1).character, 'x') << c.sequence + 1;
    EXPECT_EQ(screen.CursorColumn(), 2) << c.sequence + 1;
  }
}

// A missing number counts as 1, so ESC[;7H goes to column 7 of row 1, and a target off the screen
// stops at the edge. A line feed keeps the column: "ab", line feed, "cd" ends in column 5 of row
// 2.
TEST(VirtualTerminal, CursorMovesAndStaysOnTheScreen) {
  struct Case {
    const char* bytes;
    int column;
    int row;
  } cases[] = {
      {"\x1b[5;10H", 10, 5}, {"\x1b[5;10f", 10, 5}, {"\x1b[H", 1, 1},       {"\x1b[;7H", 7, 1},
      {"\x1b[99;99H", 80, 25}, {"\x1b[3B\x1b[4C", 5, 4}, {"\x1b[10;10H\x1b[2A\x1b[3D", 7, 8},
      {"\x1b[A\x1b[D", 1, 1}, {"\x1b[B", 1, 2},     {"abc\b\b", 2, 1},      {"\b\b", 1, 1},
      {"abc\r", 1, 1},        {"ab\ncd", 5, 2},     {"\x07x", 2, 1},
  };
  for (const Case& c : cases) {
    VirtualTerminal screen;
    screen.Feed(c.bytes);
    EXPECT_EQ(screen.CursorColumn(), c.column) << screen.Raw();
    EXPECT_EQ(screen.CursorRow(), c.row) << screen.Raw();
  }
}

TEST(VirtualTerminal, WrapsAtTheLastColumnAndScrollsAtTheBottom) {
  VirtualTerminal screen(80, 25);
  screen.Feed(std::string(80, 'a'));
  EXPECT_EQ(screen.CursorRow(), 1);  // a full row alone does not move down yet
  screen.Feed("b");
  EXPECT_EQ(screen.At(1, 2).character, 'b');

  // The line feed on row 25 scrolls everything up one row: "bottom" moves to row 24, "next" lands
  // on row 25, and the "b" from row 2 becomes row 1.
  screen.Feed("\x1b[1;1Htop\x1b[25;1Hbottom\r\nnext");
  EXPECT_EQ(Trimmed(screen, 24), "bottom");
  EXPECT_EQ(Trimmed(screen, 25), "next");
  EXPECT_EQ(Trimmed(screen, 1), "b");  // "top" scrolled off, the wrapped row moved up
}

TEST(VirtualTerminal, ClearsFillWithBlanks) {
  VirtualTerminal screen;
  screen.Feed("line one\r\nline two\r\nline three");
  screen.Feed("\x1b[1;5H\x1b[K");
  EXPECT_EQ(Trimmed(screen, 1), "line");
  // Column 6 is the "t" of "two": the erase starts at the cursor's own cell and runs on through
  // the rows below.
  screen.Feed("\x1b[2;6H\x1b[J");
  EXPECT_EQ(Trimmed(screen, 2), "line");
  EXPECT_EQ(Trimmed(screen, 3), "");
  screen.Feed("\x1b[2J");
  EXPECT_EQ(screen.Dump(), std::string(25, '\n'));
  EXPECT_EQ(screen.CursorRow(), 2);  // ESC[2J does not move the cursor
}

TEST(VirtualTerminal, Utf8ComesBackAsCp437) {
  VirtualTerminal screen(80, 25, true);
  // Each character takes one cell however many bytes it had: five cells up to the first bar, then
  // six more, which leaves the cursor in column 12. The broken sequence before the x costs one
  // question mark and does not swallow the x.
  screen.Feed("\xe2\x94\x8c\xe2\x94\x80\xc3\xa9\xe2\x96\xa0|\xf0\x9f\x98\x80|\xff|\xc3x");
  EXPECT_EQ(screen.TextAt(1, 1, 5), "\xda\xc4\x82\xfe|");
  EXPECT_EQ(screen.TextAt(6, 1, 6), "?|?|?x");  // no CP437 form, a stray byte, a cut sequence
  EXPECT_EQ(screen.CursorColumn(), 12);
}

TEST(VirtualTerminal, UnknownSequencesAndStrayBytesAreKeptApart) {
  VirtualTerminal screen;
  // The three sequences leave no cell behind, so A is in column 1. Raw still holds every byte fed,
  // in order.
  screen.Feed("\x1b[?25l\x1b(B\x1b[12;3rA\x11");
  EXPECT_EQ(screen.TextAt(1, 1, 2), "A\x11");  // a control byte the board sent shows up as a cell
  EXPECT_EQ(screen.Raw(), "\x1b[?25l\x1b(B\x1b[12;3rA\x11");
}

TEST(VirtualTerminal, SequencesMaySplitAcrossFeeds) {
  VirtualTerminal screen(80, 25, true);
  // The first cuts fall inside an escape sequence, the last inside a three-byte character, so the
  // parser must keep both states between feeds. ESC[3;4H names the row first, while At takes the
  // column first.
  screen.Feed("\x1b[");
  screen.Feed("3;4");
  screen.Feed("H\xe2\x94");
  screen.Feed("\x80");
  EXPECT_EQ(screen.At(4, 3).character, 0xC4);
}

TEST(VirtualTerminal, OutsideCellsAreBlankAndTextIsClipped) {
  VirtualTerminal screen;
  screen.Feed("\x1b[1;78Hxyz");
  // Ten cells are asked for from column 78, but only three are left in the row.
  EXPECT_EQ(screen.TextAt(78, 1, 10), "xyz");
  EXPECT_EQ(screen.At(0, 1).character, ' ');
  EXPECT_EQ(screen.At(81, 1).character, ' ');
  EXPECT_EQ(screen.RowText(26), "");
  EXPECT_EQ(screen.RowText(1).size(), 80u);
}

}  // namespace
