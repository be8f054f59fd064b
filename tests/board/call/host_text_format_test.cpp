// HostPrintf's texts come out byte for byte as vsnprintf makes them, for the
// conversions the board formats itself and for those it hands on.
#include "board/call/host_text_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

using Formatter = int (*)(char*, size_t, const char*, va_list);

// Returns the whole buffer, not just the text. The 'Z' filling shows which bytes the formatter
// left alone, so a missing terminator or a write past it within the buffer makes the two results
// differ. Each call starts its own va_list, since a formatter uses it up.
std::string Format(Formatter formatter, size_t size, int& length, const char* format, ...) {
  std::string buffer(size, 'Z');
  va_list values;
  va_start(values, format);
  length = formatter(buffer.data(), buffer.size(), format, values);
  va_end(values);
  return buffer;
}

// The arguments are expanded twice, once for each formatter, so they must have no side effects.
#define EXPECT_AS_VSNPRINTF(size, ...)                                        \
  do {                                                                        \
    int ours = 0, theirs = 0;                                                 \
    std::string got = Format(board::FormatHostText, size, ours, __VA_ARGS__); \
    std::string want = Format(std::vsnprintf, size, theirs, __VA_ARGS__);     \
    EXPECT_EQ(ours, theirs) << #__VA_ARGS__ << " in " << (size);              \
    EXPECT_EQ(got, want) << #__VA_ARGS__ << " in " << (size);                 \
  } while (0)

// Size 256 holds these texts whole, 6 cuts the longer ones and 1 has room for the terminator only.
// The length returned is still that of the full text: the first case gives 8 at each size, though
// size 6 keeps just the four backspaces and "#".
TEST(HostTextFormat, GivesWhatVsnprintfGives) {
  for (size_t size : {size_t{256}, size_t{6}, size_t{1}}) {
    EXPECT_AS_VSNPRINTF(size, "\x08\x08\x08\x08#%3d", 7);
    EXPECT_AS_VSNPRINTF(size, "\x08\x08\x08\x08#%3d", 12345);
    // INT_MIN has no positive counterpart in an int, so a formatter that simply negates it would
    // overflow.
    EXPECT_AS_VSNPRINTF(size, "%d|%i|%d|%d", 0, -5, INT_MIN, INT_MAX);
    // Zeros go between the sign and the digits, "-0042", and "-" overrides "0", which gives "42
    // ".
    EXPECT_AS_VSNPRINTF(size, "[%5d][%-5d][%05d][%-05d]", -42, -42, -42, 42);
    EXPECT_AS_VSNPRINTF(size, "%u %lu %ld %ld", UINT_MAX, ULONG_MAX, LONG_MIN, 17L);
    EXPECT_AS_VSNPRINTF(size, "%02d-%02d-%02d", 5, 10, 93);
    EXPECT_AS_VSNPRINTF(size, "Msg to %-30s | Area %u%s", "Sam Sysop", 7u, " [PRIVATE]");
    EXPECT_AS_VSNPRINTF(size, "%-71s%5s ", "1 area selected", "[Enter]");
    EXPECT_AS_VSNPRINTF(size, "%3d %-67s%5s ", 12, "areas selected", "[Enter]");
    EXPECT_AS_VSNPRINTF(size, "[%s][%8s][%-8s]", static_cast<const char*>(nullptr), "ab", "cd");
    EXPECT_AS_VSNPRINTF(size, "[%c][%3c][%-3c]", 'x', 'y', 'z');
    // The zero byte counts as a character: the length is 3 and "b" follows it. Comparing whole
    // buffers sees past it, where a C string comparison would stop.
    EXPECT_AS_VSNPRINTF(size, "a%cb", 0);
    EXPECT_AS_VSNPRINTF(size, "100%% sure, %d%%", 99);
    EXPECT_AS_VSNPRINTF(size, "plain text only");
    EXPECT_AS_VSNPRINTF(size, "");
    // Handed on: precision, "*", other flags and letters.
    EXPECT_AS_VSNPRINTF(size, "%.3s|%*d|%+d|%x|%-50.*s|", "abcdef", 4, 9, 5, 255, 3, "long name");
    EXPECT_AS_VSNPRINTF(size, "%5%|%lld|%08s", 1LL, "s");
  }
  // Longer than any buffer on the stack.
  const std::string longText(3000, 'q');
  EXPECT_AS_VSNPRINTF(size_t{1024}, "%s!%d", longText.c_str(), 5);
  // Here the padding is long too: 500 spaces after the text, 3501 characters in all, which fit.
  EXPECT_AS_VSNPRINTF(size_t{4000}, "%-3500s|", longText.c_str());
}

}  // namespace
