// The files the board writes, byte by byte against the JAM format.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "board/jam/jam_crc.h"
#include "board/jam/jam_writer.h"
#include "board/msgbase/message_base.h"
#include "jam_test_support.h"

namespace {

using jamtest::LE16;
using jamtest::LE32;
using jamtest::ReadFile;
using jamtest::U32;

std::string SubfieldBytes(uint16_t id, const std::string& data) {
  return LE16(id) + LE16(0) + LE32(static_cast<uint32_t>(data.size())) + data;
}

long Post(board::MessageBase& base, jamtest::TempBoard& board, uint16_t area, const std::string& from,
          const std::string& to, const std::string& subject, const std::string& text, bool priv) {
  std::string work = board.Dir() + "msgtmp.";
  jamtest::WriteFile(work, text);
  return base.PostMessage(from, to, subject, area, priv, work);
}

TEST(JamCrc, GivesTheFormatsCheckValueAndLowerCasesNames) {
  EXPECT_EQ(board::jam::Crc("123456789"), 0x340BC6D9u);
  EXPECT_EQ(board::jam::Crc(""), 0xFFFFFFFFu);
  EXPECT_EQ(board::jam::LowerCaseCrc("Demo CALLER"), board::jam::Crc("demo caller"));
  // Only A-Z are lowered: other bytes go in as they are.
  EXPECT_NE(board::jam::LowerCaseCrc("\xC4"), board::jam::Crc("\xE4"));
}

TEST(JamWriter, NewBaseIsABaseHeaderAndThreeEmptyFiles) {
  jamtest::TempBoard board;
  std::string stem = board.Stem("fresh");
  ASSERT_TRUE(board::jam::CreateBase(stem, 0x01020304u).ok());

  std::string expected = "JAM" + std::string(1, '\0') + LE32(0x01020304u) + LE32(0) + LE32(0) +
                         LE32(0xFFFFFFFFu) + LE32(1) + std::string(1000, '\0');
  EXPECT_EQ(ReadFile(stem + ".jhr"), expected);
  for (const char* extension : {".jdt", ".jdx", ".jlr"}) {
    EXPECT_TRUE(jamtest::Exists(stem + extension)) << extension;
    EXPECT_EQ(ReadFile(stem + extension), "") << extension;
  }
  // Making it again leaves it as it stands.
  ASSERT_TRUE(board::jam::CreateBase(stem, 7).ok());
  EXPECT_EQ(ReadFile(stem + ".jhr"), expected);
}

TEST(JamWriter, PostedMessagesHaveExactHeadersSubfieldsIndexAndText) {
  jamtest::TempBoard board;
  board.AddArea(1, "general");
  board::MessageBase base(board.config);
  std::time_t before = std::time(nullptr);
  ASSERT_EQ(Post(base, board, 1, "Sam Sysop", "All", "Welcome", "Line one\r\nLine two\r\n", false), 1)
      << base.LastError();
  ASSERT_EQ(Post(base, board, 1, "Demo Caller", "Sam Sysop", "Re: Welcome", "Thanks\nBye", true), 2)
      << base.LastError();
  std::time_t after = std::time(nullptr);

  std::string stem = board.Stem("general");
  EXPECT_EQ(ReadFile(stem + ".jdt"), "Line one\rLine two\rThanks\rBye");

  std::string jhr = ReadFile(stem + ".jhr");
  EXPECT_EQ(U32(jhr, 8), 2u) << "ModCounter";
  EXPECT_EQ(U32(jhr, 12), 2u) << "ActiveMsgs";
  EXPECT_EQ(U32(jhr, 20), 1u) << "BaseMsgNum";

  std::string sub1 = SubfieldBytes(2, "Sam Sysop") + SubfieldBytes(3, "All") + SubfieldBytes(6, "Welcome");
  std::string sub2 = SubfieldBytes(2, "Demo Caller") + SubfieldBytes(3, "Sam Sysop") +
                     SubfieldBytes(6, "Re: Welcome");
  const size_t second = 1024 + 76 + sub1.size();
  ASSERT_EQ(jhr.size(), second + 76 + sub2.size());

  struct Expect { size_t at; std::string sub; uint32_t number, attribute, txtOffset, txtLen; };
  for (const Expect& e : {Expect{1024, sub1, 1, 0x00800001u, 0, 18},
                          Expect{second, sub2, 2, 0x00800005u, 18, 10}}) {
    SCOPED_TRACE(e.number);
    EXPECT_EQ(jhr.substr(e.at, 4), std::string("JAM\0", 4));
    EXPECT_EQ(jamtest::U16(jhr, e.at + 4), 1) << "Revision";
    EXPECT_EQ(jamtest::U16(jhr, e.at + 6), 0);
    EXPECT_EQ(U32(jhr, e.at + 8), e.sub.size()) << "SubfieldLen";
    EXPECT_EQ(U32(jhr, e.at + 12), 0u) << "TimesRead";
    EXPECT_EQ(U32(jhr, e.at + 16), 0xFFFFFFFFu) << "MSGIDcrc";
    EXPECT_EQ(U32(jhr, e.at + 20), 0xFFFFFFFFu) << "REPLYcrc";
    for (size_t field = 24; field < 36; field += 4) EXPECT_EQ(U32(jhr, e.at + field), 0u) << field;
    // DateWritten: local seconds, so the UTC fields of it are today's local clock.
    std::tm local{};
    localtime_r(&before, &local);
    uint32_t written = U32(jhr, e.at + 36);
    EXPECT_GE(written, static_cast<uint32_t>(before + local.tm_gmtoff));
    EXPECT_LE(written, static_cast<uint32_t>(after + local.tm_gmtoff));
    EXPECT_EQ(U32(jhr, e.at + 40), 0u);
    EXPECT_EQ(U32(jhr, e.at + 44), 0u);
    EXPECT_EQ(U32(jhr, e.at + 48), e.number) << "MessageNumber";
    EXPECT_EQ(U32(jhr, e.at + 52), e.attribute) << "Attribute";
    EXPECT_EQ(U32(jhr, e.at + 56), 0u);
    EXPECT_EQ(U32(jhr, e.at + 60), e.txtOffset);
    EXPECT_EQ(U32(jhr, e.at + 64), e.txtLen);
    EXPECT_EQ(U32(jhr, e.at + 68), 0xFFFFFFFFu) << "PasswordCRC";
    EXPECT_EQ(U32(jhr, e.at + 72), 0u) << "Cost";
    EXPECT_EQ(jhr.substr(e.at + 76, e.sub.size()), e.sub);
  }

  EXPECT_EQ(ReadFile(stem + ".jdx"), LE32(board::jam::Crc("all")) + LE32(1024) +
                                         LE32(board::jam::Crc("sam sysop")) +
                                         LE32(static_cast<uint32_t>(second)));
}

TEST(JamWriter, AreaKindsGiveTheirTypeBitsAndNetworkAreasAMsgId) {
  jamtest::TempBoard board;
  board.AddArea(1, "local");
  board.AddArea(2, "netmail").netmail = true;
  board.AddArea(3, "echo").network = true;
  board::MessageBase base(board.config);
  for (uint16_t area : {1, 2, 3})
    ASSERT_EQ(Post(base, board, area, "A", "B", "S", "x", false), 1) << area << base.LastError();

  EXPECT_EQ(U32(ReadFile(board.Stem("local.jhr")), 1024 + 52), 0x00800001u);
  EXPECT_EQ(U32(ReadFile(board.Stem("netmail.jhr")), 1024 + 52), 0x02000001u);

  std::string jhr = ReadFile(board.Stem("echo.jhr"));
  EXPECT_EQ(U32(jhr, 1024 + 52), 0x01000001u);
  std::string names = SubfieldBytes(2, "A") + SubfieldBytes(3, "B") + SubfieldBytes(6, "S");
  size_t at = 1024 + 76 + names.size();
  EXPECT_EQ(jhr.substr(at, 8 + 9), SubfieldBytes(0, "2:280/464"));
  at += 8 + 9;
  ASSERT_EQ(jamtest::U16(jhr, at), 4) << "MSGID";
  uint32_t length = U32(jhr, at + 4);
  std::string msgId = jhr.substr(at + 8, length);
  ASSERT_EQ(msgId.size(), std::string("2:280/464 01234567").size());
  EXPECT_EQ(msgId.substr(0, 10), "2:280/464 ");
  EXPECT_EQ(msgId.substr(10).find_first_not_of("0123456789abcdef"), std::string::npos) << msgId;
  EXPECT_EQ(U32(jhr, 1024 + 16), board::jam::Crc(msgId)) << "MSGIDcrc";
  EXPECT_EQ(U32(jhr, 1024 + 8), at + 8 + length - 1024 - 76) << "SubfieldLen";

  // A second post gets another id.
  ASSERT_EQ(Post(base, board, 3, "A", "B", "S", "y", false), 2);
  jhr = ReadFile(board.Stem("echo.jhr"));
  size_t secondAt = U32(ReadFile(board.Stem("echo.jdx")), 12);
  EXPECT_NE(U32(jhr, secondAt + 16), U32(jhr, 1024 + 16));
}

TEST(JamWriter, LastReadRecordsAreRewrittenInPlaceByUserNumber) {
  jamtest::TempBoard board;
  board.AddArea(1, "general");
  board::MessageBase base(board.config);
  base.SetLastRead(1, 7, "Demo Caller", 5);
  base.SetLastRead(1, 9, "Sam Sysop", 2);
  base.SetLastRead(1, 7, "Demo Caller", 3);

  const uint32_t demo = board::jam::Crc("demo caller"), sam = board::jam::Crc("sam sysop");
  EXPECT_EQ(ReadFile(board.Stem("general.jlr")),
            LE32(demo) + LE32(7) + LE32(3) + LE32(5) + LE32(sam) + LE32(9) + LE32(2) + LE32(2));
  EXPECT_EQ(base.GetLastRead(1, 7, "Demo Caller"), 3u);
  EXPECT_EQ(base.GetLastRead(1, 9, "Sam Sysop"), 2u);
  EXPECT_EQ(base.GetLastRead(1, 8, "Nobody"), 0u);
  // Setting the pointer made the base.
  EXPECT_EQ(ReadFile(board.Stem("general.jhr")).size(), 1024u);
}

// A pointer set to what its record holds leaves the file as it is (not
// even written again); any other value, a higher high-read mark, another
// name's CRC or a missing record is written.
TEST(JamWriter, ALastReadRecordThatHoldsTheValueAlreadyIsNotWrittenAgain) {
  struct Case {
    const char* label;
    uint32_t lastRead, highRead, userCrc;
    uint32_t value;
    bool written;
  };
  const uint32_t demo = board::jam::Crc("demo caller");
  const Case cases[] = {
      {"the same pointer", 5, 5, demo, 5, false},
      {"the same pointer below its high mark", 3, 9, demo, 3, false},
      {"another pointer", 5, 5, demo, 4, true},
      {"a pointer above the high mark", 5, 5, demo, 6, true},
      {"the record of a name spelled otherwise", 5, 5, demo + 1, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    jamtest::TempBoard board;
    board.AddArea(1, "general");
    board::MessageBase base(board.config);
    ASSERT_TRUE(base.SetLastRead(1, 7, "Demo Caller", 1));  // makes the base
    const std::string jlr = board.Stem("general.jlr");
    {
      std::FILE* file = std::fopen(jlr.c_str(), "wb");
      ASSERT_NE(file, nullptr);
      std::string record = LE32(c.userCrc) + LE32(7) + LE32(c.lastRead) + LE32(c.highRead);
      std::fwrite(record.data(), 1, record.size(), file);
      std::fclose(file);
    }
    struct timespec old[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
    ASSERT_EQ(utimensat(AT_FDCWD, jlr.c_str(), old, 0), 0);
    EXPECT_TRUE(base.SetLastRead(1, 7, "Demo Caller", c.value));
    struct stat after {};
    ASSERT_EQ(stat(jlr.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec != 946684800, c.written);
    uint32_t high = std::max(c.highRead, c.value);
    EXPECT_EQ(ReadFile(jlr), LE32(c.written ? demo : c.userCrc) + LE32(7) + LE32(c.value) +
                                 LE32(c.written ? high : c.highRead));
  }
}

// A pointer set to what GetLastRead found of it is left alone without a
// look at the file; every other pointer is written as before: one this
// base wrote since it read it, another user's, a record under another
// name's CRC, a caller without a record. Another program's change of the
// record after the read stands, as it stands when it comes after the look.
TEST(MessageBase, APointerSetBackToWhatWasReadIsLeftAloneAndEveryOtherIsWritten) {
  jamtest::TempBoard board;
  board.AddArea(1, "general");
  const std::string jlr = board.Stem("general.jlr");
  const uint32_t demo = board::jam::Crc("demo caller"), sam = board::jam::Crc("sam sysop");
  auto record = [](uint32_t crc, uint32_t user, uint32_t last, uint32_t high) {
    return LE32(crc) + LE32(user) + LE32(last) + LE32(high);
  };
  board::MessageBase base(board.config);
  ASSERT_TRUE(base.SetLastRead(1, 7, "Demo Caller", 5));
  ASSERT_EQ(base.GetLastRead(1, 7, "Demo Caller"), 5u);
  ASSERT_TRUE(base.SetLastRead(1, 7, "Demo Caller", 6));
  ASSERT_TRUE(base.SetLastRead(1, 7, "Demo Caller", 5));  // written after the read: not forgotten
  EXPECT_EQ(ReadFile(jlr), record(demo, 7, 5, 6));

  ASSERT_EQ(base.GetLastRead(1, 7, "Demo Caller"), 5u);
  ASSERT_TRUE(base.SetLastRead(1, 9, "Sam Sysop", 5));   // another user
  ASSERT_TRUE(base.SetLastRead(1, 7, "Demo Caller", 5));
  EXPECT_EQ(ReadFile(jlr), record(demo, 7, 5, 6) + record(sam, 9, 5, 5));

  ASSERT_EQ(base.GetLastRead(1, 7, "Demo Caller"), 5u);
  ASSERT_TRUE(base.SetLastRead(1, 7, "Demo Renamed", 5));  // the name's CRC changed
  EXPECT_EQ(ReadFile(jlr).substr(0, 16), record(board::jam::Crc("demo renamed"), 7, 5, 6));

  ASSERT_EQ(base.GetLastRead(1, 11, "New Caller"), 0u);
  ASSERT_TRUE(base.SetLastRead(1, 11, "New Caller", 0));  // no record yet: one is made
  EXPECT_EQ(ReadFile(jlr).substr(32), record(board::jam::Crc("new caller"), 11, 0, 0));

  ASSERT_EQ(base.GetLastRead(1, 9, "Sam Sysop"), 5u);
  {
    board::MessageBase otherNode(board.config);
    ASSERT_TRUE(otherNode.SetLastRead(1, 9, "Sam Sysop", 8));
  }
  ASSERT_TRUE(base.SetLastRead(1, 9, "Sam Sysop", 5));
  EXPECT_EQ(base.GetLastRead(1, 9, "Sam Sysop"), 8u);
}

// A pointer is written into a base that is whole; one that is missing, or
// whose .jhr is still empty, is made as a new base first; a damaged one
// (its base header cut short or wrong, its index or texts gone) is refused
// and its last-read file left as it was.
TEST(JamWriter, APointerIsWrittenIntoAWholeBaseAndRefusedByADamagedOne) {
  struct Case {
    const char* label;
    void (*damage)(const std::string& stem);
    bool written;
  };
  const Case cases[] = {
      {"a whole base", [](const std::string&) {}, true},
      {"no base", [](const std::string& stem) {
         for (const char* extension : {".jhr", ".jdx", ".jdt", ".jlr"}) std::remove((stem + extension).c_str());
       }, true},
      {"a .jhr still empty", [](const std::string& stem) {
         for (const char* extension : {".jhr", ".jdx", ".jdt"}) jamtest::WriteFile(stem + extension, "");
       }, true},
      {"a base header cut short", [](const std::string& stem) { jamtest::WriteFile(stem + ".jhr", "JAM"); }, false},
      {"a wrong signature", [](const std::string& stem) {
         std::string jhr = ReadFile(stem + ".jhr");
         jhr[0] = 'X';
         jamtest::WriteFile(stem + ".jhr", jhr);
       }, false},
      {"the index gone", [](const std::string& stem) { std::remove((stem + ".jdx").c_str()); }, false},
      {"the texts gone", [](const std::string& stem) { std::remove((stem + ".jdt").c_str()); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    jamtest::TempBoard board;
    const std::string stem = board.Stem("general");
    ASSERT_TRUE(board::jam::WriteLastRead(stem, 9, 99, 4, 1700000000u).ok());
    c.damage(stem);
    const std::string left = jamtest::Exists(stem + ".jlr") ? ReadFile(stem + ".jlr") : "";
    EXPECT_EQ(board::jam::WriteLastRead(stem, 7, 77, 5, 1700000000u).ok(), c.written);
    const std::string mine = LE32(77) + LE32(7) + LE32(5) + LE32(5);
    EXPECT_EQ(ReadFile(stem + ".jlr"), c.written ? left + mine : left);
    if (!c.written) continue;
    board::jam::Reader reader;
    ASSERT_TRUE(reader.Open(stem).ok());
    EXPECT_TRUE(reader.Exists());
  }
}

// ReplyTo at 24, Reply1st at 28, ReplyNext at 32 of a message's header.
struct Links {
  uint32_t replyTo, reply1st, replyNext;
  bool operator==(const Links&) const = default;
};
// Where message number's header starts in the .jhr, as its index record says.
size_t HeaderAt(const std::string& stem, uint32_t number) {
  return U32(ReadFile(stem + ".jdx"), (number - 1) * 8 + 4);
}
Links LinksOf(const std::string& stem, uint32_t number) {
  std::string jhr = ReadFile(stem + ".jhr");
  size_t at = HeaderAt(stem, number);
  return {U32(jhr, at + 24), U32(jhr, at + 28), U32(jhr, at + 32)};
}

uint32_t Add(const std::string& stem, uint32_t replyTo) {
  board::jam::NewMessage message;
  message.replyTo = replyTo;
  message.text = "x";
  uint32_t number = 0;
  EXPECT_TRUE(board::jam::AddMessages(stem, {message}, 1, number).ok());
  return number;
}

TEST(JamWriter, RepliesJoinTheReplyChainOfTheirParentUnderTheLock) {
  jamtest::TempBoard board;
  const std::string stem = board.Stem("threads");
  Add(stem, 0);                       // 1
  EXPECT_EQ(Add(stem, 1), 2u);        // the first reply: the parent's Reply1st
  EXPECT_EQ(Add(stem, 1), 3u);        // the next: the first reply's ReplyNext
  EXPECT_EQ(Add(stem, 2), 4u);        // a reply to a reply starts a chain of its own
  EXPECT_EQ(Add(stem, 99), 5u);       // a parent that is not there: only its ReplyTo
  EXPECT_EQ(LinksOf(stem, 1), (Links{0, 2, 0}));
  EXPECT_EQ(LinksOf(stem, 2), (Links{1, 4, 3}));
  EXPECT_EQ(LinksOf(stem, 3), (Links{1, 0, 0}));
  EXPECT_EQ(LinksOf(stem, 4), (Links{2, 0, 0}));
  EXPECT_EQ(LinksOf(stem, 5), (Links{99, 0, 0}));
  std::string jhr = ReadFile(stem + ".jhr");
  EXPECT_EQ(U32(jhr, 8), 5u) << "ModCounter: one per message added";

  // A link that leads nowhere is taken by the next reply; a chain that
  // loops back on itself does not hold the writer.
  std::string damaged = ReadFile(stem + ".jhr");
  jamtest::PutU32(damaged, HeaderAt(stem, 3) + 32, 77);  // 3's ReplyNext
  jamtest::WriteFile(stem + ".jhr", damaged);
  EXPECT_EQ(Add(stem, 1), 6u);
  EXPECT_EQ(LinksOf(stem, 3).replyNext, 6u);
  damaged = ReadFile(stem + ".jhr");
  jamtest::PutU32(damaged, HeaderAt(stem, 6) + 32, 2);  // 6 back to 2
  jamtest::WriteFile(stem + ".jhr", damaged);
  EXPECT_EQ(Add(stem, 1), 7u);
  EXPECT_EQ(LinksOf(stem, 7), (Links{1, 0, 0}));
}

// Network areas on a board with fidonet: the end of echomail once, right
// below the text's last line, and CHRS.
TEST(MessageBase, NetworkAreasOnAFidonetBoardEndWithOneOriginLine) {
  struct Case {
    const char* name;
    bool fidonet, network;
    std::string text, stored;
  };
  const std::string origin = " * Origin: Harbour BBS (2:280/464)\r";
  const Case cases[] = {
      {"a plain text", true, true, "Hello\r\n", "Hello\r--- Velquin\r" + origin},
      {"a text without a last line end", true, true, "Hello", "Hello\r--- Velquin\r" + origin},
      {"a text ending with a tear line and empty lines", true, true,
       "Hi\r\n--- Reader 1\r\n\r\n  \r\n\r\n", "Hi\r--- Reader 1\r" + origin},
      {"a text ending with empty lines", true, true, "Hi  \r\n\r\n\r\n", "Hi  \r--- Velquin\r" + origin},
      {"a text of empty lines alone", true, true, "\r\n\r\n", "--- Velquin\r" + origin},
      {"a text with its own origin", true, true, "Hi\r\n * Origin: Elsewhere (1:2/3)\r\n",
       "Hi\r * Origin: Elsewhere (1:2/3)\r"},
      {"a local area", true, false, "Hello\r\n", "Hello\r"},
      {"a board without fidonet", false, true, "Hello\r\n", "Hello\r"},
  };
  for (const Case& c : cases) {
    jamtest::TempBoard board;
    board.config.boardName = "Harbour BBS";
    board.config.fidonet = c.fidonet;
    board.AddArea(1, "area").network = c.network;
    board::MessageBase base(board.config);
    ASSERT_EQ(Post(base, board, 1, "A", "B", "S", c.text, false), 1) << c.name << base.LastError();
    EXPECT_EQ(ReadFile(board.Stem("area.jdt")), c.stored) << c.name;
    bool charset = ReadFile(board.Stem("area.jhr")).find(SubfieldBytes(2000, "CHRS: CP437 2")) !=
                   std::string::npos;
    EXPECT_EQ(charset, c.fidonet && c.network) << c.name;
  }
  // Without an address there is no origin to name.
  {
    jamtest::TempBoard board;
    board.config.networkAddress = "";
    board.config.fidonet = true;
    board.AddArea(1, "area").network = true;
    board::MessageBase base(board.config);
    ASSERT_EQ(Post(base, board, 1, "A", "B", "S", "x\r\n", false), 1);
    EXPECT_EQ(ReadFile(board.Stem("area.jdt")), "x\r");
  }
  // A long name is cut so that the origin line keeps to 79 characters.
  jamtest::TempBoard board;
  board.config.boardName = std::string(35, 'N');
  const std::string address = "21:4/158.12@a-rather-long-network-name.example";
  board.config.networkAddress = address;
  board.config.fidonet = true;
  board.AddArea(1, "area").network = true;
  board::MessageBase base(board.config);
  ASSERT_EQ(Post(base, board, 1, "A", "B", "S", "x", false), 1);
  std::string text = ReadFile(board.Stem("area.jdt"));
  std::string last = text.substr(text.rfind('\r', text.size() - 2) + 1);
  EXPECT_EQ(last.size(), 79u + 1) << last;
  EXPECT_EQ(last.substr(last.size() - address.size() - 5), "N (" + address + ")\r");
}

// Texts as other programs store them reach the door with CR LF line ends,
// without zero bytes, and cut to the door's room without halving a line end.
TEST(MessageBase, StoredTextsReachTheDoorWithCrLfEndsAndNoZeros) {
  struct Case {
    std::string stored;
    int room;
    std::string door;
  };
  const Case cases[] = {
      {"one\rtwo\r", 100, "one\r\ntwo\r\n"},
      {"one\ntwo\n", 100, "one\r\ntwo\r\n"},
      {"one\r\ntwo", 100, "one\r\ntwo"},
      {std::string("o\0n\0e\r\0\0", 8), 100, "one\r\n"},
      {std::string(200, '\0') + "x" + std::string(5000, '\0'), 100, "x"},
      {"ab\rcd", 3, "ab"},
      {"ab\rcd", 4, "ab\r\n"},
      {"abcdef", 4, "abcd"},
  };
  for (const Case& c : cases) {
    jamtest::TempBoard board;
    board.AddArea(1, "area");
    board::jam::NewMessage message;
    message.text = c.stored;
    uint32_t number = 0;
    ASSERT_TRUE(board::jam::AddMessages(board.Stem("area"), {message}, 1, number).ok());
    board::MessageBase base(board.config);
    MessageHeader header{};
    ASSERT_TRUE(base.ReadMessage(header, 1, 0));
    std::string text(static_cast<size_t>(c.room) + 1, 'Z');
    base.MessageText(header, text.data(), c.room);
    EXPECT_EQ(std::string(text.c_str()), c.door) << "room " << c.room;
  }
}

}  // namespace
