// Posting the messages of one reply file: the addressee, the area checks,
// control messages, the private flag, empty and repeated texts, the
// tear-line cut, and reply files that are damaged or made up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "areas/area_filter.h"
#include "board/msgbase/message_base.h"
#include "host/door_file.h"
#include "qwk/control_files.h"
#include "qwk/packet_name.h"
#include "rep/post_replies.h"
#include "tests/harness/door_session.h"
#include "tests/qwk/packet_support.h"
#include "tests/rep/reply_packet.h"

namespace {

using harness::AreaSpec;
using harness::DoorSession;
using harness::FixtureBoard;
using reptest::Lines;
using reptest::Reply;
using reptest::ReplyFile;

// Feeds reply files built in memory to PostReplies and checks what comes out. PostFile writes the
// bytes into node 1's directory, opens them inside a call and keeps the outcome; the tests then
// read the areas back through PostedIn and look at the printed lines, the caller's record, the
// activity log and the board's log. ReplyBoard sets up the areas whose numbers and kinds the cases
// refer to. Texts posted in one session have to differ, because a repeated text is refused even in
// another area, so cases that share a text get a board and a session of their own.
struct Posted {
  std::string from, to, subject, text;
  bool isPrivate;
};

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Walks the area from message 0, handing the same header back to ReadNextMessage so that the
// search goes on from the message just read. The results come in the base's order, which is what
// lets tests match them to their cases by index.
std::vector<Posted> PostedIn(FixtureBoard& board, int area) {
  board::MessageBase base(board.Config());
  std::vector<Posted> posted;
  MessageHeader header{};
  for (bool found = base.ReadMessage(header, static_cast<uint16_t>(area), 0); found;
       found = base.ReadNextMessage(header, static_cast<uint16_t>(area))) {
    // The vector starts as zeros and one byte less than its size is offered, so a zero is left to
    // end the text when it is turned into a string. The string also stops at an earlier zero byte.
    std::vector<char> text(20000);
    base.MessageText(header, text.data(), static_cast<int>(text.size()) - 1);
    posted.push_back({header.from, header.to, header.subject, text.data(),
                      (header.attributes & kMessagePrivate) != 0});
  }
  return posted;
}

// A board with the areas these tests post into.
struct ReplyBoard {
  FixtureBoard board;
  ReplyBoard() {
    // By the pairs tested further down, kind 0 leaves privacy to the reply's status, kind 1 makes
    // messages private and kinds 2 and 3 make them public whatever the status.
    board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL", .messageKind = 0});
    board.Area({.number = 2, .name = "Private", .qwkTag = "PRIV", .messageKind = 1});
    board.Area({.number = 3, .name = "Public", .qwkTag = "PUB2", .messageKind = 2});
    board.Area({.number = 4, .name = "Public too", .qwkTag = "PUB3", .messageKind = 3});
    board.Area({.number = 5, .name = "Netmail", .qwkTag = "NET", .netmail = true});
    board.Area({.number = 6, .name = "Staff", .qwkTag = "STAFF", .accessLevel = 100});
    board.Area({.number = 7, .name = "Broken", .qwkTag = "BROKEN"});
    board.Area({.number = 12, .name = "Twelve", .qwkTag = "TWELVE"});
    board.Area({.number = 2896, .name = "Last in the set", .qwkTag = "INSET"});
    board.Area({.number = 2897, .name = "Beyond the set", .qwkTag = "BEYOND"});
    board.Area({.number = 8192, .name = "Last", .qwkTag = "LAST"});
  }
};

// Posts the reply file bytes through a call on the board; a test may change
// the caller's record first.
struct PostRun {
  // The defaults are what a run that never got to PostReplies would show. Tests that expect kStop
  // therefore need another check beside the outcome, such as fileClosed or the printed error.
  PostOutcome outcome = PostOutcome::kStop;
  board::EndReason reason = board::EndReason::kSetupError;
  bool fileClosed = false;
};

// The relative name opened inside the call is the file written here under node1, so this works
// only for a session on node 1, the default. If the call ends inside PostReplies, outcome and
// fileClosed keep their defaults and only reason is set.
PostRun PostFile(DoorSession& call, FixtureBoard& board, const std::string& bytes, bool cut = false,
                 harness::Script script = harness::Script()) {
  board.WriteFile("node1/DEMO.MSG", bytes);
  PostRun run;
  run.reason = call.Run(
      [&] {
        DoorFile file("DEMO.MSG", kFileRead);
        run.outcome = PostReplies(file, cut);
        // Read while the DoorFile is still in scope, so a true value means that PostReplies closed
        // the file and not the destructor.
        run.fileClosed = !file.IsOpen();
      },
      std::move(script));
  return run;
}

PostRun Post(DoorSession& call, FixtureBoard& board, const std::vector<Reply>& replies,
             bool cut = false, harness::Script script = harness::Script()) {
  return PostFile(call, board, ReplyFile(replies), cut, std::move(script));
}

TEST(PostReplies, PostsInTheCallersNameWithTheTextAndALineEnd) {
  ReplyBoard fixture;
  DoorSession call(fixture.board);
  PostRun run = Post(call, fixture.board,
                     {{.to = "JOHN MCDONALD", .from = "FORGED SENDER", .subject = "Meeting",
                       .text = Lines({"Hello", "World"})}});
  EXPECT_EQ(run.outcome, PostOutcome::kGoOn);
  EXPECT_EQ(run.reason, board::EndReason::kReturned);
  EXPECT_TRUE(run.fileClosed);
  std::vector<Posted> posted = PostedIn(fixture.board, 1);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].from, "Demo Caller");
  EXPECT_EQ(posted[0].to, "John Mcdonald");
  EXPECT_EQ(TrimRight(posted[0].subject), "Meeting");
  EXPECT_EQ(posted[0].text, "Hello\r\nWorld\r\n");
  EXPECT_FALSE(posted[0].isPrivate);
  EXPECT_EQ(call.User().messagesPosted, 1);
  // The 1 stands in a literal of its own because a hex escape takes in all the hex digits that
  // follow: written together, \x031 would be the single character 0x31.
  EXPECT_NE(call.Printed().find("\n\x07 * Message to \x03John Mcdonald                  \x07| Area "
                                "\x03" "1\x07"),
            std::string::npos)
      << call.Printed();
}

