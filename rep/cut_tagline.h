// Drops the reader's tear line and everything after it from a reply's text.
#pragma once

#include <string>
#include <string_view>

// The work file the text of the message being posted is handed to the host
// in, in the current directory.
inline constexpr const char* kMessageWorkFile = "msgtmp.";

// True for a tear line: it begins with "---" and its fourth character is
// not another "-" (so "--- " and "---" alone cut, "----------" and "--" do not).
bool IsTearLine(const char* line);

// The text up to its first tear line, read as a text file is read line by
// line: a line is at most 2047 characters (a longer one is read in pieces
// that count as lines of their own), "\r\n" counts as one character and
// ends a line, and every line end comes out as "\r\n" (a bare "\n" too).
// A text without a tear line comes out as it went in, but for those bare
// line ends. Done on the text in memory: no work file is written for it.
std::string CutTagline(std::string_view text);
