// Replies with the QWKE key: the field lines a reader writes, threads under
// the messages of the caller's last packet, and TODOOR.EXT.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "areas/area_filter.h"
#include "board/jam/jam_crc.h"
#include "board/jam/jam_reader.h"
#include "board/msgbase/message_base.h"
#include "host/door_file.h"
#include "qwk/create_mail_and_download.h"
#include "qwk/long_fields.h"
#include "rep/post_replies.h"
#include "tests/harness/door_session.h"
#include "tests/qwk/packet_support.h"
#include "tests/rep/reply_packet.h"

namespace {

using harness::DoorSession;
using harness::FixtureBoard;
using reptest::Lines;
using reptest::Reply;
using reptest::ReplyFile;

// Sixty characters, far over the 25 of a header field, and still only 64 with "Re: " in front,
// below the 71 at which a longer subject is cut. So the round trip can expect it back whole.
const std::string kSubject60 = "Building a packet from many areas at once, and reading it ok";
// Thirty characters: a header field holds only "Bartholomew Featherstoneh", so a full name in the
// base can only have come from a field line. It stays under the 35 that the base holds for a name.
const std::string kName30 = "Bartholomew Featherstonehaugh2";
// A C string, not a std::string: two of them, or one and a literal, cannot be joined with +, which
// is why some texts below wrap it in std::string(kEnd) first.
constexpr const char* kEnd = "\xe3";

// A board whose packet (number 42, from areas 1 and 3) the caller has taken.
struct ThreadBoard {
  FixtureBoard board;
  // Message numbers within their own area: 1 for local, 1 for echo, 2 for other. The packet
  // numbers the same three messages 1, 2 and 3 straight through, and those are the numbers a reply
  // gives as its reference.
  long local = 0, echo = 0, other = 0;
  ThreadBoard() {
    // With Serial at 41 the packet made below is number 42, so replies to it must carry "MYBB42"
    // in their first block.
    board.Ini("Id", "MYBB").Ini("Serial", "41").Ini("QWKE", "YES");
    board.Setting("address", "2:280/464").Setting("fidonet", "yes");
    board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"})
        .Area({.number = 3, .name = "Echo", .qwkTag = "ECHO", .network = true});
    local = board.Message(1, {.from = kName30, .subject = kSubject60});
    echo = board.Message(3, {.from = "Carl Coder", .subject = "Echo is up"});
    other = board.Message(3, {.from = "Dana Dee", .subject = "Greetings"});
    DoorSession call(board, {.ansi = false});
    // The areas are selected inside the call and before the packet is built, as the packet takes
    // its messages from the selected areas.
    call.Run([] {
      SetAreaBit(1, true);
      SetAreaBit(3, true);
      CreateMailAndDownload();
    }, "y");
    std::string unpack = "unzip -q -o '" + board.NodeDir() + "MYBB42.QWK' -d '" + board.Dir() +
                         "packet' >/dev/null 2>&1";
    // An EXPECT, because a fatal ASSERT returns from the function and does not compile in a
    // constructor. A failed unpacking therefore shows up again in the test that reads
    // packet/MESSAGES.DAT.
    EXPECT_EQ(std::system(unpack.c_str()), 0) << unpack;
  }
};

// Posts the node's DEMO.MSG with the QWKE key's run, from inside a call.
void PostDemoMsgWithTheKey(const std::string& areaChanges = "") {
  // The bare name is found in the node's directory only while a call is running, so this must be
  // called from within DoorSession::Run, after node1/DEMO.MSG has been written.
  DoorFile file("DEMO.MSG", kFileRead);
  ReplyRun run;
  run.qwke = true;
  // The name of a file with area changes in the node's directory; empty when the replies come
  // without one.
  run.areaChanges = areaChanges;
  PostReplies(file, run);
}

// Posts reply file bytes with the QWKE key's run, in a call of its own.
void PostQwke(FixtureBoard& board, const std::string& bytes) {
  board.WriteFile("node1/DEMO.MSG", bytes);
  // A session separate from the one that built the packet, so what is known about that packet has
  // to come from the board's files and not from memory.
  DoorSession call(board);
  call.Run([] { PostDemoMsgWithTheKey(); });
}

// Reads the text from the files of the base, where lines end in a carriage return. A failed read
// is reported but does not stop the test, which then compares an empty or partial text.
std::string StoredText(FixtureBoard& board, int area, uint32_t number) {
  board::jam::Reader reader;
  EXPECT_TRUE(reader.Open(board.Dir() + "msgbase/area" + std::to_string(area)).ok());
  std::string text;
  EXPECT_TRUE(reader.ReadText(board.StoredMessage(area, number).fixed, text).ok());
  return text;
}

// The packet as a reader reads it: each message's field lines taken.
std::vector<qwk::LongFields> ReadersFields(const std::string& messages) {
  std::vector<qwk::LongFields> fields;
  for (const packet_test::PacketMessage& message : packet_test::MessagesOf(messages)) {
    // A fresh object for each message, so that a message without field lines does not show those
    // of the one before. Entry 0 belongs to message 1 of the packet.
    qwk::LongFields taken;
    qwk::TakeLongFields(message.text, taken);
    fields.push_back(taken);
  }
  return fields;
}

TEST(QwkeReplies, ALongSubjectAndNameMakeTheRoundTripAndTheReplyIsThreaded) {
  ThreadBoard fixture;
  std::vector<qwk::LongFields> read = ReadersFields(fixture.board.ReadFile("packet/MESSAGES.DAT"));
  // Fatal, since the lines below index into the list.
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].subject, kSubject60);
  EXPECT_EQ(read[0].from, kName30);

  // As the reader answers message 1 of the packet: the header's fields cut
  // to 25, the whole ones in the lines at the top, a blank line after them.
  const std::string subject = "Re: " + read[0].subject;
  // The text is 137 bytes: 35 for the To: line, 74 for the Subject: line, 1 for the blank line and
  // 27 for the body. It fills two blocks of 128 with 119 blanks behind it, which must not reach
  // the base.
  Reply reply{.to = read[0].from.substr(0, 25), .subject = subject.substr(0, 25),
              .text = "To: " + read[0].from + kEnd + "Subject: " + subject + kEnd + kEnd +
                      Lines({"Thanks for the packet.", "Bye"}),
              .pad = ' ', .reference = "1"};
  PostQwke(fixture.board, ReplyFile({reply}, "MYBB42"));

  // Number 2, as the area already held the message that is answered.
  board::jam::Message posted = fixture.board.StoredMessage(1, 2);
  EXPECT_EQ(posted.Find(board::jam::kSubject), subject);
  EXPECT_EQ(posted.Find(board::jam::kReceiverName), kName30);
  // The header says "SOMEONE ELSE", the default of Reply; the sender stored is the caller,
  // whatever the reader wrote.
  EXPECT_EQ(posted.Find(board::jam::kSenderName), "Demo Caller");
  EXPECT_EQ(StoredText(fixture.board, 1, 2), "Thanks for the packet.\rBye\r")
      << "neither the lines nor the padding are posted, and a local area gets no origin";
  EXPECT_EQ(posted.fixed.replyTo, static_cast<uint32_t>(fixture.local));
  EXPECT_EQ(posted.Find(board::jam::kReplyId), "") << "no MSGID to answer in a local area";
  // The link runs both ways: the reply names the original in replyTo, and the original names its
  // first reply here.
  EXPECT_EQ(fixture.board.StoredMessage(1, static_cast<uint32_t>(fixture.local)).fixed.reply1st, 2u);
}

