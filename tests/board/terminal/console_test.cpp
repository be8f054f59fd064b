// The console over a scripted caller: what the text codes and colours look
// like on the caller's screen, and how keys, lines and answers are read.
#include "board/terminal/console.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/harness/scripted_connection.h"
#include "tests/harness/test_clock.h"
#include "tests/harness/virtual_terminal.h"

namespace {

using board::Console;
using board::ConsoleOptions;
using harness::Script;

// The test's hang-up callback: leaves the console the way the board's long
// jump does, without returning.
struct LineDropped {};

struct Rig {
  harness::VirtualTerminal screen;
  harness::TestClock clock;
  harness::ScriptedConnection connection;
  Console console;
  int idleCalls = 0;

  explicit Rig(Script script, ConsoleOptions options = {})
      : screen(80, 25, options.utf8),
        connection(std::move(script), screen, clock),
        console(connection, options) {
    console.SetHangUp([] { throw LineDropped{}; });
    console.SetIdle([this] { ++idleCalls; });
  }
  std::string Row(int row) {
    std::string text = screen.RowText(row);
    return text.erase(text.find_last_not_of(' ') + 1);
  }
};

ConsoleOptions Plain() { return ConsoleOptions{.ansi = false}; }

// --- Output ---

TEST(ConsoleOutput, ColourCodesAndSetColorGiveTheirAttributeInCells) {
  Rig rig("");
  const uint8_t codes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x11, 0x13};
  std::string text;
  for (uint8_t code : codes) {
    text += static_cast<char>(code);
    text += 'x';
  }
  rig.console.Print(text);
  const uint8_t attributes[] = {0x1F, 0x04, 0x0E, 0x70, 0x13, 0x0D, 0x8C, 0x00, 0x61};
  for (uint8_t attribute : attributes) {
    rig.console.SetColor(attribute);
    rig.console.Print("y");
  }
  rig.console.Flush();

  ASSERT_EQ(rig.Row(1), "xxxxxxxxxyyyyyyyyy") << rig.screen.Dump();
  for (size_t i = 0; i < std::size(codes); ++i) {
    EXPECT_NE(board::ColourOfCode(codes[i]), 0) << int(codes[i]);
    EXPECT_EQ(rig.screen.AttributeAt(int(i) + 1, 1), board::ColourOfCode(codes[i])) << int(codes[i]);
  }
  for (size_t i = 0; i < std::size(attributes); ++i)
    EXPECT_EQ(rig.screen.AttributeAt(int(i) + 10, 1), attributes[i]) << int(attributes[i]);
}

TEST(ConsoleOutput, PcColoursBecomeAnsiColours) {
  // PC blue on PC red is ANSI blue (34) on ANSI red (41); bright white on blue
  // is the title bar's colour.
  Rig rig("");
  rig.console.SetColor(0x41);
  rig.console.SetColor(0x1F);
  rig.console.Flush();
  EXPECT_EQ(rig.screen.Raw(), "\x1b[0;34;41m\x1b[0;1;37;44m");
}

TEST(ConsoleOutput, BytesThatAreNoCodeNeverReachTheLine) {
  Rig rig("");
  // A screen clear, a title change and other bytes typed by some caller.
  const char text[] = "A\x1b[2J\x1b]0;owned\x1b\\B\x0e\x0f\x1a\x7f\x00\x10\x12\x14\x1f" "C";
  rig.console.Print(std::string_view(text, sizeof text - 1));
  rig.console.Flush();
  EXPECT_EQ(rig.screen.Raw(), "A[2J]0;owned\\BC");
}

TEST(ConsoleOutput, PlainCallersGetNoEscapeAndOnlyCrLfBs) {
  Rig rig("", Plain());
  std::string everyByte;
  for (int byte = 1; byte < 256; ++byte)
    if (byte != '\t') everyByte += static_cast<char>(byte);
  rig.console.Print(everyByte);
  rig.console.SetColor(0x1F);
  rig.console.GotoXY(10, 10);
  rig.console.ClearEol();
  rig.console.Print("\x0c" "done\n");
  rig.console.Flush();

  for (char byte : rig.screen.Raw()) {
    uint8_t c = static_cast<uint8_t>(byte);
    EXPECT_TRUE(c >= 0x20 || c == '\r' || c == '\n' || c == '\b') << "byte " << int(c);
    EXPECT_NE(c, 0x7F);
  }
  EXPECT_NE(rig.screen.Raw().find("\r\ndone\r\n"), std::string::npos);  // 0x0C is a new line
}

