/*
 * Turns the fields that a message's header block holds differently into prefixed lines ahead of
 * its text, and parses such lines back out of a reply. Both directions take their prefixes from
 * one table, so what is written can be read again. Writing compares each stored field with the
 * header's; reading collects values until a blank line and hands them over only if the whole run
 * is well formed.
 */
#include "qwk/long_fields.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <utility>

namespace qwk {
namespace {

constexpr char kEnd = static_cast<char>(kLineEnd);

struct FieldLine {
  const char* prefix;
  std::string LongFields::*field;
  size_t longest;
};

constexpr FieldLine kFieldLines[] = {
    {"Subject: ", &LongFields::subject, kLongSubjectLength},
    {"To: ", &LongFields::to, kLongNameLength},
    {"From: ", &LongFields::from, kLongNameLength},
};

// A zero-ended field of a record, read no further than its size.
template <size_t N>
std::string_view Field(const char (&field)[N], size_t longest = N) {
  return std::string_view(field, strnlen(field, longest < N ? longest : N));
}

// A field's line, when the header does not hold the field as stored; a pi
// of the field goes as its stand-in, so that only the line's end ends it.
void AddLine(std::string& lines, const char* prefix, std::string_view stored,
             std::string_view inHeader) {
  // Compared byte for byte, so a difference in case alone also gives a line.
  if (stored == inHeader) return;
  lines += prefix;
  size_t start = lines.size();
  lines += stored;
  // Starts at this value, since earlier lines in the string already hold real line ends that must
  // stay.
  std::replace(lines.begin() + static_cast<std::ptrdiff_t>(start), lines.end(), kEnd,
               kLineEndStandIn);
  lines += kEnd;
}

}  // namespace

std::string LongFieldLines(const MessageHeader& message, std::string_view subject,
                           const QwkHeader& block) {
  // In the order of kFieldLines.
  const std::string_view stored[] = {subject.substr(0, kLongSubjectLength),
                                     Field(message.to, kLongNameLength),
                                     Field(message.from, kLongNameLength)};
  const std::string_view inHeader[] = {Field(block.subject), Field(block.to), Field(block.from)};
  std::string lines;
  for (size_t i = 0; i < std::size(kFieldLines); ++i)
    AddLine(lines, kFieldLines[i].prefix, stored[i], inHeader[i]);
  // The blank line is added only after field lines; alone it would become part of the message's
  // text.
  if (!lines.empty()) lines += kEnd;
  return lines;
}

size_t TakeLongFields(std::string_view text, LongFields& fields) {
  LongFields taken;
  size_t at = 0;
  bool any = false;
  for (;;) {
    size_t end = text.find(kEnd, at);
    // A run that breaks off before its blank line is not taken, even after good field lines.
    if (end == std::string_view::npos) return 0;
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty()) break;
    const FieldLine* known = nullptr;
    for (const FieldLine& field : kFieldLines)
      if (line.substr(0, std::strlen(field.prefix)) == field.prefix) known = &field;
    if (!known) return 0;
    std::string_view value = line.substr(std::strlen(known->prefix));
    size_t last = value.find_last_not_of(' ');
    value = last == std::string_view::npos ? std::string_view() : value.substr(0, last + 1);
    // A repeated prefix overwrites the earlier value. Blanks were trimmed before this cut, so a
    // cut value can still end in one.
    taken.*(known->field) = std::string(value.substr(0, known->longest));
    any = true;
  }
  // A text that merely opens with a blank line keeps it.
  if (!any) return 0;
  fields = std::move(taken);
  // The offset just past the blank line: "To: Ann", its line end and the blank line give 7 + 1 + 1
  // = 9.
  return at;
}

}  // namespace qwk