TEST(QwkeReplies, RepliesInANetworkAreaCarryTheOriginalsMsgIdAndJoinItsReplyChain) {
  ThreadBoard fixture;
  // Two replies to packet message 2 (the echo's first message), one to
  // message 3, one to message 2 in another area, and one to a number the
  // packet never had.
  PostQwke(fixture.board,
           ReplyFile({{.to = "CARL CODER", .subject = "Re: Echo is up", .conference = 3,
                       .text = Lines({"First answer"}), .reference = "2"},
                      {.to = "CARL CODER", .subject = "Re: Echo is up", .conference = 3,
                       .text = Lines({"Second answer"}), .reference = "2"},
                      {.to = "DANA DEE", .subject = "Re: Greetings", .conference = 3,
                       .text = Lines({"Hi Dana"}), .reference = "3"},
                      {.to = "CARL CODER", .subject = "Elsewhere", .conference = 1,
                       .text = Lines({"Not here"}), .reference = "2"},
                      {.to = "ALL", .subject = "Nothing", .conference = 3,
                       .text = Lines({"Unknown"}), .reference = "99"}},
                     "MYBB42"));
  // Area 3 held two messages, so its four replies get 3 to 6 in file order. The one sent to area 1
  // does not count here; it becomes message 2 there.
  const uint32_t first = 3, second = 4, toDana = 5, unknown = 6;
  const uint32_t echo = static_cast<uint32_t>(fixture.echo);
  std::string msgId = fixture.board.StoredMessage(3, echo).Find(board::jam::kMsgId);
  // Without this check an original that has no MSGID would let the comparisons of empty strings
  // below pass.
  ASSERT_FALSE(msgId.empty());
  for (uint32_t reply : {first, second}) {
    board::jam::Message posted = fixture.board.StoredMessage(3, reply);
    EXPECT_EQ(posted.fixed.replyTo, echo) << reply;
    EXPECT_EQ(posted.Find(board::jam::kReplyId), msgId) << reply;
    EXPECT_EQ(posted.fixed.replyCrc, board::jam::LowerCaseCrc(msgId)) << reply;
  }
  // The chain for two replies to one message: the original points to 3, 3 points to 4, and 4 ends
  // it with 0. The second reply must be hung behind the first and not replace it in reply1st.
  EXPECT_EQ(fixture.board.StoredMessage(3, echo).fixed.reply1st, first);
  EXPECT_EQ(fixture.board.StoredMessage(3, first).fixed.replyNext, second);
  EXPECT_EQ(fixture.board.StoredMessage(3, second).fixed.replyNext, 0u);
  EXPECT_EQ(fixture.board.StoredMessage(3, toDana).fixed.replyTo, static_cast<uint32_t>(fixture.other));
  EXPECT_EQ(fixture.board.StoredMessage(1, 2).fixed.replyTo, 0u)
      << "message 2 of the packet is another area's";
  // A reference the packet does not know leaves the reply unthreaded, but it is still posted.
  EXPECT_EQ(fixture.board.StoredMessage(3, unknown).fixed.replyTo, 0u);
  EXPECT_EQ(fixture.board.StoredMessage(3, unknown).Find(board::jam::kReplyId), "");
}