TEST(ConsoleOutput, NewLineReturnAndBackspaceMoveTheCursor) {
  Rig rig("");
  rig.console.Print("abc\ndef\rX\bY\x08Z");
  rig.console.Flush();
  EXPECT_EQ(rig.Row(1), "abc");
  EXPECT_EQ(rig.Row(2), "Zef");
  EXPECT_EQ(rig.screen.Raw().substr(0, 5), "abc\r\n");
}

TEST(ConsoleOutput, Cp437AsUtf8RoundTripsThroughTheTerminal) {
  ConsoleOptions options;
  options.utf8 = true;
  Rig rig("", options);
  std::string upper;
  for (int byte = 0x80; byte <= 0xFF; ++byte) upper += static_cast<char>(byte);
  rig.console.Print(upper.substr(0, 64) + "\n" + upper.substr(64) + "\n\xda\xc4\xbf ok");
  rig.console.Flush();

  EXPECT_EQ(rig.screen.RowText(1).substr(0, 64), upper.substr(0, 64));
  EXPECT_EQ(rig.screen.RowText(2).substr(0, 64), upper.substr(64));
  EXPECT_EQ(rig.Row(3), "\xda\xc4\xbf ok");
  EXPECT_NE(rig.screen.Raw().find("\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90 ok"), std::string::npos);
}

TEST(ConsoleOutput, CodePage437IsSentAsTheByteWithoutUtf8) {
  Rig rig("");
  rig.console.Print("\xc4\xfe");
  rig.console.Flush();
  EXPECT_EQ(rig.screen.Raw(), "\xc4\xfe");
}

TEST(ConsoleOutput, GotoXYAndClearEolPlaceTheText) {
  Rig rig("");
  rig.console.Print("0123456789");
  rig.console.GotoXY(4, 1);
  rig.console.ClearEol();
  rig.console.GotoXY(79, 24);
  rig.console.Print("Z");
  rig.console.GotoXY(10, 7);
  rig.console.Print("Y");
  rig.console.Flush();
  EXPECT_EQ(rig.Row(1), "012");
  EXPECT_EQ(rig.screen.At(79, 24).character, 'Z');
  EXPECT_EQ(rig.screen.At(10, 7).character, 'Y');
  EXPECT_EQ(rig.screen.CursorColumn(), 11);
  EXPECT_EQ(rig.screen.CursorRow(), 7);
}

TEST(ConsoleOutput, ClearScreenCodeBlanksAndHomes) {
  Rig rig("");
  rig.console.Print("old\nlines\n\x0cnew");
  rig.console.Flush();
  EXPECT_EQ(rig.Row(1), "new");
  EXPECT_EQ(rig.Row(2), "");
}

TEST(ConsoleOutput, TabShowsTheTextThenWaitsForEnterDroppingOtherKeys) {
  Rig rig("ab\rc");
  std::vector<std::string> shownAtFirstKey;
  rig.console.SetKeyHandler([&](uint16_t) {
    shownAtFirstKey.push_back(rig.Row(1));
    return false;
  });
  rig.console.Print("Press [Enter] to continue.\tafter");
  EXPECT_EQ(rig.connection.KeysLeft(), 1u);
  ASSERT_FALSE(shownAtFirstKey.empty());
  EXPECT_EQ(shownAtFirstKey[0], "Press [Enter] to continue.");
  EXPECT_EQ(rig.console.Hotkey("abc"), 'c');  // a and b went with the wait
  EXPECT_EQ(rig.Row(1), "Press [Enter] to continue.after");
}

// --- Keys ---

