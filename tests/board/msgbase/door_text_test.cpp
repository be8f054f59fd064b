// A stored text as the door is given it (MessageBase::MessageText): CR
// line ends become CR LF, an LF alone and a CR LF pair are one line end
// each, zero bytes are dropped, and a text longer than the door's room is
// cut there, never in the middle of a CR LF pair. Texts longer than sixteen
// bytes and than the reader's window take the paths of long runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/jam/jam_writer.h"
#include "board/msgbase/message_base.h"
#include "tests/harness/fixture_board.h"

namespace {

using namespace std::string_literals;

struct Case {
  std::string stored;
  int room;  // the size the door gives
  std::string given;
};

std::string Line(char c, size_t length) { return std::string(length, c); }

TEST(DoorText, StoredTextsAreGivenWithCrLfLineEndsAndNoZeros) {
  const std::string run40 = Line('a', 40);
  const std::string long20k = Line('b', 20000);
  const std::vector<Case> cases = {
      {"One\rTwo\r", 100, "One\r\nTwo\r\n"},
      {"Lf\nalone\n", 100, "Lf\r\nalone\r\n"},
      {"Pair\r\nkept\r\n", 100, "Pair\r\nkept\r\n"},
      {"Ze\0ro\0\0s\r"s, 100, "Zeros\r\n"},
      {run40 + "\r" + run40 + "\0"s + run40 + "\n" + run40, 1000,
       run40 + "\r\n" + run40 + run40 + "\r\n" + run40},
      {run40 + run40, 50, Line('a', 50)},                 // cut inside a long run
      {Line('c', 17) + "\r", 18, Line('c', 17)},          // no room for the whole line end
      {Line('c', 17) + "\r", 19, Line('c', 17) + "\r\n"},
      {Line('c', 16) + "\r\n" + "x", 18, Line('c', 16) + "\r\n"},
      {"", 100, ""},
      {long20k + "\r", 30000, long20k + "\r\n"},          // past the reader's window
  };
  harness::FixtureBoard board;
  board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"});
  const board::BoardConfig& config = board.Config();
  std::vector<board::jam::NewMessage> messages;
  for (const Case& each : cases) {
    board::jam::NewMessage message;
    message.subfields = {{board::jam::kSenderName, 0, "Sysop Name"},
                         {board::jam::kReceiverName, 0, "All"},
                         {board::jam::kSubject, 0, "Text"}};
    message.dateWritten = 1700000000u;
    message.attribute = board::jam::kAttrLocal | board::jam::kAttrTypeLocal;
    message.text = each.stored;
    messages.push_back(message);
  }
  uint32_t first = 0;
  ASSERT_TRUE(board::jam::AddMessages(board.Dir() + "msgbase/area1", messages, 1700000000u, first).ok());

  board::MessageBase base(config);
  MessageHeader header{};
  ASSERT_TRUE(base.ReadMessage(header, 1, 0));
  for (size_t i = 0; i < cases.size(); ++i) {
    if (i > 0) {
      ASSERT_TRUE(base.ReadNextMessage(header, 1)) << i;
    }
    std::vector<char> text(static_cast<size_t>(cases[i].room) + 1, '#');
    base.MessageText(header, text.data(), cases[i].room);
    EXPECT_EQ(std::string(text.data()), cases[i].given) << "case " << i;
  }
}

}  // namespace