TEST(QwkeReplies, RepliesFromAnotherPacketOrWithoutTheKeyAreNotThreaded) {
  struct Case {
    const char* name;
    const char* bbsId;
    bool qwke;
    bool tornMap = false;  // the caller's map with three bytes too many
  };
  // Each case differs from a reply that would be threaded in one thing only: the number, its
  // absence, the key or the map.
  for (const Case& c : {Case{"an older packet", "MYBB41", true}, Case{"no packet number", "MYBB", true},
                        Case{"the key off", "MYBB42", false}, Case{"a torn map", "MYBB42", true, true}}) {
    ThreadBoard fixture;
    if (c.tornMap) {
      const std::string map = "module/PKT00001.MAP";
      // Were the map missing or named otherwise, the write below would create a file nobody reads
      // and the case would prove nothing.
      ASSERT_TRUE(fixture.board.Exists(map));
      fixture.board.WriteFile(map, fixture.board.ReadFile(map) + "xyz");
    }
    std::string bytes = ReplyFile({{.to = "CARL CODER", .subject = "Re: Echo is up", .conference = 3,
                                    .text = "Subject: A long one" + std::string(kEnd) + kEnd + "Text" + kEnd,
                                    .reference = "2"}},
                                  c.bbsId);
    if (c.qwke) {
      PostQwke(fixture.board, bytes);
    } else {
      fixture.board.WriteFile("node1/DEMO.MSG", bytes);
      DoorSession call(fixture.board);
      call.Run([] {
        DoorFile file("DEMO.MSG", kFileRead);
        PostReplies(file, false);
      });
      // Only this branch can ask, because PostQwke keeps its session to itself.
      EXPECT_TRUE(call.CallsOf("HostSetReplyTo").empty()) << c.name;
    }
    board::jam::Message posted = fixture.board.StoredMessage(3, 3);
    EXPECT_EQ(posted.fixed.replyTo, 0u) << c.name;
    // Threading and field lines are independent: a packet that may not be threaded still has its
    // Subject: line taken when the key is on.
    EXPECT_EQ(posted.Find(board::jam::kSubject), c.qwke ? "A long one" : "Re: Echo is up") << c.name;
    // Eleven characters tell the cases apart: "Text", its line end and the start of the added tear
    // line, or the field line left standing as text.
    EXPECT_EQ(StoredText(fixture.board, 3, 3).substr(0, 11),
              c.qwke ? "Text\r--- Ve" : "Subject: A ")
        << c.name << ": without the key the lines are text";
  }
}

