// Reading bases: what the board wrote, bases made by hand with empty slots
// and deleted messages, and bases damaged one file at a time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <vector>

#include "board/jam/jam_crc.h"
#include "board/jam/jam_reader.h"
#include "board/msgbase/message_base.h"
#include "jam_test_support.h"

namespace {

// A packed record's field, copied out by value.
template <typename T>
T Field(T value) {
  return value;
}

using jamtest::LE16;
using jamtest::LE32;

// How another JAM program may have left a message it removed.
enum class Left {
  kAsWritten,
  kIndexOfZeros,              // its index record all zeros
  kZeroedButSignature,        // its header zeroed but for "JAM\0", subfields dropped
  kNumberZero,                // its header whole but for a MessageNumber of 0
  kEmptied,                   // no subfields, no text, date 0
};

// A message of a hand-made base; `empty` leaves its index slot empty.
struct Slot {
  bool empty = false;
  std::string from = "Sam Sysop", to = "All", subject = "Hi", text = "Hello\r";
  uint32_t attribute = 0x00800001u;
  uint32_t dateWritten = 0;
  bool subfields = true;
  Left left = Left::kAsWritten;
};

// Writes the four files of a base byte by byte, as another JAM program
// would, with slot 0 holding message baseMsgNum.
void BuildBase(const std::string& stem, uint32_t baseMsgNum, const std::vector<Slot>& slots) {
  std::string jhr = std::string("JAM\0", 4) + LE32(0) + LE32(1) + LE32(0) + LE32(0xFFFFFFFFu) +
                    LE32(baseMsgNum) + std::string(1000, '\0');
  std::string jdt, jdx;
  uint32_t active = 0;
  for (size_t i = 0; i < slots.size(); ++i) {
    const Slot& slot = slots[i];
    if (slot.empty) {
      jdx += LE32(0xFFFFFFFFu) + LE32(0xFFFFFFFFu);
      continue;
    }
    if (slot.left == Left::kIndexOfZeros) {
      jdx += LE32(0) + LE32(0);
      continue;
    }
    if (!(slot.attribute & 0x80000000u) && slot.left == Left::kAsWritten) ++active;
    jdx += LE32(board::jam::LowerCaseCrc(slot.to)) + LE32(static_cast<uint32_t>(jhr.size()));
    if (slot.left == Left::kZeroedButSignature) {
      jhr += std::string("JAM\0", 4) + std::string(72, '\0');
      continue;
    }
    bool emptied = slot.left == Left::kEmptied;
    std::string sub;
    for (auto [id, data] : {std::pair<uint16_t, std::string>{2, slot.from}, {3, slot.to},
                            {7, "HandMade 1.0"}, {6, slot.subject}})
      if (slot.subfields && !emptied)
        sub += LE16(id) + LE16(0) + LE32(static_cast<uint32_t>(data.size())) + data;
    std::string text = emptied ? "" : slot.text;
    uint32_t number = slot.left == Left::kNumberZero ? 0 : baseMsgNum + static_cast<uint32_t>(i);
    jhr += std::string("JAM\0", 4) + LE16(1) + LE16(0) + LE32(static_cast<uint32_t>(sub.size())) +
           LE32(0) + LE32(0xFFFFFFFFu) + LE32(0xFFFFFFFFu) + LE32(0) + LE32(0) + LE32(0) +
           LE32(emptied ? 0 : slot.dateWritten) + LE32(0) + LE32(0) + LE32(number) +
           LE32(emptied ? 0 : slot.attribute) + LE32(0) + LE32(static_cast<uint32_t>(jdt.size())) +
           LE32(static_cast<uint32_t>(text.size())) + LE32(0xFFFFFFFFu) + LE32(0) + sub;
    jdt += text;
  }
  jamtest::PutU32(jhr, 12, active);
  jamtest::WriteFile(stem + ".jhr", jhr);
  jamtest::WriteFile(stem + ".jdt", jdt);
  jamtest::WriteFile(stem + ".jdx", jdx);
  jamtest::WriteFile(stem + ".jlr", "");
}

// Another program builds a base of these slots aside and renames it, file
// by file, into the place of stem's.
void ReplaceBase(const std::string& stem, const std::vector<Slot>& slots) {
  const std::string aside = stem + "-new";
  BuildBase(aside, 1, slots);
  for (const char* extension : {".jhr", ".jdt", ".jdx", ".jlr"})
    std::filesystem::rename(aside + extension, stem + extension);
}

// Numbers the board answers for "first above n", then "next", to the end.
std::vector<uint32_t> WalkFrom(board::MessageBase& base, uint16_t area, uint32_t above) {
  std::vector<uint32_t> numbers;
  MessageHeader header{};
  if (!base.ReadMessage(header, area, above)) return numbers;
  do numbers.push_back(Field(header.number));
  while (numbers.size() < 100 && base.ReadNextMessage(header, area));
  return numbers;
}

std::string TextOf(board::MessageBase& base, uint16_t area, uint32_t number, int size = 10239) {
  MessageHeader header{};
  header.number = number;
  header.area = area;
  std::vector<char> text(static_cast<size_t>(size) + 1, 'Z');
  base.MessageText(header, text.data(), size);
  return std::string(text.data());
}

TEST(JamReader, SeeksPastEmptySlotsAndDeletedMessages) {
  jamtest::TempBoard board;
  board.AddArea(1, "hand");
  Slot deleted;
  deleted.attribute |= 0x80000000u;
  Slot empty;
  empty.empty = true;
  // Messages 10 to 15: 11 empty, 12 deleted, 14 and 15 deleted at the end.
  BuildBase(board.Stem("hand"), 10, {Slot{}, empty, deleted, Slot{}, deleted, deleted});
  board::MessageBase base(board.config);

  struct Case { uint32_t above; std::vector<uint32_t> walk; };
  for (const Case& c : {Case{0, {10, 13}}, Case{9, {10, 13}}, Case{10, {13}}, Case{11, {13}},
                        Case{13, {}}, Case{15, {}}, Case{1000, {}}, Case{0xFFFFFFFFu, {}}}) {
    EXPECT_EQ(WalkFrom(base, 1, c.above), c.walk) << "above " << c.above;
  }
  EXPECT_EQ(base.LastError(), "");
  // A deleted message has no text to give.
  EXPECT_EQ(TextOf(base, 1, 12), "");
  EXPECT_EQ(TextOf(base, 1, 13), "Hello\r\n");
}

// Descriptors this process has open.
size_t OpenDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// A first look into an area tells one with nothing above the pointer by its
// base header and the size of its index alone, whatever number the base
// starts at, and leaves nothing of it open; any other base is read as
// before (and stays open for the passes that follow), and
// a damaged one still gives its error.
TEST(JamReader, AFirstLookFindsWhatIsAboveThePointerWhateverTheBaseStartsAt) {
  Slot deleted;
  deleted.attribute |= 0x80000000u;
  struct Case {
    const char* label;
    uint32_t baseMsgNum;
    std::vector<Slot> slots;
    void (*damage)(const std::string& stem);
    uint32_t above;
    std::vector<uint32_t> walk;
    bool error;
    bool leftOpen = true;  // the base stays open for the passes that follow
  };
  auto none = [](const std::string&) {};
  const Case cases[] = {
      {"below the last", 1, {Slot{}, Slot{}, Slot{}}, none, 2, {3}, false},
      {"at the last", 1, {Slot{}, Slot{}, Slot{}}, none, 3, {}, false, false},
      {"past the last", 1, {Slot{}, Slot{}, Slot{}}, none, 90, {}, false, false},
      {"a base from 100, below its first", 100, {Slot{}, Slot{}, Slot{}}, none, 50, {100, 101, 102}, false},
      {"a base from 100, below its last", 100, {Slot{}, Slot{}, Slot{}}, none, 101, {102}, false},
      {"a base from 100, at its last", 100, {Slot{}, Slot{}, Slot{}}, none, 102, {}, false, false},
      {"the last deleted", 1, {Slot{}, deleted}, none, 1, {}, false},
      {"no message yet", 1, {}, none, 0, {}, false, false},
      {"no base", 1, {}, [](const std::string& stem) {
         for (const char* extension : {".jhr", ".jdt", ".jdx", ".jlr"}) std::remove((stem + extension).c_str());
       }, 0, {}, false, false},
      {"a base header cut short", 1, {Slot{}}, [](const std::string& stem) {
         jamtest::WriteFile(stem + ".jhr", "JAM");
       }, 5, {}, true},
      {"a wrong signature", 1, {Slot{}}, [](const std::string& stem) {
         std::string jhr = jamtest::ReadFile(stem + ".jhr");
         jhr[0] = 'X';
         jamtest::WriteFile(stem + ".jhr", jhr);
       }, 5, {}, true},
      {"the index gone", 1, {Slot{}}, [](const std::string& stem) {
         std::remove((stem + ".jdx").c_str());
       }, 5, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    jamtest::TempBoard board;
    board.AddArea(1, "hand");
    BuildBase(board.Stem("hand"), c.baseMsgNum, c.slots);
    c.damage(board.Stem("hand"));
    const size_t open = OpenDescriptors();
    board::MessageBase base(board.config);
    EXPECT_EQ(WalkFrom(base, 1, c.above), c.walk);
    EXPECT_EQ(!base.LastError().empty(), c.error) << base.LastError();
    if (!c.leftOpen) EXPECT_EQ(OpenDescriptors(), open);
  }
}

// An area found with nothing new is looked at afresh at the next pass: a
// message another program added since is found.
TEST(JamReader, AMessageAddedAfterALookFoundNothingIsFoundAtTheNextPass) {
  jamtest::TempBoard board;
  board.AddArea(1, "hand");
  board.AddArea(2, "other");
  const std::string stem = board.Stem("hand");
  BuildBase(stem, 1, {Slot{}, Slot{}});
  BuildBase(board.Stem("other"), 1, {Slot{}});
  board::MessageBase base(board.config);
  EXPECT_EQ(WalkFrom(base, 1, 2), (std::vector<uint32_t>{}));
  BuildBase(stem, 1, {Slot{}, Slot{}, Slot{}});
  EXPECT_EQ(WalkFrom(base, 1, 2), (std::vector<uint32_t>{3}));
  EXPECT_EQ(WalkFrom(base, 2, 0), (std::vector<uint32_t>{1}));
  BuildBase(stem, 1, {Slot{}, Slot{}, Slot{}, Slot{}});
  EXPECT_EQ(WalkFrom(base, 1, 3), (std::vector<uint32_t>{4}));
  EXPECT_EQ(base.LastError(), "");
}

// The board keeps an area's base open between passes; each new pass sees
// what other programs did meanwhile: files replaced by new ones, and a
// header changed in place (its file's time set by hand here, so that the
// test does not wait on the file system's clock).
TEST(JamReader, AnOpenBaseSeesOthersChangesAtTheNextPass) {
  jamtest::TempBoard board;
  board.AddArea(1, "hand");
  const std::string stem = board.Stem("hand");
  BuildBase(stem, 1, {Slot{}, Slot{}});
  board::MessageBase base(board.config);
  EXPECT_EQ(WalkFrom(base, 1, 0), (std::vector<uint32_t>{1, 2}));

  Slot third;
  third.text = "Third\r";
  ReplaceBase(stem, {Slot{}, Slot{}, third});
  EXPECT_EQ(WalkFrom(base, 1, 0), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(TextOf(base, 1, 3), "Third\r\n");

  Slot deleted;
  deleted.attribute |= 0x80000000u;
  BuildBase(stem, 1, {Slot{}, deleted, third});  // the same sizes, in place
  timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (stem + ".jhr").c_str(), times, 0), 0);
  EXPECT_EQ(WalkFrom(base, 1, 0), (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(base.LastError(), "");
}

// What other JAM programs leave of a removed message is never shown (as a
// blank message dated 1970), and never stops the area; a real message with
// little in it still is.
TEST(JamReader, MessagesOtherProgramsRemovedAreAbsent) {
  jamtest::TempBoard board;
  board.AddArea(1, "hand");
  auto left = [](Left how) {
    Slot slot;
    slot.left = how;
    return slot;
  };
  Slot textOnly;          // no subfields, only a text
  textOnly.subfields = false;
  Slot subjectOnly;       // subfields, no text, date 0
  subjectOnly.text = "";
  Slot datedBlank;        // nothing but a date
  datedBlank.subfields = false;
  datedBlank.text = "";
  datedBlank.dateWritten = 1709647629u;
  // Messages 1 to 9; 2, 4, 6 and 8 removed in the four ways.
  BuildBase(board.Stem("hand"), 1,
            {Slot{}, left(Left::kIndexOfZeros), textOnly, left(Left::kZeroedButSignature),
             subjectOnly, left(Left::kNumberZero), datedBlank, left(Left::kEmptied), Slot{}});
  board::MessageBase base(board.config);

  const std::vector<uint32_t> present = {1, 3, 5, 7, 9};
  for (uint32_t above = 0; above <= 9; ++above) {
    std::vector<uint32_t> expected;
    for (uint32_t number : present)
      if (number > above) expected.push_back(number);
    EXPECT_EQ(WalkFrom(base, 1, above), expected) << "above " << above;
  }
  EXPECT_EQ(base.LastError(), "");
  for (uint32_t removed : {2u, 4u, 6u, 8u}) {
    EXPECT_EQ(TextOf(base, 1, removed), "") << removed;
    EXPECT_NE(base.LastError().find("no message " + std::to_string(removed)), std::string::npos)
        << base.LastError();
  }
  EXPECT_EQ(TextOf(base, 1, 3), "Hello\r\n");
}

TEST(JamReader, FillsTheDoorsHeaderFromSubfieldsAndDateWritten) {
  jamtest::TempBoard board;
  board.AddArea(4, "hand");
  Slot slot;
  slot.from = std::string(60, 'F');  // longer than the door's field
  slot.to = "Demo Caller";
  slot.subject = std::string(70, 'S');
  slot.attribute = 0x01000005u;      // echomail, local, private
  slot.dateWritten = 1709647629u;    // 2024-03-05 14:07:09 on the local clock
  BuildBase(board.Stem("hand"), 1, {slot});
  board::MessageBase base(board.config);

  MessageHeader header{};
  ASSERT_TRUE(base.ReadMessage(header, 4, 0)) << base.LastError();
  EXPECT_EQ(Field(header.number), 1u);
  EXPECT_EQ(std::string(header.from), std::string(35, 'F'));
  EXPECT_EQ(std::string(header.to), "Demo Caller");
  EXPECT_EQ(std::string(header.subject), std::string(65, 'S'));
  EXPECT_EQ(Field(header.attributes), kMessagePrivate);
  EXPECT_EQ(std::vector<int>(header.date, header.date + 3), (std::vector<int>{5, 3, 124}));
  EXPECT_EQ(std::vector<int>(header.time, header.time + 3), (std::vector<int>{14, 7, 9}));
  EXPECT_EQ(Field(header.area), 4);
}

// Dates at the calendar's edges (leap days, the turn of centuries, the last
// second a 32-bit date holds) read as the C library's calendar reads them.
TEST(JamReader, DatesWrittenReadAsTheCalendarHasThem) {
  const uint32_t dates[] = {0u,          59u,         86399u,      951782400u,  951868799u,
                            951868800u,  978307199u,  1709164800u, 1709251199u, 4107542399u,
                            4107542400u, 4294967295u};
  std::vector<Slot> slots;
  for (uint32_t date : dates) {
    Slot slot;
    slot.dateWritten = date;
    slots.push_back(slot);
  }
  jamtest::TempBoard board;
  board.AddArea(1, "hand");
  BuildBase(board.Stem("hand"), 1, slots);
  board::MessageBase base(board.config);
  MessageHeader header{};
  bool more = base.ReadMessage(header, 1, 0);
  for (uint32_t date : dates) {
    ASSERT_TRUE(more) << base.LastError();
    std::time_t seconds = date;
    std::tm fields{};
    gmtime_r(&seconds, &fields);
    EXPECT_EQ(std::vector<int>(header.date, header.date + 3),
              (std::vector<int>{fields.tm_mday, fields.tm_mon + 1, fields.tm_year & 0xFF}))
        << date;
    EXPECT_EQ(std::vector<int>(header.time, header.time + 3),
              (std::vector<int>{fields.tm_hour, fields.tm_min, fields.tm_sec}))
        << date;
    more = base.ReadNextMessage(header, 1);
  }
}

TEST(JamReader, TextComesWithCrLfZeroEndedAndCutToSize) {
  jamtest::TempBoard board;
  board.AddArea(1, "hand");
  Slot slot;
  slot.text = std::string("ab\rcd\r\nef\ngh") + '\0' + "ij\r";
  BuildBase(board.Stem("hand"), 1, {slot});
  board::MessageBase base(board.config);

  struct Case { int size; std::string text; };
  for (const Case& c : {Case{10239, "ab\r\ncd\r\nef\r\nghij\r\n"}, Case{4, "ab\r\n"},
                        Case{3, "ab"},  // a CR LF is never cut in half
                        Case{1, "a"}, Case{0, ""}}) {
    EXPECT_EQ(TextOf(base, 1, 1, c.size), c.text) << "size " << c.size;
  }
}

TEST(JamReader, WalksWhatTheBoardPosted) {
  jamtest::TempBoard board;
  board.AddArea(2, "posted");
  board::MessageBase base(board.config);
  std::string work = board.Dir() + "work";
  for (int i = 1; i <= 3; ++i) {
    jamtest::WriteFile(work, "Text " + std::to_string(i) + "\r\nSecond line\r\n");
    ASSERT_EQ(base.PostMessage("From " + std::to_string(i), "To", "Subject", 2, i == 2, work), i);
  }
  EXPECT_EQ(WalkFrom(base, 2, 0), (std::vector<uint32_t>{1, 2, 3}));
  MessageHeader header{};
  ASSERT_TRUE(base.ReadMessage(header, 2, 1));
  EXPECT_EQ(std::string(header.from), "From 2");
  EXPECT_EQ(Field(header.attributes), kMessagePrivate);
  EXPECT_EQ(TextOf(base, 2, 3), "Text 3\r\nSecond line\r\n");
}

TEST(JamReader, AMissingBaseHasNoMessagesAndIsNotMade) {
  jamtest::TempBoard board;
  board.AddArea(1, "missing");
  board::MessageBase base(board.config);
  MessageHeader header{};
  EXPECT_FALSE(base.ReadMessage(header, 1, 0));
  EXPECT_EQ(base.GetLastRead(1, 1, "Demo Caller"), 0u);
  EXPECT_EQ(TextOf(base, 1, 1), "");
  EXPECT_FALSE(jamtest::Exists(board.Stem("missing.jhr")));
  // An unknown area is a clear no.
  EXPECT_FALSE(base.ReadMessage(header, 2, 0));
  EXPECT_NE(base.LastError(), "");
}

// A call keeps the bases it posts to open from post to post; a base that
// another program replaced or deleted in between is the one the next post
// goes to, numbered after what it holds.
TEST(JamReader, PostsGoToTheBaseAsItStandsAfterOthersReplacedOrDeletedIt) {
  jamtest::TempBoard board;
  board.AddArea(1, "hand");
  const std::string stem = board.Stem("hand");
  const std::string work = board.Dir() + "work";
  BuildBase(stem, 1, {Slot{}});
  board::MessageBase base(board.config);
  jamtest::WriteFile(work, "First post\r\n");
  ASSERT_EQ(base.PostMessage("Sam", "All", "one", 1, false, work), 2) << base.LastError();

  ReplaceBase(stem, {Slot{}, Slot{}, Slot{}});
  jamtest::WriteFile(work, "Second post\r\n");
  EXPECT_EQ(base.PostMessage("Sam", "All", "two", 1, false, work), 4) << base.LastError();
  EXPECT_EQ(WalkFrom(base, 1, 0), (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(TextOf(base, 1, 4), "Second post\r\n");

  for (const char* extension : {".jhr", ".jdt", ".jdx", ".jlr"})
    std::filesystem::remove(stem + extension);
  jamtest::WriteFile(work, "Third post\r\n");
  EXPECT_EQ(base.PostMessage("Sam", "All", "three", 1, false, work), 1) << base.LastError();
  EXPECT_EQ(WalkFrom(base, 1, 0), (std::vector<uint32_t>{1}));
  EXPECT_EQ(TextOf(base, 1, 1), "Third post\r\n");
  EXPECT_TRUE(std::filesystem::exists(stem + ".jlr"));
}

TEST(JamReader, AFailedPostLeavesTheBaseAsItWas) {
  jamtest::TempBoard board;
  board.AddArea(1, "general");
  board::MessageBase base(board.config);
  // No work file: nothing posted, no base made.
  EXPECT_EQ(base.PostMessage("A", "B", "S", 1, false, board.Dir() + "nothing-here"), -1);
  EXPECT_NE(base.LastError(), "");
  EXPECT_FALSE(jamtest::Exists(board.Stem("general.jhr")));
  EXPECT_EQ(base.PostMessage("A", "B", "S", 9, false, board.Dir() + "nothing-here"), -1);
}

// Each file of a good two-message base damaged in turn.
struct Damage {
  const char* what;
  const char* file;
  void (*apply)(std::string& bytes);
};

const Damage kDamages[] = {
    {"header file cut inside the base header", ".jhr", [](std::string& b) { b.resize(100); }},
    {"bad base signature", ".jhr", [](std::string& b) { b[0] = 'X'; }},
    {"first message number 0", ".jhr", [](std::string& b) { jamtest::PutU32(b, 20, 0); }},
    {"bad message header signature", ".jhr", [](std::string& b) { b[1024 + 1] = 'X'; }},
    {"subfield length past its header", ".jhr",
     [](std::string& b) { jamtest::PutU32(b, 1024 + 76 + 4, 0x7FFFFFFFu); }},
    {"SubfieldLen past the end of the file", ".jhr",
     [](std::string& b) { jamtest::PutU32(b, 1024 + 8, 0xFFFFFF00u); }},
    {"header file cut inside a message header", ".jhr", [](std::string& b) { b.resize(1024 + 40); }},
    {"index pointing past the end", ".jdx",
     [](std::string& b) { jamtest::PutU32(b, 4, 0x00FFFFFFu); }},
    {"index pointing into the base header", ".jdx", [](std::string& b) { jamtest::PutU32(b, 4, 8); }},
    {"index pointing at the wrong message", ".jdx",
     [](std::string& b) { jamtest::PutU32(b, 4, jamtest::U32(b, 12)); }},
    {"text file cut", ".jdt", [](std::string& b) { b.resize(2); }},
};

TEST(JamReader, DamagedBasesGiveAClearErrorAndNoCrash) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.what);
    jamtest::TempBoard board;
    board.AddArea(1, "hand");
    std::string stem = board.Stem("hand");
    Slot first;
    first.text = "First message text\r";
    BuildBase(stem, 1, {first, Slot{}});
    std::string bytes = jamtest::ReadFile(stem + damage.file);
    damage.apply(bytes);
    jamtest::WriteFile(stem + damage.file, bytes);

    board::MessageBase base(board.config);
    MessageHeader header{};
    bool read = base.ReadMessage(header, 1, 0);
    std::string text = TextOf(base, 1, 1);
    if (std::string(damage.file) == ".jdt") {
      EXPECT_TRUE(read);  // the header is sound; only the text is gone
    } else {
      EXPECT_FALSE(read);
    }
    EXPECT_EQ(text, "");
    EXPECT_NE(base.LastError(), "");
    EXPECT_NE(base.LastError().find(stem), std::string::npos) << base.LastError();
  }
}

TEST(JamReader, PostingIntoADamagedBaseIsRefusedAndChangesNothing) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.what);
    jamtest::TempBoard board;
    board.AddArea(1, "hand");
    std::string stem = board.Stem("hand");
    BuildBase(stem, 1, {Slot{}, Slot{}});
    std::string bytes = jamtest::ReadFile(stem + damage.file);
    damage.apply(bytes);
    jamtest::WriteFile(stem + damage.file, bytes);
    // Only damage to the base header stops the writer, which never reads
    // old messages; the others are reported by readers.
    bool baseHeaderDamaged = std::string(damage.file) == ".jhr" &&
                             (bytes.size() < 1024 || bytes[0] != 'J' || jamtest::U32(bytes, 20) == 0);
    if (!baseHeaderDamaged) continue;
    std::string before[3] = {jamtest::ReadFile(stem + ".jhr"), jamtest::ReadFile(stem + ".jdt"),
                             jamtest::ReadFile(stem + ".jdx")};
    board::MessageBase base(board.config);
    jamtest::WriteFile(board.Dir() + "work", "text");
    EXPECT_EQ(base.PostMessage("A", "B", "S", 1, false, board.Dir() + "work"), -1);
    EXPECT_NE(base.LastError(), "");
    EXPECT_EQ(jamtest::ReadFile(stem + ".jhr"), before[0]);
    EXPECT_EQ(jamtest::ReadFile(stem + ".jdt"), before[1]);
    EXPECT_EQ(jamtest::ReadFile(stem + ".jdx"), before[2]);
  }
}

