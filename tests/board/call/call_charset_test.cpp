// Which character set a call's terminal gets, from what was asked, the
// terminal's name and the locale.
#include "board/call/call_charset.h"

#include <gtest/gtest.h>

namespace {

using board::CallerGetsUtf8;
using board::Charset;
using board::TerminalHints;

// Where a terminal's name must win, byDefault is set against the expected answer: the BBS
// terminals have true and expect false. The rows with an unknown name or no locale expect
// byDefault back, so an answer that ignores it would show.
TEST(CallCharset, AutoReadsTheTerminalsNameAndLocale) {
  struct Case {
    const char* what;
    TerminalHints hints;
    bool byDefault;
    bool utf8;
  } cases[] = {
      {"SyncTERM by telnet", {.telnetType = "SYNCTERM"}, true, false},
      {"a BBS terminal by telnet", {.telnetType = "ANSI-BBS"}, true, false},
      {"xterm by telnet", {.telnetType = "XTERM-256COLOR"}, false, true},
      {"an unknown name by telnet keeps the default", {.telnetType = "VT100"}, true, true},
      {"the telnet name rules over the board's environment",
       {.telnetType = "syncterm", .term = "xterm", .locale = "C.UTF-8"}, true, false},
      {"ssh from a UTF-8 desktop", {.term = "xterm-256color", .locale = "en_US.UTF-8"}, false, true},
      {"ssh from a desktop with no UTF-8 locale", {.term = "xterm", .locale = "C"}, false, false},
      {"ssh from a desktop, locale not sent", {.term = "xterm"}, true, true},
      {"ssh from a BBS terminal", {.term = "syncterm", .locale = "en_US.utf8"}, true, false},
      {"nothing known", {}, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CallerGetsUtf8(Charset::kAuto, c.hints, c.byDefault), c.utf8) << c.what;
}

// The hints and the default both point away from the character set asked for, in each direction,
// so neither can be what decides.
TEST(CallCharset, AnAskedCharacterSetIsTakenAsItIs) {
  TerminalHints bbs{.telnetType = "syncterm"};
  EXPECT_TRUE(CallerGetsUtf8(Charset::kUtf8, bbs, false));
  EXPECT_FALSE(CallerGetsUtf8(Charset::kCp437, TerminalHints{.term = "xterm", .locale = "C.UTF-8"}, true));
  Charset parsed;
  // The result tells whether the word is known; the character set itself goes to the second
  // argument. Capitals and the hyphen in "UTF-8" are accepted.
  for (const char* word : {"utf8", "UTF-8", "cp437", "Auto"}) EXPECT_TRUE(board::ParseCharset(word, parsed)) << word;
  EXPECT_FALSE(board::ParseCharset("latin1", parsed));
}

}  // namespace