TEST(PostReplies, AddresseesAsTheyArePosted) {
  // One lower-case letter is enough to keep a name as typed: deBoer stays, MARY-ANN does not. A
  // hyphen starts no new word, hence Mary-ann. SYSOP and Sysop on their own become the sysop's
  // name, but sysop does not, nor does SYSOP JONES. The long name ends after 24 characters, at
  // Long.
  struct Case {
    std::string to, posted;
  } cases[] = {
      {"MARY-ANN", "Mary-ann"},
      {"JOHN SMITH", "John Smith"},
      {"deBoer van der Berg", "deBoer van der Berg"},  // typed in mixed case: as typed
      {"McDonald", "McDonald"},
      {"O'Brien", "O'Brien"},
      {"SYSOP", "Sam Sysop"},
      {"sysop", "sysop"},
      {"Sysop", "Sam Sysop"},
      {"SYSOP JONES", "Sysop Jones"},
      {"A NAME THAT IS MUCH LONGER THAN ITS FIELD", "A Name That Is Much Long"},
      {"TARNIXQWK", "Tarnixqwk"},  // with an ordinary subject
  };
  ReplyBoard fixture;
  DoorSession call(fixture.board);
  std::vector<Reply> replies;
  for (const Case& c : cases)
    replies.push_back({.to = c.to, .subject = "HELLO", .text = "Text for " + c.to + "\xe3"});
  Post(call, fixture.board, replies);
  std::vector<Posted> posted = PostedIn(fixture.board, 1);
  ASSERT_EQ(posted.size(), std::size(cases));
  for (size_t i = 0; i < posted.size(); ++i) EXPECT_EQ(posted[i].to, cases[i].posted) << cases[i].to;
}

// The cut comes before the trim: the first 24 characters of the third subject are the 23 of
// "Twenty-three characters" and one blank, and that blank is then dropped. Blanks in front belong
// to the subject and stay.
TEST(PostReplies, SubjectsAreCutToTwentyFourCharactersAndKeepNoPadding) {
  // The reader fills the field with blanks after the subject.
  const std::pair<std::string, std::string> cases[] = {
      {"A subject far longer than the field holds", "A subject far longer tha"},
      {"Re: Echo is up", "Re: Echo is up"},
      {"Twenty-three characters cut here", "Twenty-three characters"},
      {"  Indented", "  Indented"},
      {"", ""},
  };
  ReplyBoard fixture;
  DoorSession call(fixture.board);
  std::vector<Reply> replies;
  for (const auto& [subject, posted] : cases)
    replies.push_back({.subject = subject, .text = "Text about " + subject + "\xe3"});
  Post(call, fixture.board, replies);
  std::vector<Posted> posted = PostedIn(fixture.board, 1);
  ASSERT_EQ(posted.size(), std::size(cases));
  for (size_t i = 0; i < posted.size(); ++i)
    EXPECT_EQ(posted[i].subject, cases[i].second) << cases[i].first;
}

TEST(PostReplies, TheReadersPaddingOfTheLastBlockIsNeverStored) {
  // With eight blanks behind it this fills a 128-byte block exactly, and the y opens the next one.
  // Trimming block by block would lose those blanks, although they are part of the text.
  const std::string x120(120, 'x');
  // In the last case 128 x fill the first text block and the second holds blanks only, so nothing
  // of it is left and the line end follows the x directly. A missing line end is supplied, an
  // existing one is not doubled.
  struct Case {
    const char* name;
    std::string text;
    char pad;
    bool cut;
    std::string posted;
  } cases[] = {
      {"blanks after the last line end", Lines({"Hello"}), ' ', false, "Hello\r\n"},
      {"blanks, with the cut on and no tear line", Lines({"Hello"}), ' ', true, "Hello\r\n"},
      {"zeros after the last line end", Lines({"Hello"}), '\0', false, "Hello\r\n"},
      {"blanks after text without a line end", "Hello", ' ', false, "Hello\r\n"},
      {"a blank before a line end stays", Lines({"Hello "}), ' ', false, "Hello \r\n"},
      {"blanks inside the text stay", Lines({"a  b", "  c"}), ' ', false, "a  b\r\n  c\r\n"},
      {"blanks that close one block but not the text", x120 + "        y\xe3", ' ', false,
       x120 + "        y\r\n"},
      {"a last block of blanks alone", std::string(128, 'x') + "    ", ' ', false,
       std::string(128, 'x') + "\r\n"},
  };
  for (const Case& c : cases) {
    ReplyBoard fixture;
    DoorSession call(fixture.board);
    Post(call, fixture.board, {{.to = "BOB", .text = c.text, .pad = c.pad}}, c.cut);
    std::vector<Posted> posted = PostedIn(fixture.board, 1);
    ASSERT_EQ(posted.size(), 1u) << c.name;
    EXPECT_EQ(posted[0].text, c.posted) << c.name;
  }
}