TEST(QwkeReplies, FieldLinesAreTakenOnlyAsReadersWriteThem) {
  // Longer than the limits of 71 and 35, so that the first case sees both cuts.
  const std::string longSubject(80, 's'), longName(40, 'n');
  struct Case {
    const char* name;
    std::string text;
    std::string to, subject, posted;
  };
  // In the second case the blank is character 25, the last the header could hold, and the X
  // follows it. In the last case the Subject: line takes 130 bytes with its end, so it crosses the
  // 128-byte block and the To: line begins in the second one.
  const Case cases[] = {
      {"cut to what the base holds",
       "Subject: " + longSubject + kEnd + "To: " + longName + kEnd + kEnd + "Body" + kEnd,
       std::string(35, 'n'), std::string(71, 's'), "Body\r"},
      {"a name with a blank where the header's field ends",
       "To: Bartholomew Featherstone X" + std::string(kEnd) + kEnd + "Body" + kEnd,
       "Bartholomew Featherstone X", "Hello", "Body\r"},
      {"a From: line never names the sender", "From: Somebody Else" + std::string(kEnd) + kEnd + "Body" + kEnd,
       "Bob", "Hello", "Body\r"},
      {"no blank line after them: text",
       "Subject: Not taken" + std::string(kEnd) + "Body" + kEnd, "Bob", "Hello",
       "Subject: Not taken\rBody\r"},
      {"a line among the text: text", "Body" + std::string(kEnd) + "To: Nobody" + kEnd + kEnd,
       "Bob", "Hello", "Body\rTo: Nobody\r\r"},
      {"lines across two blocks",
       "Subject: " + std::string(120, 'x') + kEnd + "To: Ann Long" + kEnd + kEnd + "Body" + kEnd,
       "Ann Long", std::string(71, 'x'), "Body\r"},
  };
  for (const Case& c : cases) {
    FixtureBoard board;
    board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"});
    // The header's name is in capitals and is stored as "Bob", so an expected "Bob" means that no
    // field line replaced it.
    PostQwke(board, ReplyFile({{.to = "BOB", .subject = "Hello", .text = c.text, .pad = ' '}}));
    board::jam::Message posted = board.StoredMessage(1, 1);
    EXPECT_EQ(posted.Find(board::jam::kSubject), c.subject) << c.name;
    EXPECT_EQ(posted.Find(board::jam::kReceiverName), c.to) << c.name;
    EXPECT_EQ(posted.Find(board::jam::kSenderName), "Demo Caller") << c.name;
    EXPECT_EQ(StoredText(board, 1, 1), c.posted) << c.name;
  }
}

// Field lines that would drive a terminal or confuse a program reading
// the base: what is stored for other callers (and logged) has a "?" for
// each control byte and for each escape sequence as a whole.
TEST(QwkeReplies, ControlBytesInFieldLinesAreStoredAsMarks) {
  struct Case {
    const char* name;
    std::string lines;
    std::string to, subject;
  };
  // A sequence gives one mark however long it is: the colour code before ALERT and the whole
  // window title after it become "Red ?ALERT?". One that is not finished ends with its line, so
  // the next field is still read. Some literals are split because a hex escape swallows the hex
  // digits after it: "\x1b" followed by "cC" would be read as one number.
  const Case cases[] = {
      {"a colour and a window title",
       "Subject: Red \x1b[31mALERT\x1b]0;pwned\x07" + std::string(kEnd), "Bob", "Red ?ALERT?"},
      {"a title ended by ESC \\, a reset, a bell, a delete",
       "Subject: A\x1b]2;x\x1b\\B\x1b" "cC\x07" "D\x7f" + std::string(kEnd), "Bob", "A?B?C?D?"},
      {"a clear screen and a cursor move in the addressee",
       "To: Ann\x1b[2J\x1b[1;1H Long" + std::string(kEnd), "Ann?? Long", "Hello"},
      {"a tab, a form feed and colour codes",
       "To: \x01\x02" "Ann\tLong\x0c" + std::string(kEnd), "??Ann?Long?", "Hello"},
      {"sequences the line ends in the middle of",
       "To: Ann\x1b[3" + std::string(kEnd) + "Subject: Hi\x1b]0;no end" + kEnd, "Ann?", "Hi?"},
      {"letters that only look like a sequence, and a lone escape",
       "Subject: [31m stays\x1b" + std::string(kEnd), "Bob", "[31m stays?"},
  };
  for (const Case& c : cases) {
    FixtureBoard board;
    board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"});
    // The lines already end in 0xE3, so this second one makes the blank line without which they
    // would be taken as text.
    PostQwke(board, ReplyFile({{.to = "BOB", .subject = "Hello", .text = c.lines + kEnd + "Body" + kEnd}}));
    board::jam::Message posted = board.StoredMessage(1, 1);
    EXPECT_EQ(posted.Find(board::jam::kReceiverName), c.to) << c.name;
    EXPECT_EQ(posted.Find(board::jam::kSubject), c.subject) << c.name;
    std::vector<ActivityRecord> log = board.ActivityLog();
    // The record is read by index below, and one reply must leave exactly one record.
    ASSERT_EQ(log.size(), 1u) << c.name;
    EXPECT_EQ(std::string(log[0].text), c.to) << c.name << ": the reply's record";
  }
}

