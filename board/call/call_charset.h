// Which character set a call's terminal gets: CP437 as it stands (BBS
// terminals, and a BBS that runs the board as a door and translates its
// output itself) or CP437 sent as UTF-8 (a modern terminal, ssh). Each
// call has its own, so callers of both kinds share one board.
#pragma once

#include <string>
#include <string_view>

namespace board {

enum class Charset {
  kCp437,
  kUtf8,
  kAuto,  // from the terminal's name (telnet's terminal type, or TERM) and the locale
};

// "utf8", "cp437" or "auto", without regard to case; false for another word.
bool ParseCharset(std::string_view word, Charset& charset);

// What auto looks at.
struct TerminalHints {
  std::string telnetType;  // the terminal type a telnet client named; empty: none
  std::string term;        // TERM of the board's environment (ssh, a local terminal)
  std::string locale;      // LC_ALL, else LC_CTYPE, else LANG
};

// The hints of this process's environment, and the telnet type given.
TerminalHints HintsFromEnvironment(const std::string& telnetType);

// True when the call's terminal gets UTF-8. auto: a BBS terminal's name
// (syncterm, ansi-bbs, ...) means CP437; an xterm-like name means UTF-8
// when a telnet client sent it (its terminal's locale is not told) or when
// the locale is UTF-8; anything else leaves the default.
bool CallerGetsUtf8(Charset charset, const TerminalHints& hints, bool byDefault);

}  // namespace board