TEST(PostReplies, PaddingNeitherMakesNorHidesADuplicate) {
  ReplyBoard fixture;
  DoorSession call(fixture.board);
  // The first two texts come down to the same words once their padding is gone, so the second
  // counts as a repeat; the 40 blanks come down to nothing and count as empty. That makes two
  // refusals for one post.
  Post(call, fixture.board,
       {{.to = "BLANKS", .text = "Same words", .pad = ' '},
        {.to = "ZEROS", .text = "Same words", .pad = '\0'},
        {.to = "ONLY BLANKS", .text = std::string(40, ' ')}});
  std::vector<Posted> posted = PostedIn(fixture.board, 1);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].to, "Blanks");
  std::string printed = call.Printed();
  size_t first = printed.find("Dupe or Null Message !");
  ASSERT_NE(first, std::string::npos) << printed;
  EXPECT_NE(printed.find("Dupe or Null Message !", first + 1), std::string::npos) << printed;
}

TEST(PostReplies, ControlMessagesChangeOnlyTheSelection) {
  // TARNIXQWK as addressee makes a reply a control message only when the subject asks for one;
  // ADDITION works because its first three letters are ADD. Adding what is selected or dropping
  // what is not still prints the ordinary line, while an area without access keeps its state.
  struct Case {
    const char* name;
    std::string subject;
    int area;
    bool selectedBefore;
    bool selectedAfter;
    const char* line;
  } cases[] = {
      {"drop a selected area", "DROP", 12, true, false, "| Area \x03" "12\x07 Dropped"},
      {"drop an area not selected", "DROP", 12, false, false, "| Area \x03" "12\x07 Dropped"},
      {"add counts three letters", "ADDITION", 12, false, true, "| Area \x03" "12\x07 Added"},
      {"add an area selected already", "ADD", 12, true, true, "| Area \x03" "12\x07 Added"},
      {"drop an area without access", "DROP", 6, true, true, "NO ACCESS"},
      {"add the last area the set holds", "ADD", 2896, false, true, "| Area \x03" "2896\x07 Added"},
  };
  for (const Case& c : cases) {
    ReplyBoard fixture;
    DoorSession call(fixture.board);
    // Starts as the opposite of the expected value, so a call that never reached the lambda fails
    // the check.
    bool selectedAfter = !c.selectedAfter;
    call.Run([&] { SetAreaBit(c.area, c.selectedBefore); });
    Post(call, fixture.board, {{.to = "TARNIXQWK", .subject = c.subject,
                                .conference = static_cast<uint16_t>(c.area)}});
    call.Run([&] { selectedAfter = IsAreaBitSet(c.area); });
    EXPECT_EQ(selectedAfter, c.selectedAfter) << c.name;
    EXPECT_NE(call.Printed().find(c.line), std::string::npos) << c.name << "\n" << call.Printed();
    EXPECT_TRUE(PostedIn(fixture.board, c.area).empty()) << c.name;
    EXPECT_EQ(call.User().messagesPosted, 0) << c.name;
  }
}

