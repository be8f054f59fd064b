// What one reply packet can make the board do: each area's selection
// changes once in an upload, whatever its TODOOR.EXT and control messages
// repeat, and the lines, messages and text blocks past their bounds are left
// out with one line on the screen and in the board's log.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "areas/area_filter.h"
#include "board/jam/jam_format.h"
#include "host/door_file.h"
#include "rep/post_replies.h"
#include "rep/upload_limits.h"
#include "tests/harness/door_session.h"
#include "tests/rep/reply_packet.h"

namespace {

using harness::DoorSession;
using harness::FixtureBoard;
using reptest::Lines;
using reptest::Reply;
using reptest::ReplyFile;

// Uploads are run against a small board and judged by what they leave behind: the areas selected,
// the stored messages, the activity records, the screen text and board.log. Each test builds a
// LimitsBoard, opens a DoorSession on it and hands both to PostWithAreaChanges, which writes the
// packet files before it runs PostReplies inside the session. The results are read after that run,
// since they do not exist earlier. Three areas with numbers 1, 2 and 12 are enough to tell a
// dropped, an added and an untouched one apart.
struct LimitsBoard {
  FixtureBoard board;
  LimitsBoard() {
    board.Ini("Id", "MYBB");
    board.Area({.number = 1, .name = "One", .qwkTag = "ONE"})
        .Area({.number = 2, .name = "Two", .qwkTag = "TWO"})
        .Area({.number = 12, .name = "Twelve", .qwkTag = "TWELVE"});
  }
};

// Reserves the full size first, as the longest text is large: 10 bytes for a line times 100,000 is
// 1,000,000 bytes.
std::string Repeated(const std::string& text, size_t times) {
  std::string all;
  all.reserve(text.size() * times);
  for (size_t i = 0; i < times; ++i) all += text;
  return all;
}

// Posts the reply file (and TODOOR.EXT, when given) with the QWKE key, the
// caller having areas 1 and 12 selected; returns the areas selected after.
std::set<int> PostWithAreaChanges(DoorSession& call, FixtureBoard& board, const std::string& replies,
                                  const std::string& areaChanges) {
  board.WriteFile("node1/DEMO.MSG", replies);
  if (!areaChanges.empty()) board.WriteFile("node1/TODOOR.EXT", areaChanges);
  std::set<int> selected;
  call.Run([&] {
    SetAreaBit(1, true);
    SetAreaBit(12, true);
    DoorFile file("DEMO.MSG", kFileRead);
    ReplyRun run;
    run.qwke = true;
    run.areaChanges = "TODOOR.EXT";
    PostReplies(file, run);
    // Only the areas of LimitsBoard are asked, so an area added to the fixture must be added here
    // too or its changes go unseen.
    for (int area : {1, 2, 12})
      if (IsAreaBitSet(area)) selected.insert(area);
  });
  return selected;
}

// The command travels in the subject and the area in the conference field, so the text stays
// empty.
Reply Control(const char* subject, uint16_t area) {
  return {.to = "TARNIXQWK", .subject = subject, .conference = area, .text = ""};
}

TEST(UploadLimits, EachAreaChangesOnceHoweverOftenAnUploadAsks) {
  struct Change {
    int kind, area;
    // Lets EXPECT_EQ compare whole vectors of records, so a missing, extra or reordered change
    // fails the case.
    bool operator==(const Change&) const = default;
  };
  struct Case {
    const char* name;
    std::string areaChanges;
    std::vector<Reply> replies;
    std::set<int> selected;
    std::vector<Change> records;
    const char* leftOut;         // the count line
    bool linesCut = false;       // TODOOR.EXT read only up to its bound
  };
  const Case cases[] = {
      // The last line, past the bound, would drop area 1.
      {"100,000 lines for one area", Repeated("AREA 2 a\r\n", 100000) + "AREA 1 D\r\n", {},
       {1, 2, 12}, {{4, 2}}, "16383 more area changes left out", true},
      {"lines for two areas, over and over", Repeated("AREA 1 D\r\nAREA 2 a\r\n", 5000), {},
       {2, 12}, {{3, 1}, {4, 2}}, "9998 more area changes left out"},
      {"control messages", "", std::vector<Reply>(200, Control("DROP", 12)), {1}, {{3, 12}},
       "199 more area changes left out"},
      {"a line and a control message", "AREA 12 D\r\n", {Control("ADD", 12)}, {1}, {{3, 12}},
       "1 more area change left out"},
  };
  for (const Case& c : cases) {
    // A new board for each case keeps selections, records and log lines from reaching the next
    // one.
    LimitsBoard fixture;
    DoorSession call(fixture.board);
    std::set<int> selected =
        PostWithAreaChanges(call, fixture.board, ReplyFile(c.replies, "MYBB7"), c.areaChanges);
    EXPECT_EQ(selected, c.selected) << c.name;
    std::vector<Change> records;
    for (const ActivityRecord& record : fixture.board.ActivityLog()) records.push_back({record.kind, record.value});
    EXPECT_EQ(records, c.records) << c.name;

    std::string printed = call.Printed();
    size_t changeLines = 0;
    for (size_t at = printed.find("* ControlMessage"); at != std::string::npos;
         at = printed.find("* ControlMessage", at + 1))
      ++changeLines;
    EXPECT_EQ(changeLines, c.records.size()) << c.name << ": one line a change";
    std::string log = fixture.board.ReadFile("board.log");
    const std::string leftOut = std::string(c.leftOut) + ", one change per area in an upload";
    // The screen line carries a mark and colour codes and ends in " !", while the log holds the
    // bare text after its own prefix, so the two need different search strings.
    EXPECT_NE(printed.find("\n\x11 *\x07 " + leftOut + " !"), std::string::npos) << c.name << "\n" << printed;
    EXPECT_NE(log.find("Upload Mail: " + leftOut), std::string::npos) << c.name << "\n" << log;
    const std::string cut = "TODOOR.EXT holds more than 16384 lines, the rest is not read";
    // Comparing with linesCut checks both ways: the notice must appear when lines were cut and
    // must be absent otherwise.
    EXPECT_EQ(printed.find(cut) != std::string::npos, c.linesCut) << c.name;
    EXPECT_EQ(log.find(cut) != std::string::npos, c.linesCut) << c.name;
    EXPECT_FALSE(fixture.board.Exists("node1/TODOOR.EXT")) << c.name;
  }
}

TEST(UploadLimits, MessagesPastTheBoundAreNotPosted) {
  LimitsBoard fixture;
  // The bound's worth of control messages for one area, then a reply.
  std::vector<Reply> replies(kMostMessagesPerPacket, Control("DROP", 12));
  // No conference is given, which puts the reply in area 1, as the next test shows; an empty area
  // 1 therefore proves it was not posted.
  replies.push_back({.to = "BOB", .text = Lines({"One too many"})});
  DoorSession call(fixture.board);
  std::set<int> selected = PostWithAreaChanges(call, fixture.board, ReplyFile(replies, "MYBB7"), "");
  EXPECT_EQ(selected, (std::set<int>{1}));
  EXPECT_EQ(fixture.board.MessageCount(1), 0u);
  const std::string cut = "The packet holds more than 10000 messages, the rest is not posted";
  EXPECT_NE(call.Printed().find(cut), std::string::npos) << call.Printed().substr(0, 2000);
  EXPECT_NE(fixture.board.ReadFile("board.log").find("Upload Mail: " + cut), std::string::npos);
  // All 10,000 control messages count towards the bound, but only the first DROP changes anything.
  EXPECT_EQ(fixture.board.ActivityLog().size(), 1u) << "the one change";
}

TEST(UploadLimits, AMessageLongerThanTheBoundIsNotPostedAndTheNextOneIs) {
  LimitsBoard fixture;
  const std::string block(reptest::kBlock, 'x');
  std::vector<Reply> replies = {
      {.to = "AT THE BOUND", .text = Repeated(block, kMostTextBlocks)},
      {.to = "PAST THE BOUND", .text = Repeated(block, kMostTextBlocks + 1)},
      {.to = "AFTER IT", .text = Lines({"Short"})},
  };
  DoorSession call(fixture.board);
  PostWithAreaChanges(call, fixture.board, ReplyFile(replies, "MYBB7"), "");
  // The message that is too long takes no number, so the third reply is stored as message 2.
  EXPECT_EQ(fixture.board.MessageCount(1), 2u);
  EXPECT_EQ(fixture.board.StoredMessage(1, 1).Find(board::jam::kReceiverName), "At The Bound");
  EXPECT_EQ(fixture.board.StoredMessage(1, 2).Find(board::jam::kReceiverName), "After It");
  // The name is padded to 30 columns, 14 letters and 16 spaces. The literal is split after \x03
  // because the digit 1 would otherwise be read as part of the hex escape.
  EXPECT_NE(call.Printed().find("Past The Bound" + std::string(16, ' ') + " \x07| Area \x03" "1\x11 # TOO LONG"),
            std::string::npos)
      << call.Printed();
}

}  // namespace