TEST(ConsoleKeys, CursorKeysArriveAsKeypadDigits) {
  struct Case {
    const char* keys;
    char digit;
  } cases[] = {
      {"\x1b[A", '8'},  {"\x1b[B", '2'},  {"\x1b[D", '4'},  {"\x1b[C", '6'},
      {"\x1b[5~", '9'}, {"\x1b[6~", '3'}, {"\x1b[H", '7'},  {"\x1b[1~", '7'},
      {"\x1b[7~", '7'}, {"\x1bOA", '8'},  {"\x1bOB", '2'},  {"\x1bOH", '7'},
  };
  for (const Case& c : cases) {
    Rig rig(c.keys);
    EXPECT_EQ(rig.console.Hotkey("8246937"), c.digit) << c.keys + 1;
    EXPECT_EQ(rig.connection.KeysLeft(), 0u) << c.keys + 1;
  }
}

TEST(ConsoleKeys, StrayEscapesAndUnknownSequencesAreDropped) {
  // An unknown sequence, ESC x, then a lone ESC that nothing follows in time.
  Rig rig(Script("\x1b[Z\x1bx\x1b").Pause(1).Keys("\x1b[A"));
  EXPECT_EQ(rig.console.Hotkey("8Zx["), '8');
}

TEST(ConsoleKeys, HotkeyMatchesExactlyAndEnterInAllItsForms) {
  Rig rig("rxR\r\nq\n");
  EXPECT_EQ(rig.console.Hotkey("R"), 'R');
  EXPECT_EQ(rig.console.Hotkey("\rq"), '\r');
  EXPECT_EQ(rig.console.Hotkey("\rq"), 'q');   // the LF after CR was the same Enter
  EXPECT_EQ(rig.console.Hotkey("\rq"), '\r');  // a lone LF is Enter
  EXPECT_EQ(rig.connection.KeysLeft(), 0u);
}

TEST(ConsoleKeys, AltJGoesToTheKeyHandlerNotToHotkey) {
  Rig rig("\x1bj" "x" "\x1bJ" "5");
  std::vector<uint16_t> offered;
  rig.console.SetKeyHandler([&](uint16_t key) {
    offered.push_back(key);
    return key == 0x2400 || key == 'x';
  });
  EXPECT_EQ(rig.console.Hotkey("x5"), '5');
  EXPECT_EQ(offered, (std::vector<uint16_t>{0x2400, 'x', 0x2400, '5'}));
}

TEST(ConsoleKeys, AltJThatNoHandlerTakesIsNoKey) {
  Rig rig("\x1bjk");
  EXPECT_EQ(rig.console.Hotkey(""), 'k');  // an empty set takes any key
}

TEST(ConsoleKeys, GetKeyPollsWithoutWaiting) {
  Rig rig(Script().Pause(3).Keys("a\x1b[B"));
  EXPECT_EQ(rig.console.GetKey(), 0);
  EXPECT_EQ(rig.idleCalls, 1);
  EXPECT_EQ(rig.console.GetKey(), 'a');
  EXPECT_EQ(rig.console.GetKey(), '2');
}

// Answers no key, and notes how long each poll was allowed to wait.
class SilentLine : public board::Connection {
 public:
  int ReadByte(int timeoutMs) override {
    timeouts.push_back(timeoutMs);
    return board::kNoByte;
  }
  bool Write(std::string_view) override { return true; }
  std::vector<int> timeouts;
};

TEST(ConsoleKeys, APollingLoopWaitsAMomentOnlyOnceItIsIdle) {
  SilentLine line;
  Console console(line, ConsoleOptions{});
  for (int poll = 0; poll < 25; ++poll) EXPECT_EQ(console.GetKey(), 0);
  console.Print("12:01");  // a clock repainted: the next polls answer at once again
  console.GetKey();
  ASSERT_EQ(line.timeouts.size(), 26u);
  for (size_t i = 0; i < 20; ++i) EXPECT_EQ(line.timeouts[i], 0) << i;
  for (size_t i = 20; i < 25; ++i) EXPECT_GT(line.timeouts[i], 0) << i;
  EXPECT_EQ(line.timeouts[25], 0);
}

TEST(ConsoleKeys, WaitingCallsIdleBetweenPolls) {
  Rig rig(Script().Pause(5).Pause(5).Keys("y"));
  std::time_t before = rig.clock.Now();
  EXPECT_EQ(rig.console.Hotkey("y"), 'y');
  EXPECT_EQ(rig.idleCalls, 2);
  EXPECT_EQ(rig.clock.Now() - before, 10);
}