TEST(PostReplies, AControlMessageOutsideTheSelectionSetChangesNothing) {
  ReplyBoard fixture;
  DoorSession call(fixture.board);
  // An empty call first, so that what a first call changes in the record is already in the copy
  // taken before the upload.
  call.Run([] {});
  UserRecord before = call.User();
  Post(call, fixture.board,
       {{.to = "TARNIXQWK", .subject = "ADD", .conference = 2897},
        {.to = "TARNIXQWK", .subject = "DROP", .conference = 2897}});
  UserRecord after = call.User();
  // Compares the whole record byte by byte, so a change in any field shows, not just one in the
  // selection.
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  const std::string line =
      "\n\x07 * ControlMessage                            | Area \x03" "2897\x11 Cannot be selected";
  std::string printed = call.Printed();
  size_t first = printed.find(line);
  ASSERT_NE(first, std::string::npos) << printed;
  EXPECT_EQ(printed.find(line, first + 1), std::string::npos) << "one change per area in an upload";
  EXPECT_EQ(printed.find("Added"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("Dropped"), std::string::npos) << printed;
  EXPECT_FALSE(fixture.board.Exists("module/VELQUIN.DAT")) << "no activity record";
  EXPECT_TRUE(PostedIn(fixture.board, 2897).empty());
}

TEST(PostReplies, PostsAndControlMessagesAreWrittenToTheActivityLog) {
  ReplyBoard fixture;
  DoorSession call(fixture.board);
  // Four replies leave three records. Area 99 does not exist, so the reply to NOBODY is refused
  // without a record. Conference 8193 is area 1, and its record has the area's number and the
  // addressee as posted.
  Post(call, fixture.board,
       {{.to = "TARNIXQWK", .subject = "DROP", .conference = 12},
        {.to = "TARNIXQWK", .subject = "ADD", .conference = 7},
        {.to = "NOBODY", .conference = 99},
        {.to = "BOB SMITH", .conference = 8193}});
  std::vector<ActivityRecord> log = fixture.board.ActivityLog();
  ASSERT_EQ(fixture.board.ReadFile("module/VELQUIN.DAT").size(), 3u * sizeof(ActivityRecord));
  struct Entry {
    int kind, value;
    std::string text;
    bool operator==(const Entry&) const = default;
  };
  std::vector<Entry> entries;
  for (const ActivityRecord& record : log) {
    entries.push_back({record.kind, record.value, record.text});
    EXPECT_STREQ(record.name, "Demo Caller");
  }
  EXPECT_EQ(entries, (std::vector<Entry>{{3, 12, ""}, {4, 7, ""}, {2, 1, "Bob Smith"}}));
}

TEST(PostReplies, ConferenceNumbersAndAreaChecks) {
  // Above 8192, 8192 is taken off once: 8193 gives area 1 and is posted there. 16385 gives 8193,
  // which is not folded again and so is undefined, and 65535 gives 57343. 8192 itself is left as
  // it is and is the highest area on this board.
  struct Case {
    uint16_t conference;
    int postedArea;      // 0: not posted
    const char* refusal; // the line's reason when not posted
  } cases[] = {
      {0, 0, "AREA UNDEFINED"},    {1, 1, nullptr},          {8192, 8192, nullptr},
      {8193, 1, nullptr},          {16385, 0, "AREA UNDEFINED"}, {65535, 0, "AREA UNDEFINED"},
      {99, 0, "AREA UNDEFINED"},   {5, 0, "NETMAIL BOARD"},  {6, 0, "NO ACCESS"},
  };
  for (const Case& c : cases) {
    ReplyBoard fixture;
    DoorSession call(fixture.board);
    Post(call, fixture.board, {{.to = "BOB", .conference = c.conference}});
    std::string printed = call.Printed();
    if (c.postedArea != 0) {
      EXPECT_EQ(PostedIn(fixture.board, c.postedArea).size(), 1u) << c.conference;
      EXPECT_NE(printed.find("| Area \x03" + std::to_string(c.postedArea) + "\x07"),
                std::string::npos)
          << printed;
    } else {
      unsigned shown = c.conference > 8192 ? c.conference - 8192u : c.conference;
      EXPECT_NE(printed.find("\n\x07 * Message to \x03" "Bob                            \x07| Area \x03" +
                             std::to_string(shown) + "\x11 # " + c.refusal +
                             "\n   \x04{\x02unposted\x04}"),
                std::string::npos)
          << c.conference << "\n" << printed;
      EXPECT_EQ(call.User().messagesPosted, 0);
    }
  }
}

TEST(PostReplies, PrivateFlagFromTheAreasKindAndTheStatus) {
  struct Case {
    int area;
    char status;
    bool isPrivate;
  } cases[] = {
      {1, '*', true},  {1, '+', true},  {1, '-', false}, {1, ' ', false},
      {2, ' ', true},  {2, '-', true},  {3, '*', false}, {4, '+', false},
  };
  ReplyBoard fixture;
  DoorSession call(fixture.board);
  std::vector<Reply> replies;
  for (const Case& c : cases)
    replies.push_back({.status = c.status, .to = "BOB", .conference = static_cast<uint16_t>(c.area),
                       .text = std::string("Text ") + c.status + std::to_string(c.area) + "\xe3"});
  Post(call, fixture.board, replies);
  std::map<int, size_t> seen;
  for (const Case& c : cases) {
    std::vector<Posted> posted = PostedIn(fixture.board, c.area);
    // Counts the replies already checked in this area, so the second case for area 2 is compared
    // with the second message there.
    size_t index = seen[c.area]++;
    ASSERT_LT(index, posted.size()) << c.area;
    EXPECT_EQ(posted[index].isPrivate, c.isPrivate) << "area " << c.area << " status " << c.status;
  }
  // Four of the eight are private, and each line says so.
  std::string printed = call.Printed();
  size_t marks = 0;
  for (size_t at = printed.find(" \x01[PRIVATE]"); at != std::string::npos;
       at = printed.find(" \x01[PRIVATE]", at + 1))
    ++marks;
  EXPECT_EQ(marks, 4u);
}

TEST(PostReplies, EmptyOneByteAndRepeatedTextsAreRefused) {
  ReplyBoard fixture;
  DoorSession call(fixture.board);
  // NO TEXT claims one block, the header alone, so it has no text block. SECOND goes to another
  // area than FIRST and is still refused, while THIRD differs by the blank before its line end and
  // is posted.
  Post(call, fixture.board,
       {{.to = "NO TEXT", .text = "", .blockCount = "1"},
        {.to = "ONE BYTE", .text = "X"},
        {.to = "FIRST", .text = Lines({"Same words"})},
        {.to = "SECOND", .conference = 3, .text = Lines({"Same words"})},
        {.to = "THIRD", .text = Lines({"Same words "})}});
  std::vector<Posted> general = PostedIn(fixture.board, 1);
  ASSERT_EQ(general.size(), 2u);
  EXPECT_EQ(general[0].to, "First");
  EXPECT_EQ(general[1].to, "Third");
  EXPECT_TRUE(PostedIn(fixture.board, 3).empty());
  std::string printed = call.Printed();
  size_t refusals = 0;
  for (size_t at = printed.find("Dupe or Null Message !"); at != std::string::npos;
       at = printed.find("Dupe or Null Message !", at + 1))
    ++refusals;
  EXPECT_EQ(refusals, 3u);
  EXPECT_EQ(call.User().messagesPosted, 2);
}

TEST(PostReplies, ARepeatInALaterPacketOfTheSameRunIsRefused) {
  ReplyBoard fixture;
  DoorSession call(fixture.board);
  Post(call, fixture.board, {{.to = "BOB", .text = Lines({"Once only"})}});
  // A second file in a second Run, yet the same session: the texts already posted have to be
  // remembered past the end of PostReplies and count for other areas as well.
  Post(call, fixture.board, {{.to = "ALICE", .conference = 12, .text = Lines({"Once only"})}});
  EXPECT_EQ(PostedIn(fixture.board, 1).size(), 1u);
  EXPECT_TRUE(PostedIn(fixture.board, 12).empty());
}

TEST(PostReplies, TearLineCutAndLineEnds) {
  // The line of three dashes goes along with what follows it, while ten dashes are ordinary text.
  // In the last case 200 characters and a line end make 201 bytes, which need two blocks of 128
  // and must join without a gap.
  struct Case {
    const char* name;
    std::string text;
    bool cut;
    std::string posted;
  } cases[] = {
      {"cut at three dashes", Lines({"Hello", "---", "My tagline"}), true, "Hello\r\n"},
      {"no cut when off", Lines({"Hello", "---", "My tagline"}), false,
       "Hello\r\n---\r\nMy tagline\r\n"},
      {"ten dashes stay", Lines({"Hello", "----------", "more"}), true,
       "Hello\r\n----------\r\nmore\r\n"},
      {"two line ends in a row", "A\xe3\xe3" "B", false, "A\r\n\r\nB\r\n"},
      {"text over two blocks", std::string(200, 'x') + "\xe3", false,
       std::string(200, 'x') + "\r\n"},
  };
  for (const Case& c : cases) {
    ReplyBoard fixture;
    DoorSession call(fixture.board);
    Post(call, fixture.board, {{.to = "BOB", .text = c.text}}, c.cut);
    std::vector<Posted> posted = PostedIn(fixture.board, 1);
    ASSERT_EQ(posted.size(), 1u) << c.name;
    EXPECT_EQ(posted[0].text, c.posted) << c.name;
  }
}

TEST(PostReplies, APacketMadeForAnotherBoardIsRefusedWhole) {
  // Block 0 is accepted when its first word is the board's ID, in capitals or small letters, with
  // nothing or digits behind it: MYBB42 passes, MYBBS42 fails on the S and MYB42 on the missing
  // letter. A blank block names no board and passes. In the last case the escape sequence as a
  // whole and the tab are each shown as one dot.
  struct Case {
    std::string bbsId;  // block 0, filled with blanks
    bool posted;
    const char* shown = nullptr;
  } cases[] = {
      {"MYBB42", true},         {"mybb7", true},          {"MYBB", true},
      {"MYBB42 and more", true}, {"", true},              {"OTHER7", false, "OTHER7"},
      {"MYBBS42", false, "MYBBS42"}, {"MYB42", false, "MYB42"},
      {"\x1b[2J\tEVIL1", false, "..EVIL1"},
  };
  for (const Case& c : cases) {
    ReplyBoard fixture;
    fixture.board.Ini("Id", "MYBB");
    DoorSession call(fixture.board);
    std::string file = ReplyFile({{.to = "BOB", .text = Lines({"One"})},
                                  {.to = "TARNIXQWK", .subject = "ADD", .conference = 12}},
                                 c.bbsId);
    PostRun run = PostFile(call, fixture.board, file);
    EXPECT_EQ(run.reason, board::EndReason::kReturned) << c.bbsId << ": no wait for Enter";
    EXPECT_EQ(run.outcome, PostOutcome::kGoOn) << c.bbsId;
    EXPECT_TRUE(run.fileClosed) << c.bbsId;
    EXPECT_EQ(PostedIn(fixture.board, 1).size(), c.posted ? 1u : 0u) << c.bbsId;
    bool added = false;
    call.Run([&] { added = IsAreaBitSet(12); });
    EXPECT_EQ(added, c.posted) << c.bbsId << ": control messages are refused as well";
    std::string printed = call.Printed();
    if (c.shown) {
      EXPECT_NE(printed.find("\n\x11 *\x07 Packet made for board \x03" + std::string(c.shown) +
                             "\x07, not this one !   \x04{\x02unposted\x04}"),
                std::string::npos)
          << printed;
      EXPECT_EQ(printed.find("Message to"), std::string::npos) << printed;
    } else {
      EXPECT_EQ(printed.find("Packet made for"), std::string::npos) << printed;
    }
  }
}

TEST(PostReplies, BlockZeroOfZerosOrABoardWithoutIdRefusesNothing) {
  ReplyBoard zeros;
  zeros.board.Ini("Id", "MYBB");
  DoorSession first(zeros.board);
  std::string file = ReplyFile({{.to = "BOB", .text = Lines({"One"})}});
  std::fill(file.begin(), file.begin() + 128, '\0');
  PostFile(first, zeros.board, file);
  EXPECT_EQ(PostedIn(zeros.board, 1).size(), 1u) << first.Printed();

  // With no ID set there is nothing to hold OTHER7 against, so the reply is taken.
  ReplyBoard noId;
  DoorSession second(noId.board);
  PostFile(second, noId.board, ReplyFile({{.to = "BOB", .text = Lines({"One"})}}, "OTHER7"));
  EXPECT_EQ(PostedIn(noId.board, 1).size(), 1u) << second.Printed();
}

// A reader writes the BBS ID of CONTROL.DAT's fifth line ("<serial> ,<ID>")
// into block 0: every packet of this board gives replies it takes.
TEST(PostReplies, RepliesToThisBoardsOwnPacketsAreTaken) {
  struct Case {
    const char* id;
    const char* serial;
  } cases[] = {{"MYBB", "41"}, {"LongerId", "7"}, {"ab", "65534"}, {"Q1", "0"}};
  for (const Case& c : cases) {
    ReplyBoard fixture;
    fixture.board.Ini("Id", c.id).Ini("Serial", c.serial);
    DoorSession call(fixture.board);
    call.Run([] {
      PacketName packet{};
      // An ASSERT that fails in here leaves only the lambda, not the test; the check on the number
      // of lines further down is what stops the test.
      ASSERT_TRUE(ReadPacketName(packet));
      DoorFile control;
      ASSERT_TRUE(WriteControlHead(control, packet, false));
      control.Close();
    });
    std::vector<std::string> lines = packet_test::Lines(fixture.board.ReadFile("node1/CONTROL.DAT"));
    ASSERT_GE(lines.size(), 5u) << c.id;
    // Without a comma on the line, find gives npos, and adding 1 wraps that to 0, so the whole
    // line would be used as the ID.
    std::string bbsId = lines[4].substr(lines[4].find(',') + 1);
    PostFile(call, fixture.board, ReplyFile({{.to = "BOB", .text = Lines({"One"})}}, bbsId));
    EXPECT_EQ(PostedIn(fixture.board, 1).size(), 1u) << c.id << " " << bbsId << "\n" << call.Printed();
  }
}

TEST(PostReplies, AFailedPostStopsWithTheMessagesBeforeItKept) {
  ReplyBoard fixture;
  // The area's base cannot be opened: its header file is a directory.
  std::filesystem::create_directories(fixture.board.Dir() + "msgbase/area7.jhr");
  DoorSession call(fixture.board);
  // The Enter in the script answers the error's prompt; without a key the call would end there as
  // a hang-up. AFTER is addressed to a working area, so its absence shows that the upload stopped
  // and did not just skip the failing reply.
  PostRun run = Post(call, fixture.board,
                     {{.to = "BEFORE", .text = Lines({"first"})},
                      {.to = "FAILS", .conference = 7, .text = Lines({"second"})},
                      {.to = "AFTER", .text = Lines({"third"})}},
                     false, "\r");
  EXPECT_EQ(run.reason, board::EndReason::kReturned);
  EXPECT_EQ(run.outcome, PostOutcome::kStop);
  EXPECT_TRUE(run.fileClosed);
  std::vector<Posted> posted = PostedIn(fixture.board, 1);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].to, "Before");
  EXPECT_NE(call.Printed().find(
                "\x11 * ERROR \x07: Error posting message\n\n\x07Press \x03[Enter]\x07 to continue. \t"),
            std::string::npos);
  EXPECT_EQ(call.User().messagesPosted, 1);
}