TEST(JamReader, ALongRunOfEmptySlotsEnds) {
  jamtest::TempBoard board;
  board.AddArea(1, "hand");
  Slot empty;
  empty.empty = true;
  std::vector<Slot> slots(20000, empty);
  slots.push_back(Slot{});
  BuildBase(board.Stem("hand"), 1, slots);
  board::MessageBase base(board.config);
  EXPECT_EQ(WalkFrom(base, 1, 0), (std::vector<uint32_t>{20001}));
  slots.pop_back();
  BuildBase(board.Stem("hand"), 1, slots);
  EXPECT_EQ(WalkFrom(base, 1, 0), (std::vector<uint32_t>{}));
}

TEST(MessageAreas, ReadAreaFillsTheRecordFromTheConfig) {
  jamtest::TempBoard board;
  board::AreaConfig& area = board.AddArea(4, "echo");
  area.name = std::string(40, 'N');
  area.qwkTag = "VQNET";
  area.messageKind = 1;
  area.network = true;
  area.accessLevel = 50;
  area.accessFlags = 0x5;
  area.privateMailKey = 7;
  board.AddArea(8192, "last").netmail = true;
  board::MessageBase base(board.config);

  AreaRecord record{};
  ASSERT_TRUE(base.ReadArea(4, record));
  EXPECT_EQ(Field(record.areaNumber), 4);
  EXPECT_EQ(std::string(record.name), std::string(30, 'N'));
  EXPECT_EQ(Field(record.messageKind), 1);
  EXPECT_EQ(Field(record.areaFlags), kAreaFlagNetwork);
  EXPECT_EQ(Field(record.accessLevel), 50);
  EXPECT_EQ(Field(record.accessFlags), 0x5u);
  EXPECT_EQ(Field(record.privateMailKey), 7);
  EXPECT_EQ(std::string(record.qwkTag), "VQNET");
  ASSERT_TRUE(base.ReadArea(8192, record));
  EXPECT_EQ(Field(record.areaFlags), kAreaFlagNetmail);
  for (uint16_t missing : {0, 1, 5, 8193, 65535}) EXPECT_FALSE(base.ReadArea(missing, record)) << missing;
}

}  // namespace
