// How a posted reply ends: with the reader's own last line, no empty line
// more, and in a network area on a FidoNet board with the origin line
// right below the tear line, with the QWKE key and without.
#include <gtest/gtest.h>

#include <string>

#include "board/jam/jam_reader.h"
#include "host/door_file.h"
#include "rep/post_replies.h"
#include "tests/harness/door_session.h"
#include "tests/rep/reply_packet.h"

namespace {

using harness::DoorSession;
using harness::FixtureBoard;
using reptest::Lines;
using reptest::ReplyFile;

// Returns the text with a carriage return for each line end. Failures are reported without
// stopping the test, so the comparison that follows may fail as well.
std::string StoredText(FixtureBoard& board, int area, uint32_t number) {
  board::jam::Reader reader;
  EXPECT_TRUE(reader.Open(board.Dir() + "msgbase/area" + std::to_string(area)).ok());
  std::string text;
  EXPECT_TRUE(reader.ReadText(board.StoredMessage(area, number).fixed, text).ok());
  return text;
}

// Blanks that pad the last block must vanish in each case, while the reader's own empty lines go
// only where an origin line follows.
TEST(ReplyEnd, TheOriginLineStandsRightBelowTheTearLineAndNoEmptyLineIsAdded) {
  const std::string origin = " * Origin: Fixture Board (2:280/464)\r";
  struct Case {
    const char* name;
    int area;  // 1 local, 2 network
    std::string text;
    std::string stored;
  };
  // In a network area "Hello" with two empty lines and one of blanks loses all three, then gets
  // the tear line and the origin. A tear line from the reader is kept and no second one added. In
  // the local area "Hello" with two empty lines stays as three line ends.
  const Case cases[] = {
      {"the reader's tear line and empty lines", 2,
       Lines({"Hello", "--- MultiMail/Linux v0.52", "", ""}),
       "Hello\r--- MultiMail/Linux v0.52\r" + origin},
      {"empty lines and lines of blanks, no tear line", 2, Lines({"Hello", "", "   ", ""}),
       "Hello\r--- Velquin\r" + origin},
      {"a last line without its line end", 2, "Hello", "Hello\r--- Velquin\r" + origin},
      {"a local area keeps the reader's empty lines, none more", 1, Lines({"Hello", "", ""}),
       "Hello\r\r\r"},
      {"a local area gives a last line its line end", 1, "Hello", "Hello\r"},
  };
  // The same expectations hold for both settings, because none of the texts has field lines for
  // the key to take.
  for (bool qwke : {false, true}) {
    for (const Case& c : cases) {
      FixtureBoard board;
      board.Setting("address", "2:280/464").Setting("fidonet", "yes");
      board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"})
          .Area({.number = 2, .name = "Echo", .qwkTag = "ECHO", .network = true});
      // The cast is needed, as braces do not allow an int variable to narrow to the 16-bit
      // conference number.
      board.WriteFile("node1/DEMO.MSG",
                      ReplyFile({{.to = "ALL", .conference = static_cast<uint16_t>(c.area),
                                  .text = c.text, .pad = ' '}}));
      DoorSession call(board);
      call.Run([qwke] {
        DoorFile file("DEMO.MSG", kFileRead);
        ReplyRun run;
        run.qwke = qwke;
        PostReplies(file, run);
      });
      // Number 1, since each case gets a board of its own with empty areas.
      EXPECT_EQ(StoredText(board, c.area, 1), c.stored) << c.name << (qwke ? ", QWKE" : "");
    }
  }
}

}  // namespace
