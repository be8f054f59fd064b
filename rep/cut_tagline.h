// Drops the reader's tear line and everything after it from the text of the
// message being built ("msgtmp." in the current directory).
#pragma once

// The work files of the message being built, in the current directory.
inline constexpr const char* kMessageWorkFile = "msgtmp.";
inline constexpr const char* kCutWorkFile = "msgtmp2.";

// True for a tear line: it begins with "---" and its fourth character is
// not another "-" (so "--- " and "---" alone cut, "----------" and "--" do not).
bool IsTearLine(const char* line);

// Copies "msgtmp." line by line into "msgtmp2." up to the first tear line,
// then renames the copy over "msgtmp." in one step, so the text is never
// lost half-way. A message without text stays without text. False when the
// copy could not be written whole or put in its place (a full disk, a
// read-only directory): the copy is deleted, and the message must not be
// posted, since its text is not what the caller meant to post.
bool CutTagline();