// --- Lines and answers ---

TEST(ConsoleInput, LineEditorKeepsToModeAndLength) {
  struct Case {
    int mode;
    int maxLength;
    const char* keys;
    const char* line;
  } cases[] = {
      {3, 3, "12a3\r", "123"},
      {3, 3, "12345\r", "123"},
      {3, 5, "12\b3\x7f" "4\r", "14"},
      {3, 5, "\b\b7\r", "7"},
      {3, 5, "1\x1b[A2\r", "12"},           // a cursor key is no digit here
      {2, 12, "a b*?.TXT/\"\r", "ab.TXT"},
      {2, 20, "C:\\UP-LOAD_{1}~\r", "C:\\UP-LOAD_{1}~"},
      {0, 20, "Hi there!\x01\r", "Hi there!"},
      {0, 0, "abc\r", ""},
      {3, 3, "\r", ""},
  };
  for (const Case& c : cases) {
    Rig rig(c.keys);
    char buffer[32];
    std::memset(buffer, 'Z', sizeof buffer);
    rig.console.Input(buffer, c.maxLength, c.mode);
    rig.console.Flush();
    EXPECT_STREQ(buffer, c.line) << c.keys;
    EXPECT_EQ(buffer[c.maxLength + 1], 'Z') << "wrote past the buffer for " << c.keys;
    EXPECT_EQ(rig.Row(1), c.line) << c.keys;  // what was echoed, backspaces undone
    EXPECT_EQ(rig.screen.CursorRow(), 2) << c.keys;
  }
}

// A caller's transfer program may say goodbye after the board's program
// has ended (a ZMODEM header a round trip late): none of it is a key, and
// what the caller types is kept, a '*' of his own too.
TEST(ConsoleInput, ATransferProgramsLateFramesAreNoKeys) {
  const std::string fin = "**\x18" "B0800000000022d\r\x8a";  // ZFIN
  const std::string rinit = "**\x18" "B0100000023be50\r\x8a\x11";  // ZRINIT, with its XON
  struct Case {
    const char* what;
    Script keys;
    const char* line;
  } cases[] = {
      {"the receiver's end", Script((fin + "ab\r").c_str()), "ab"},
      {"twice, with a plain line feed", Script((fin + "**\x18" "B0800000000022d\r\n" + "ab\r").c_str()), "ab"},
      {"a header with its XON", Script((rinit + "ab\r").c_str()), "ab"},
      {"the sender's end and over and out", Script((fin + "OO" + "ab\r").c_str()), "ab"},
      {"one O after a header is typed", Script((fin + "Ok\r").c_str()), "Ok"},
      {"a cancel", Script(std::string(8, '\x18').append(8, '\b').c_str()).Pause(1).Keys("ab\r"), "ab"},
      {"a binary header", Script("*\x18" "C\x04\x00\x00\x00\x00\x01\x02\x03\x04").Pause(1).Keys("ab\r"),
       "ab"},
      {"stars typed", Script("**a*b\r"), "**a*b"},
      {"a star, then a pause", Script("*").Pause(1).Keys("a\r"), "*a"},
      {"an over and out with no header", Script("OOk\r"), "OOk"},
  };
  for (const Case& c : cases) {
    Rig rig(c.keys);
    char buffer[32] = {};
    rig.console.Input(buffer, 20, 0);
    EXPECT_STREQ(buffer, c.line) << c.what;
    EXPECT_EQ(rig.connection.KeysLeft(), 0u) << c.what;
  }
}

TEST(ConsoleInput, Utf8TypedIsTakenAsCp437WithAQuestionMarkForTheRest) {
  struct Case {
    const char* keys;
    const char* line;
  } cases[] = {
      {"Jos\xc3\xa9 M\xc3\xbcller\r", "Jos\x82 M\x81ller"},
      {"5\xe2\x82\xac\r", "5?"},          // the euro sign has no CP437 form
      {"a\xe2\x82" "b\r", "ab"},          // a broken sequence is no key
  };
  for (const Case& c : cases) {
    Rig rig(c.keys, ConsoleOptions{.utf8 = true});
    char buffer[32] = {};
    rig.console.Input(buffer, 30, 0);
    EXPECT_STREQ(buffer, c.line) << c.keys;
  }
}

