// Control bytes in texts that callers and other programs typed (names,
// addressees, subjects): one rule, for the door and the board alike, of
// which bytes they are and how much of a text each one leads.
//
// A control byte is one below 0x20, or 0x7F. An ESC leads a sequence that a
// terminal takes as a whole (a colour, a cursor move, a window title), so
// where a text is made harmless the whole sequence goes and nothing of it,
// such as "[31m", is left behind to look like text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr bool IsControlByte(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// How many bytes the control sequence that starts at text[at] takes;
// text[at] is a control byte.
// - CSI: ESC [, any parameter and intermediate bytes (0x20..0x3F), and a
//   final byte (0x40..0x7E).
// - A control string: ESC ] (a window title, a colour table), ESC P,
//   ESC X, ESC ^ or ESC _, up to and with BEL or ESC \. An ESC without the
//   "\" ends the string before it and leads a sequence of its own.
// - Any other escape: ESC, intermediate bytes (0x20..0x2F), one final byte
//   (0x30..0x7E).
// - Any other control byte: itself.
// A byte that no sequence may hold (a control byte, a byte above 0x7E)
// ends a sequence before it; a sequence the text ends in runs to its end.
inline size_t ControlSequenceLength(std::string_view text, size_t at) {
  constexpr char kEsc = 0x1B;
  constexpr char kBel = 0x07;
  auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
  if (text[at] != kEsc || at + 1 >= text.size()) return 1;
  size_t i = at + 1;
  const char kind = text[i];
  if (kind == '[') {
    for (++i; i < text.size() && byte(i) >= 0x20 && byte(i) <= 0x3F; ++i) {
    }
    if (i < text.size() && byte(i) >= 0x40 && byte(i) <= 0x7E) ++i;
    return i - at;
  }
  if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
    for (++i; i < text.size(); ++i) {
      if (text[i] == kBel) return i + 1 - at;
      if (text[i] == kEsc) return (i + 1 < text.size() && text[i + 1] == '\\' ? i + 2 : i) - at;
    }
    return i - at;
  }
  for (; i < text.size() && byte(i) >= 0x20 && byte(i) <= 0x2F; ++i) {
  }
  if (i < text.size() && byte(i) >= 0x30 && byte(i) <= 0x7E) ++i;
  return i - at;
}

// The text with each control byte, and each ESC-led sequence as a whole,
// replaced by one mark. Tabs stay when keepTabs is set.
inline std::string ReplaceControlBytes(std::string_view text, char mark, bool keepTabs = false) {
  std::string replaced;
  replaced.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if (!IsControlByte(byte) || (keepTabs && byte == '\t')) {
      replaced += text[at++];
      continue;
    }
    replaced += mark;
    at += ControlSequenceLength(text, at);
  }
  return replaced;
}
