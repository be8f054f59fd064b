// The lines at the top of a message's text that carry the fields a QWK
// header cannot hold, as QWKE readers read and write them: "Subject: ",
// "To: " and "From: " with the whole field, each ended by the line-end
// byte, and a blank line after the last.
//
// A packet puts such a line in for every field that its header field holds
// otherwise than stored (cut, or with the subject upper-cased); a reply's
// lines are taken as its fields and are not part of its text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/records.h"
#include "qwk/qwk_format.h"

namespace qwk {

// The longest fields the lines carry: what readers take and network mail
// keeps (a subject of 71 characters, a name of 35).
inline constexpr size_t kLongSubjectLength = 71;
inline constexpr size_t kLongNameLength = 35;
// Room for the three lines and the blank line, at their longest.
inline constexpr int kLongFieldLinesRoom = 192;

// The lines for a message whose header block is filled, given its whole
// subject: empty when every header field holds its field as stored. A
// line-end byte (a pi) of a field goes into its line as kLineEndStandIn.
std::string LongFieldLines(const MessageHeader& message, std::string_view subject,
                           const QwkHeader& block);

// The fields a reply's lines gave; a field without a line stays empty.
struct LongFields {
  std::string subject;  // at most kLongSubjectLength
  std::string to;       // at most kLongNameLength
  std::string from;     // at most kLongNameLength
};

// Takes the lines at the start of a reply's text bytes (line ends as the
// line-end byte): one or more field lines and the blank line after them.
// Returns how many bytes they take (0, fields untouched, when the text
// does not begin so); the values are cut to the longest fields.
size_t TakeLongFields(std::string_view text, LongFields& fields);

}  // namespace qwk
