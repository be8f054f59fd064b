/*
 * Picks CP437 or UTF-8 for a terminal by matching its lower-cased name against lists of known
 * prefixes. A charset set outright wins; under auto, a telnet name is judged alone, and without
 * one TERM is judged together with the locale. A name in neither list falls to the default passed
 * in.
 */
#include "board/call/call_charset.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace board {

namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  // tolower is undefined for negative values, so each byte goes in as unsigned char.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

bool StartsWithAny(const std::string& name, std::initializer_list<std::string_view> starts) {
  // rfind from position 0 can match only at the start: "ansi" takes "ansi-bbs" but not "xansi".
  return std::any_of(starts.begin(), starts.end(),
                     [&](std::string_view start) { return name.rfind(start, 0) == 0; });
}

// Terminals of BBS callers, which show CP437 as it stands.
bool IsBbsTerminal(const std::string& name) {
  return StartsWithAny(name, {"syncterm", "ansi", "pcansi", "netrunner", "qodem", "cterm",
                              "magiterm", "icy", "mtelnet", "bbs", "scoansi", "cp437"});
}

// Terminals of today's desktops and consoles, which take UTF-8.
bool IsXtermLike(const std::string& name) {
  return StartsWithAny(name, {"xterm", "screen", "tmux", "rxvt", "putty", "konsole", "gnome",
                              "alacritty", "kitty", "foot", "wezterm", "st-", "vte", "linux",
                              "iterm"});
}

bool IsUtf8Locale(const std::string& locale) {
  std::string lower = Lower(locale);
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  // A std::string must not be built from null, so an unset variable reads as empty.
  return value ? value : "";
}

}  // namespace

// On false, charset keeps the value it had.
bool ParseCharset(std::string_view word, Charset& charset) {
  std::string lower = Lower(word);
  if (lower == "utf8" || lower == "utf-8") charset = Charset::kUtf8;
  else if (lower == "cp437") charset = Charset::kCp437;
  else if (lower == "auto") charset = Charset::kAuto;
  else return false;
  return true;
}

TerminalHints HintsFromEnvironment(const std::string& telnetType) {
  TerminalHints hints;
  hints.telnetType = telnetType;
  hints.term = Environment("TERM");
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    hints.locale = Environment(name);
    // An empty variable counts as unset; LC_CTYPE "C" stops the search before a UTF-8 LANG.
    if (!hints.locale.empty()) break;
  }
  return hints;
}

bool CallerGetsUtf8(Charset charset, const TerminalHints& hints, bool byDefault) {
  if (charset != Charset::kAuto) return charset == Charset::kUtf8;
  if (!hints.telnetType.empty()) {
    std::string name = Lower(hints.telnetType);
    if (IsBbsTerminal(name)) return false;
    if (IsXtermLike(name)) return true;
    return byDefault;
  }
  std::string term = Lower(hints.term);
  if (IsBbsTerminal(term)) return false;
  // "xterm" with locale "C" gets byDefault, which may still be UTF-8.
  if (IsXtermLike(term) && IsUtf8Locale(hints.locale)) return true;
  return byDefault;
}

}  // namespace board