// Damaged and made-up reply files: each is read to a clean end.
TEST(PostReplies, DamagedFilesEndCleanly) {
  // Three blocks of 128 bytes: the packet header, the reply's header and the text. The cut cases
  // count from there: 128 + 60 ends inside the reply's header, while 256 + 10 leaves ten bytes of
  // the text block, which still hold the whole word.
  std::string good = ReplyFile({{.to = "BOB", .text = Lines({"Fine"})}});
  std::string garbage;
  // A fixed seed gives the same 64 KB on every run, so the count expected for them can be exact.
  // The unsigned arithmetic wraps at 32 bits, and bits 16 to 23 are kept because the low bits of
  // such a generator repeat quickly.
  uint32_t seed = 12345;
  for (int i = 0; i < 64 * 1024; ++i) {
    seed = seed * 1103515245u + 12345u;
    garbage += static_cast<char>(seed >> 16);
  }
  // Nothing here is an error for the caller: even an empty file gives kGoOn and is closed. With -5
  // as block count the reading has to go on past that reply, neither backwards nor to an early
  // end, and one message comes out of the two replies.
  struct Case {
    const char* name;
    std::string bytes;
    size_t posted;  // in area 1
  } cases[] = {
      {"empty file", "", 0},
      {"only the packet header", std::string(128, ' '), 0},
      {"header cut short", good.substr(0, 128 + 60), 0},
      {"text cut short", good.substr(0, 256 + 10), 1},
      {"random bytes", garbage, 0},
      {"a header of zeros", std::string(128, ' ') + std::string(128, '\0'), 0},
      {"a negative block count",
       ReplyFile({{.to = "NEG", .blockCount = "-5"}, {.to = "BOB", .text = Lines({"Fine"})}}), 1},
  };
  for (const Case& c : cases) {
    ReplyBoard fixture;
    DoorSession call(fixture.board);
    PostRun run = PostFile(call, fixture.board, c.bytes);
    EXPECT_EQ(run.reason, board::EndReason::kReturned) << c.name;
    EXPECT_EQ(run.outcome, PostOutcome::kGoOn) << c.name;
    EXPECT_TRUE(run.fileClosed) << c.name;
    EXPECT_EQ(PostedIn(fixture.board, 1).size(), c.posted) << c.name;
  }
}

