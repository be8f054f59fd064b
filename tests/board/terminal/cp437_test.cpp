// UTF-8 in, CP437 stored: the one conversion every name and text goes
// through on a board that runs in UTF-8, and its way back for the sysop.
#include "board/terminal/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Cp437, Utf8BecomesCp437AndWhatItCannotHoldBecomesAQuestionMark) {
  struct Case {
    const char* utf8;
    const char* cp437;
  } cases[] = {
      {"Jos\xc3\xa9 M\xc3\xbcller", "Jos\x82 M\x81ller"},
      {"plain ASCII, CR\r LF\n", "plain ASCII, CR\r LF\n"},
      {"\xe2\x94\x80\xe2\x95\x90 \xc2\xb0", "\xc4\xcd \xf8"},   // box lines, degree sign
      {"5 \xe2\x82\xac", "5 ?"},                                 // the euro sign
      {"\xe6\x97\xa5\xe6\x9c\xac", "??"},                        // two CJK characters
      {"\xf0\x9f\x98\x80!", "?!"},                               // an emoji, four bytes
      {"\xe2\x82" "A", "?A"},                                    // cut short, then ASCII
      {"\x80\xbf", "??"},                                        // stray continuation bytes
      {"\xc0\xaf", "?"},                                         // overlong "/"
      {"\xed\xa0\x80", "?"},                                     // a surrogate
      {"\xe0\x80\xaf", "?"},                                     // overlong, three bytes
      {"end \xc3", "end ?"},                                     // cut at the end
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(board::Utf8ToCp437(c.utf8), c.cp437) << c.utf8;
}

TEST(Cp437, EveryByteGoesToUtf8AndBack) {
  std::string all;
  for (int byte = 0x20; byte <= 0xFF; ++byte) all += static_cast<char>(byte);
  std::string utf8 = board::Cp437ToUtf8(all);
  EXPECT_GT(utf8.size(), all.size());
  EXPECT_EQ(board::Utf8ToCp437(utf8), all);
  EXPECT_EQ(board::Cp437ToUtf8("Jos\x82"), "Jos\xc3\xa9");
}

}  // namespace