// TODOOR.EXT goes through the checks of a control message, with its lines
// and records, and is gone once read.
TEST(QwkeReplies, AreaChangesAddAndDropAsControlMessagesDo) {
  FixtureBoard board;
  board.Ini("Id", "MYBB");
  board.Area({.number = 1, .name = "One", .qwkTag = "ONE"})
      .Area({.number = 2, .name = "Two", .qwkTag = "TWO"})
      .Area({.number = 5, .name = "Net", .qwkTag = "NET", .netmail = true})
      .Area({.number = 6, .name = "Staff", .qwkTag = "STAFF", .accessLevel = 100})
      .Area({.number = 12, .name = "Twelve", .qwkTag = "TWELVE"})
      .Area({.number = 2897, .name = "Beyond", .qwkTag = "BEYOND"});
  // Three lines can succeed: the drop of 1 and the additions of 2 and 12, where "g" adds just as
  // "a" does and the case of the letters does not matter. Areas 9, 6, 5 and 2897 are each refused
  // for a different reason, and the last two lines are malformed.
  board.WriteFile("node1/TODOOR.EXT",
                  "AREA 1 D\r\nAREA 2 a\r\narea 12 g\r\nAREA 9 a\r\nAREA 6 D\r\nAREA 5 a\r\n"
                  "AREA 2897 a\r\nAREA 1 x\r\nnonsense\r\n");
  // No replies at all, and a packet number that matches nothing: the area changes depend on the
  // board's ID, not on the number after it.
  board.WriteFile("node1/DEMO.MSG", ReplyFile({}, "MYBB7"));
  DoorSession call(board);
  bool one = false, two = false, six = false, twelve = false;
  call.Run([&] {
    // Both areas start selected, so that the drop of 1 is seen and the refused drop of 6 is seen
    // to change nothing.
    SetAreaBit(1, true);
    SetAreaBit(6, true);
    PostDemoMsgWithTheKey("TODOOR.EXT");
    one = IsAreaBitSet(1), two = IsAreaBitSet(2), six = IsAreaBitSet(6), twelve = IsAreaBitSet(12);
  });
  EXPECT_FALSE(one);
  EXPECT_TRUE(two);
  EXPECT_TRUE(six) << "no access: unchanged";
  EXPECT_TRUE(twelve);
  const std::string control = "\n\x07 * ControlMessage                            | Area \x03";
  const std::string shown[] = {
      control + "1\x07 Dropped", control + "2\x07 Added", control + "12\x07 Added",
      "\n\x07 * Message to \x03Tarnixqwk" + std::string(21, ' ') + " \x07| Area \x03" "9\x11 # AREA UNDEFINED",
      "| Area \x03" "6\x11 # NO ACCESS", "| Area \x03" "5\x11 # NETMAIL BOARD",
      control + "2897\x11 Cannot be selected"};
  std::string printed = call.Printed();
  size_t at = 0;
  for (const std::string& line : shown) {
    size_t found = printed.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << "\n" << printed;
    // The search goes on from the last match, which also checks the order. After a miss the
    // position stays, so one absent line does not make the others fail.
    if (found != std::string::npos) at = found;
  }
  std::vector<ActivityRecord> log = board.ActivityLog();
  ASSERT_EQ(log.size(), 3u) << "one record for each change";
  // Kind 3 is a drop and kind 4 an addition; refused and malformed lines leave no record.
  EXPECT_EQ(log[0].kind, 3);
  EXPECT_EQ(log[1].kind, 4);
  EXPECT_EQ(+log[2].value, 12);
  EXPECT_FALSE(board.Exists("node1/TODOOR.EXT")) << "never applied twice";
}

TEST(QwkeReplies, AnotherBoardsPacketChangesNoArea) {
  FixtureBoard board;
  board.Ini("Id", "MYBB");
  board.Area({.number = 2, .name = "Two", .qwkTag = "TWO"});
  board.WriteFile("node1/TODOOR.EXT", "AREA 2 a\r\n");
  board.WriteFile("node1/DEMO.MSG", ReplyFile({}, "ELSE3"));
  DoorSession call(board);
  // Starts as true, so the test fails if the call never gets as far as reading the bit.
  bool two = true;
  call.Run([&] {
    PostDemoMsgWithTheKey("TODOOR.EXT");
    two = IsAreaBitSet(2);
  });
  EXPECT_FALSE(two);
  EXPECT_FALSE(board.Exists("module/VELQUIN.DAT"));
}

}  // namespace