TEST(PostReplies, AHeaderOfZerosIsAnUndefinedArea) {
  ReplyBoard fixture;
  DoorSession call(fixture.board);
  PostFile(call, fixture.board, std::string(128, ' ') + std::string(128, '\0'));
  EXPECT_NE(call.Printed().find("| Area \x03" "0\x11 # AREA UNDEFINED"), std::string::npos)
      << call.Printed();
}

TEST(PostReplies, ABlockCountPastTheEndTakesTheRestOfTheFileAsText) {
  ReplyBoard fixture;
  DoorSession call(fixture.board);
  // The count is far more than the file has, so GREEDY's text runs to the end of the file. The
  // header and text of the second reply become part of it, and no reply is left to read.
  PostRun run = Post(call, fixture.board,
                     {{.to = "GREEDY", .text = Lines({"mine"}), .blockCount = "999999"},
                      {.to = "SWALLOWED", .text = Lines({"theirs"})}});
  EXPECT_EQ(run.outcome, PostOutcome::kGoOn);
  std::vector<Posted> posted = PostedIn(fixture.board, 1);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].to, "Greedy");
  EXPECT_NE(posted[0].text.find("theirs"), std::string::npos);
}

TEST(PostReplies, ControlBytesInTheHeadersFieldsAreStoredAsMarksAndNeverDriveTheScreen) {
  ReplyBoard fixture;
  DoorSession call(fixture.board);
  // Colour codes, a tab (a wait for Enter), a clear screen, an escape sequence.
  std::string name = "\x01\x02\x09\x0c\x1b[2J\x07" "BOB";
  PostRun run = Post(call, fixture.board, {{.to = name, .subject = "\x09\x0cSubject"}});
  // With no key in the script, a wait for Enter would have ended the call.
  EXPECT_EQ(run.reason, board::EndReason::kReturned);
  std::vector<Posted> posted = PostedIn(fixture.board, 1);
  ASSERT_EQ(posted.size(), 1u);
  // Six marks: one each for 01, 02, 09 and 0C, one for the whole clear-screen sequence and one for
  // 07. BOB comes out in small letters because the marks count as the start of the word, and only
  // a word's first character keeps its capital.
  EXPECT_EQ(posted[0].to, "??????bob");
  EXPECT_EQ(posted[0].subject, "??Subject");
  EXPECT_NE(call.Printed().find("Message to \x03??????bob"), std::string::npos) << call.Printed();
  EXPECT_EQ(call.Screen().Raw().find('\x1b' + std::string("[2J")), std::string::npos);
}