TEST(ConsoleInput, AskTakesYesNoOrEnterForTheDefault) {
  struct Case {
    const char* keys;
    int defaultYes;
    int answer;
  } cases[] = {
      {"\r", 1, 1}, {"\r", 0, 0}, {"n", 1, 0}, {"Y", 0, 1}, {"xq y", 0, 1}, {"N", 1, 0},
  };
  for (const Case& c : cases) {
    Rig rig(c.keys);
    EXPECT_EQ(rig.console.Ask(c.defaultYes), c.answer) << c.keys;
    rig.console.Flush();
    EXPECT_EQ(rig.Row(1), c.answer ? "Yes" : "No") << c.keys;
    EXPECT_EQ(rig.connection.KeysLeft(), 0u) << c.keys;
  }
}

TEST(ConsoleInput, MorePromptStopsAListing) {
  ConsoleOptions options;
  options.screenLines = 5;  // four lines a page
  Rig rig(" n", options);
  rig.console.MoreReset();
  int shown = 0;
  for (int line = 0; line < 50; ++line) {
    rig.console.Print("Line " + std::to_string(line) + "\n");
    ++shown;
    if (!rig.console.MoreCheck()) break;
  }
  rig.console.Flush();
  EXPECT_EQ(shown, 8);
  EXPECT_NE(rig.screen.Raw().find("More [Y/n]? "), std::string::npos);
  EXPECT_EQ(rig.screen.Dump().find("More"), std::string::npos) << rig.screen.Dump();
  EXPECT_EQ(rig.Row(8), "Line 7");
}

TEST(ConsoleInput, MoreResetStartsTheCountAfresh) {
  ConsoleOptions options;
  options.screenLines = 5;
  Rig rig("", options);
  rig.console.Print("1\n2\n3\n");
  rig.console.MoreReset();
  rig.console.Print("1\n2\n3\n");
  EXPECT_TRUE(rig.console.MoreCheck());  // three lines since the reset: no prompt, no key read
}

// --- Hang-up ---

TEST(ConsoleHangUp, ScriptRunningOutCallsTheHangUpAndStaysSafe) {
  Rig rig("12");
  char buffer[8];
  EXPECT_THROW(rig.console.Input(buffer, 5, 3), LineDropped);
  EXPECT_STREQ(buffer, "12");  // the line so far, zero-ended
  EXPECT_TRUE(rig.connection.HungUp());

  // Output after the line is gone goes nowhere and does not hang up twice;
  // any wait for a key hangs up again at once instead of waiting.
  std::string before = rig.screen.Raw();
  rig.console.Print("lost\n");
  EXPECT_NO_THROW(rig.console.Flush());
  EXPECT_EQ(rig.screen.Raw(), before);
  EXPECT_THROW(rig.console.Hotkey("x"), LineDropped);
  EXPECT_THROW(rig.console.Print("\t"), LineDropped);
  EXPECT_THROW(rig.console.GetKey(), LineDropped);
}

class BrokenLine : public board::Connection {
 public:
  int ReadByte(int) override { return 'y'; }
  bool Write(std::string_view) override {
    ++writes;
    return false;
  }
  int writes = 0;
};

TEST(ConsoleHangUp, FailedWriteCallsTheHangUpOnceAndNothingWaits) {
  BrokenLine line;
  Console console(line, ConsoleOptions{});
  int hangUps = 0;
  console.SetHangUp([&] { ++hangUps; });  // one that returns, against the rules
  console.Print("text");
  console.Flush();
  EXPECT_EQ(hangUps, 1);
  console.Print("more");
  console.Flush();
  EXPECT_EQ(hangUps, 1);
  EXPECT_EQ(line.writes, 1);

  // Had the callback returned, no wait may go on for ever.
  EXPECT_EQ(console.Hotkey("x"), 0);
  char buffer[4] = "abc";
  console.Input(buffer, 3, 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(console.Ask(1), 1);
  EXPECT_EQ(console.GetKey(), 0);
}

}  // namespace