// A file of the board that this call may neither delete nor write, for the
// test's scope. Root may write any file, so for root the file is made
// immutable; for any other user it is made read-only in a read-only
// directory. Reason() is what the system then says to a delete.
class UnwritableFile {
 public:
  // Has to be called after the file exists and after anything else the test needs in that
  // directory has been written, since for a user other than root the directory is closed to
  // writing as well.
  explicit UnwritableFile(const std::string& path) : path_(path) {
    if (geteuid() != 0) {
      directory_ = std::filesystem::path(path).parent_path().string();
      std::filesystem::permissions(path, std::filesystem::perms::owner_read);
      // Deleting needs write permission on the directory, not on the file. The search permission
      // stays, so the file can still be reached by name.
      std::filesystem::permissions(directory_, std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::owner_exec);
      reason_ = std::strerror(EACCES);
      return;
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    // Reads the flags first so that only the immutable bit changes. Where the file system or the
    // process's rights do not allow it, the ioctl fails, reason_ stays empty and the test can be
    // skipped.
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      if (ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0) reason_ = std::strerror(EPERM);
    }
    if (fd >= 0) close(fd);
  }
  // Has to run before the board's files are removed, so the object is declared after the fixture:
  // locals are destroyed in reverse order.
  ~UnwritableFile() {
    // Only the way for users other than root sets directory_, so it tells which of the two changes
    // has to be undone.
    if (!directory_.empty()) {
      std::filesystem::permissions(directory_, std::filesystem::perms::owner_all);
      std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
      return;
    }
    int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) close(fd);
  }
  // Empty when the file could not be made unwritable here.
  const std::string& Reason() const { return reason_; }

 private:
  std::string path_;
  std::string directory_;
  std::string reason_;
};

// The tab at the end is the wait for Enter, so a test that expects this text has to put an Enter
// in the script.
constexpr const char* kPostingError =
    "\x11 * ERROR \x07: Error posting message\n\n\x07Press \x03[Enter]\x07 to continue. \t";

// The second search starts one character after the first hit, so even an overlapping repeat
// counts; a text that is not there at all gives false as well.
bool ShowsOnce(const std::string& printed, const std::string& text) {
  size_t first = printed.find(text);
  return first != std::string::npos && printed.find(text, first + 1) == std::string::npos;
}

// An earlier reply's text (another caller's, say) left in a work file that
// can no longer be deleted or written: no reply of this upload is posted
// with it, none is called a dupe, and the upload stops with the error.
TEST(PostReplies, AnEarlierTextInAWorkFileThatCannotBeWrittenIsNeverPosted) {
  // The reply without text matters because it has no words of its own to write: what is left in
  // the work file could be taken for its text.
  struct Case {
    const char* name;
    Reply first;
  } cases[] = {
      {"a reply with text", {.to = "FIRST", .text = Lines({"My own words"})}},
      {"a reply without text", {.to = "FIRST", .text = "", .blockCount = "1"}},
  };
  for (const Case& c : cases) {
    ReplyBoard fixture;
    const std::string earlier = "Another caller's words\r\n";
    fixture.board.WriteFile("node1/msgtmp.", earlier);
    // Written here and not through PostFile, which would write into the directory after it has
    // been closed to writing.
    fixture.board.WriteFile("node1/DEMO.MSG",
                            ReplyFile({c.first, {.to = "SECOND", .text = Lines({"More of mine"})}}));
    UnwritableFile unwritable(fixture.board.NodeDir() + "msgtmp.");
    if (unwritable.Reason().empty()) GTEST_SKIP() << "no file can be made unwritable here";
    DoorSession call(fixture.board);
    PostRun run;
    run.reason = call.Run(
        [&] {
          DoorFile file("DEMO.MSG", kFileRead);
          run.outcome = PostReplies(file, false);
        },
        "\r");
    EXPECT_EQ(run.outcome, PostOutcome::kStop) << c.name;
    EXPECT_TRUE(PostedIn(fixture.board, 1).empty()) << c.name;
    EXPECT_EQ(call.User().messagesPosted, 0) << c.name;
    std::string printed = call.Printed();
    EXPECT_TRUE(ShowsOnce(printed, kPostingError)) << c.name << "\n" << printed;
    EXPECT_EQ(printed.find("Dupe or Null"), std::string::npos) << c.name;
    EXPECT_EQ(fixture.board.ReadFile("node1/msgtmp."), earlier) << c.name;
    std::string log = fixture.board.ReadFile("board.log");
    EXPECT_NE(log.find("msgtmp.: cannot delete: " + unwritable.Reason()), std::string::npos)
        << c.name << "\n" << log;
  }
}

// A write that fails while a reply is posted, here because the file it
// goes to is /dev/full: the base's text file (with the tagline cut on and
// off; neither the cut nor the text handed to the board writes a file on
// the way, tests/board/call/message_services_test.cpp has the work file's). Each is the error on the screen
// and a line with the system's reason in the board's log; nothing is
// posted, nothing is called a dupe, and the upload stops.
TEST(PostReplies, AWriteThatFailsWhilePostingStopsTheUploadWithTheError) {
  struct Case {
    const char* fullFile;
    bool cut;
  } cases[] = {
      {"msgbase/area1.jdt", false},
      {"msgbase/area1.jdt", true},
  };
  for (const Case& c : cases) {
    ReplyBoard fixture;
    std::filesystem::create_directories(fixture.board.Dir() + "msgbase");
    // Opening /dev/full succeeds and writing to it fails with ENOSPC, so the failure comes during
    // the write and not at the open. The directory above has to be there before the link can be
    // made.
    std::filesystem::create_symlink("/dev/full", fixture.board.Dir() + c.fullFile);
    DoorSession call(fixture.board);
    PostRun run = Post(call, fixture.board,
                       {{.to = "FIRST", .text = Lines({"Hello", "---", "tag"})},
                        {.to = "SECOND", .text = Lines({"Other words"})}},
                       c.cut, "\r");
    EXPECT_EQ(run.outcome, PostOutcome::kStop) << c.fullFile;
    EXPECT_TRUE(run.fileClosed) << c.fullFile;
    EXPECT_EQ(fixture.board.MessageCount(1), 0u) << c.fullFile;
    EXPECT_EQ(call.User().messagesPosted, 0) << c.fullFile;
    std::string printed = call.Printed();
    EXPECT_TRUE(ShowsOnce(printed, kPostingError)) << c.fullFile << "\n" << printed;
    EXPECT_EQ(printed.find("Dupe or Null"), std::string::npos) << c.fullFile;
    std::string log = fixture.board.ReadFile("board.log");
    EXPECT_NE(log.find(std::strerror(ENOSPC)), std::string::npos) << c.fullFile << "\n" << log;
    for (const char* work : {"node1/msgtmp.", "node1/msgtmp2."})
      EXPECT_FALSE(std::filesystem::is_regular_file(fixture.board.Dir() + work))
          << c.fullFile << ": " << work;
  }
}

}  // namespace

namespace {

// The activity log is taken once for a reply file's records, not once a
// reply, and let go before the error's prompt, so that no other node waits
// for it while the caller reads the error.
TEST(PostReplies, TheActivityLogIsTakenOnceAndLetGoBeforeTheErrorsPrompt) {
  ReplyBoard fixture;
  std::filesystem::create_directories(fixture.board.Dir() + "msgbase");
  // Only area 3's text file is full, so FIRST and SECOND go through to area 1 before THIRD fails,
  // and FOURTH tells whether anything was posted after the failure.
  std::filesystem::create_symlink("/dev/full", fixture.board.Dir() + "msgbase/area3.jdt");
  DoorSession call(fixture.board);
  PostRun run = Post(call, fixture.board,
                     {{.to = "FIRST", .text = Lines({"One"})},
                      {.to = "SECOND", .text = Lines({"Two"})},
                      {.to = "THIRD", .conference = 3, .text = Lines({"Three"})},
                      {.to = "FOURTH", .text = Lines({"Four"})}},
                     false, "\r");
  EXPECT_EQ(run.outcome, PostOutcome::kStop);
  EXPECT_EQ(fixture.board.MessageCount(1), 2u);
  EXPECT_EQ(fixture.board.ActivityLog().size(), 2u);

  // Opening LOG.$$$ counts as taking the log and deleting it as letting it go. Three replies are
  // tried before the stop, so a log taken anew for each reply would give more than one.
  int takes = 0;
  bool letGo = false, letGoBeforePrompt = false;
  for (const board::TraceEntry& entry : call.Calls().entries) {
    bool lock = entry.arguments.find("LOG.$$$") != std::string::npos;
    if (entry.service == "FileOpen" && lock) ++takes;
    if (entry.service == "FileDelete" && lock) letGo = true;
    // Copies letGo as it stands when the error is printed; a delete that comes later in the trace
    // does not change the result.
    if (entry.service == "HostPrintf" && entry.arguments.find("Error posting message") != std::string::npos)
      letGoBeforePrompt = letGo;
  }
  EXPECT_EQ(takes, 1);
  EXPECT_TRUE(letGoBeforePrompt);
}

}  // namespace
