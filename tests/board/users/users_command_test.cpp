// The sysop's users command: callers added, listed and changed without
// editing the user file by hand, and last-read pointers put back.
#include "board/users/users_command.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "board/jam/jam_reader.h"
#include "board/jam/jam_writer.h"
#include "board/msgbase/message_base.h"
#include "board/users/areas_for_everyone.h"
#include "board/users/user_file.h"
#include "tests/harness/captured_command.h"
#include "tests/harness/fixture_board.h"

namespace {

using harness::AreaSelected;
using harness::CommandResult;

// Every test starts from the same three areas, chosen so that a new caller's level 10 and flags A
// open just one: area 1 asks for nothing, area 2 wants level 100 and area 3 wants flag bit 1,
// which is B. A test that adds a setting or an area calls board.Config() again before it runs the
// next command.
class UsersCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    board.Setting("sysop", "Sam Sysop").Setting("new_user_level", "10").Setting("new_user_flags", "A");
    board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"});
    board.Area({.number = 2, .name = "Sysops", .qwkTag = "SYSOPS", .accessLevel = 100});
    board.Area({.number = 3, .name = "Flagged", .qwkTag = "FLAGGED", .accessFlags = 1u << 1});
    cfg = board.ConfigPath();
    board.Config();
  }

  // Tests pass the words after the config path only. The vector is taken by value, so putting the
  // two leading words in front changes a copy and the caller's words can still be used in failure
  // messages.
  CommandResult Run(std::vector<std::string> words) {
    words.insert(words.begin(), {"users", cfg});
    return harness::RunCaptured(board::RunUsersCommand, words);
  }

  // The row of a user in the list: its name column, and what follows it.
  static std::pair<std::string, std::string> ListRow(const std::string& list, int number) {
    // The number stands right-aligned in five columns with two blanks after it, so the name starts
    // at offset 7. The padding is worked out for one and two digits, which covers users 1 to 99.
    std::string start = std::string(number < 10 ? 4 : 3, ' ') + std::to_string(number) + "  ";
    // Searching with the newline in front ties the number to the start of a line, so digits in a
    // later column cannot match.
    size_t at = list.find("\n" + start);
    // A missing row gives two empty strings, so the caller's comparison fails and prints the list.
    if (at == std::string::npos) return {};
    std::string row = list.substr(at + 1, list.find('\n', at + 1) - at - 1);
    size_t name = start.size();
    // The name ends at the first run of two blanks, so the single blank inside "Jane Caller" does
    // not cut it short. The loop below then steps over the padding to the first character of the
    // level.
    size_t rest = row.find("  ", row.find_first_not_of(' ', name) + 1);
    while (rest < row.size() && row[rest] == ' ') ++rest;
    std::string shown = row.substr(name, rest - name);
    // The padding is trimmed from the name, but the blanks between the later columns are kept, so
    // a test that compares the second string checks their spacing too.
    return {shown.substr(0, shown.find_last_not_of(' ') + 1), row.substr(rest)};
  }

  harness::FixtureBoard board;
  std::string cfg;
};

// Covers both sources of a new record's values, the board's settings and the options given, and
// then the refusal of a name that differs from a stored one only in case.
TEST_F(UsersCommand, AddMakesACallerAsHisFirstCallWouldAndRefusesANameTaken) {
  CommandResult added = Run({"add", "Jane Caller"});
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "Added user 1 Jane Caller: level 10, flags A, private-mail key 0; 1 areas selected\n");
  UserRecord jane = board.StoredUser(1);
  // The unary plus promotes the field to int, so that a byte-wide field would be printed as a
  // number and not as a character when the check fails.
  EXPECT_EQ(+jane.accessLevel, 10);
  // Flag letters are bits counted from A: A is 1, B is 2, and the "ab" given below makes 3.
  EXPECT_EQ(+jane.accessFlags, 1u);
  EXPECT_TRUE(AreaSelected(jane, 1));
  EXPECT_FALSE(AreaSelected(jane, 2));
  EXPECT_FALSE(AreaSelected(jane, 3));

  // The sysop gets his level and with it his area; given flags open the third.
  ASSERT_EQ(Run({"add", "sam sysop", "--flags", "ab", "--key", "77"}).status, 0);
  // The name was typed in lower case and still matched the sysop setting "Sam Sysop", which is why
  // the level is 255 and not the 10 of new_user_level. The record keeps the spelling that was
  // typed, as the list shows further down.
  UserRecord sam = board.StoredUser(2);
  EXPECT_EQ(+sam.accessLevel, 255);
  EXPECT_EQ(+sam.accessFlags, 3u);
  EXPECT_EQ(+sam.privateMailKey, 77);
  for (int area : {1, 2, 3}) EXPECT_TRUE(AreaSelected(sam, area)) << area;

  // The whole file is kept as bytes, so the check after the refused add would notice a change in
  // any record, not only in Jane's.
  const std::string before = board.ReadFile("users.dat");
  CommandResult taken = Run({"add", "JANE CALLER", "--level", "50"});
  EXPECT_EQ(taken.status, 1);
  EXPECT_NE(taken.err.find("is user 1 already"), std::string::npos) << taken.err;
  EXPECT_EQ(board.ReadFile("users.dat"), before);

  CommandResult list = Run({"list"});
  ASSERT_EQ(list.status, 0) << list.err;
  // The 1 after "yes" agrees with the one area selected for Jane when she was added, as the 3 in
  // the next row does with the sysop's three.
  EXPECT_EQ(ListRow(list.out, 1), std::make_pair(std::string("Jane Caller"),
                                                 std::string("10  A           0   yes      1          0        0       0")))
      << list.out;
  EXPECT_EQ(ListRow(list.out, 2), std::make_pair(std::string("sam sysop"),
                                                 std::string("255  AB         77   yes      3          0        0       0")))
      << list.out;
}

TEST_F(UsersCommand, SetChangesLevelFlagsAndKeyByNameOrNumberAndNothingElse) {
  ASSERT_EQ(Run({"add", "Jane Caller"}).status, 0);
  UserRecord before = board.StoredUser(1);
  // A lone "-" as the flags clears them all, and the answer shows an empty set of flags the same
  // way.
  CommandResult set = Run({"set", "jane caller", "--level", "100", "--flags", "-", "--key", "5"});
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out, "Changed user 1 Jane Caller: level 100, flags -, private-mail key 5\n");
  UserRecord after = board.StoredUser(1);
  EXPECT_EQ(+after.accessLevel, 100);
  EXPECT_EQ(+after.accessFlags, 0u);
  EXPECT_EQ(+after.privateMailKey, 5);
  // Level 100 would now open area 2, but set leaves the selection bytes exactly as they were. A
  // sysop who wants the area selected as well has to use select.
  EXPECT_EQ(0, std::memcmp(before.combinedBoards, after.combinedBoards, sizeof before.combinedBoards));

  // Only the level is given this time, so the key must still be the 5 set above: an option left
  // out keeps its stored value.
  ASSERT_EQ(Run({"set", "1", "--level", "20"}).status, 0);
  EXPECT_EQ(+board.StoredUser(1).accessLevel, 20);
  EXPECT_EQ(+board.StoredUser(1).privateMailKey, 5);
}

TEST_F(UsersCommand, ABoardInUtf8TakesAndShowsNamesInUtf8) {
  board.Setting("utf8", "yes");
  board.Config();
  ASSERT_EQ(Run({"add", "Jos\xc3\xa9 M\xc3\xbcller"}).status, 0);
  // The record holds one byte of code page 437 for each letter: é arrives as C3 A9 and is stored
  // as 82, ü arrives as C3 BC and is stored as 81.
  EXPECT_STREQ(board.StoredUser(1).name, "Jos\x82 M\x81ller");
  // Only the ASCII letters change case here. The bytes of é and ü are the same as in the add, so
  // this says nothing about folding accented letters.
  CommandResult set = Run({"set", "JOS\xc3\xa9 M\xc3\xbcLLER", "--level", "30"});
  EXPECT_EQ(set.status, 0) << set.err;
  CommandResult list = Run({"list"});
  EXPECT_EQ(ListRow(list.out, 1).first, "Jos\xc3\xa9 M\xc3\xbcller");
  EXPECT_EQ(ListRow(list.out, 1).second.substr(0, 2), "30");
  // The columns after a name in UTF-8 stand where they stand after any other.
  size_t row = list.out.find('\n') + 1;
  // Counts characters, not bytes, from the start of the row to its level. UTF-8 continuation bytes
  // have 10 as their top bits and are passed over, so this name's 13 bytes count as 11 columns.
  size_t column = 0;
  for (size_t i = row; i < list.out.find("30  A "); ++i)
    column += (static_cast<unsigned char>(list.out[i]) & 0xC0) != 0x80;
  // "Level" is five columns wide and 30 is right-aligned under it, so its first digit stands three
  // columns after the L. The heading is the first line of the output, so the offset found there is
  // also its column.
  EXPECT_EQ(column, list.out.find("Level") + 3) << list.out;
}

TEST_F(UsersCommand, ResetPutsThePointersAtTheFirstTheLastOrADate) {
  // Area 1: messages 1 to 3 of 1 March, 10 March and 20 March 2024; area 2 one message.
  auto local = [](int day) {
    // Gives noon on a day of March 2024: years count from 1900 and months from 0. timegm reads the
    // fields as UTC, so the time zone of the machine running the test cannot move a message to
    // another day.
    std::tm fields{};
    fields.tm_year = 124;
    fields.tm_mon = 2;
    fields.tm_mday = day;
    fields.tm_hour = 12;
    return static_cast<uint32_t>(timegm(&fields));
  };
  std::vector<board::jam::NewMessage> messages(3);
  for (int i = 0; i < 3; ++i) {
    messages[i].dateWritten = local(i == 0 ? 1 : i == 1 ? 10 : 20);
    messages[i].subfields = {{board::jam::kSenderName, 0, "Sam"}, {board::jam::kSubject, 0, "Hi"}};
  }
  uint32_t first = 0;
  const auto& areas = board.Config().areas;
  ASSERT_TRUE(board::jam::AddMessages(areas[0].basePath, messages, local(1), first).ok());
  // Area 2 gets a copy of the first message alone, so its last message is number 1 while area 1
  // ends at 3.
  ASSERT_TRUE(board::jam::AddMessages(areas[1].basePath, {messages[0]}, local(1), first).ok());
  ASSERT_EQ(Run({"add", "Jane Caller"}).status, 0);

  // Jane is the first user added, hence user number 1 in the lookup. The same base serves all the
  // cases, and each lookup has to show what the command just before it wrote.
  board::MessageBase base(board.Config());
  auto lastRead = [&](int area) { return base.GetLastRead(static_cast<uint16_t>(area), 1, "Jane Caller"); };
  // The two numbers are the pointers expected after the command. With --since the pointer goes
  // just before the first message of that day or later: for 10 March that is message 2, so the
  // pointer is 1, and for 11 March it is message 3, so the pointer is 2.
  struct Case {
    std::vector<std::string> options;
    uint32_t area1, area2;
  } cases[] = {
      {{"--area", "general", "--last"}, 3, 0},
      {{"--area", "1", "--since", "2024-03-10"}, 1, 0},
      {{"--area", "GENERAL", "--since", "2024-03-11"}, 2, 0},
      {{"--area", "1", "--since", "2024-04-01"}, 3, 0},   // nothing so new: nothing is new
      {{"--all", "--last"}, 3, 1},
      {{"--all", "--first"}, 0, 0},
  };
  // The cases build on each other, because nothing puts the pointers back between them. Area 2
  // stays at 0 until the first --all, which moves it although Jane's level does not open that
  // area, and the last case has real pointers to take back to 0.
  for (const Case& c : cases) {
    std::vector<std::string> words = {"reset", "Jane Caller"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    CommandResult reset = Run(words);
    ASSERT_EQ(reset.status, 0) << reset.err;
    EXPECT_EQ(lastRead(1), c.area1) << c.options[1] << " " << c.options.back();
    EXPECT_EQ(lastRead(2), c.area2) << c.options[1] << " " << c.options.back();
  }
}

TEST_F(UsersCommand, SelectAndUnselectAnAreaForEveryCallerOrNamedOnes) {
  ASSERT_EQ(Run({"add", "Jane Caller"}).status, 0);                               // level 10, flags A
  ASSERT_EQ(Run({"add", "Bob Caller", "--level", "100", "--flags", "B"}).status, 0);  // has 1, 2 and 3
  // These areas are added after both callers, so neither caller has them selected yet. That is
  // what makes the count for NEWS 2 of 2.
  board.Area({.number = 4, .name = "News", .qwkTag = "NEWS"});
  board.Area({.number = 5, .name = "For all", .qwkTag = "FORALL", .selectedForAll = true});
  board.Config();

  CommandResult news = Run({"select", "news", "--all"});
  EXPECT_EQ(news.status, 0) << news.err;
  EXPECT_EQ(news.out, "area 4 (NEWS) selected for 2 of 2 callers\n");
  EXPECT_TRUE(AreaSelected(board.StoredUser(1), 4));
  EXPECT_TRUE(AreaSelected(board.StoredUser(2), 4));

  // The three counts add up to all the callers: none newly selected, Bob who had the area since he
  // was added, and Jane whose level 10 is short of 100.
  CommandResult sysops = Run({"select", "2", "--all"});
  EXPECT_EQ(sysops.out, "area 2 (SYSOPS) selected for 0 of 2 callers; 1 had it selected already; 1 whose "
                        "level or flags do not open it are left as they were\n");
  // The same obstacle that --all merely counts is a failure with status 1 when the caller is
  // named.
  CommandResult closed = Run({"select", "SYSOPS", "Jane Caller"});
  EXPECT_EQ(closed.status, 1);
  EXPECT_EQ(closed.err, "velquin-board users: user 1 Jane Caller: level 10 and flags A do not open area 2 "
                        "(SYSOPS) (level 100, flags -): not selected\n");
  EXPECT_FALSE(AreaSelected(board.StoredUser(1), 2));

  // One command takes several callers, by name or by number, and answers with a line for each.
  CommandResult general = Run({"unselect", "GENERAL", "jane caller", "2"});
  EXPECT_EQ(general.status, 0) << general.err;
  EXPECT_EQ(general.out, "user 1 Jane Caller: area 1 (GENERAL) unselected\n"
                         "user 2 Bob Caller: area 1 (GENERAL) unselected\n");
  EXPECT_FALSE(AreaSelected(board.StoredUser(1), 1));
  EXPECT_FALSE(AreaSelected(board.StoredUser(2), 1));
  EXPECT_EQ(Run({"unselect", "1", "2"}).out, "user 2 Bob Caller: area 1 (GENERAL) unselected already\n");

  // Unselected by the sysop, an area for every caller is settled for Jane:
  // her next call leaves it alone, while Bob's selects it.
  ASSERT_EQ(Run({"unselect", "FORALL", "Jane Caller"}).status, 0);
  for (uint16_t number : {1, 2}) {
    UserRecord user = board.StoredUser(number);
    std::vector<int> selected;
    board::UserFile users(board.Config().userFile);
    board::jam::Status offered = board::OfferNewAreas(board.Config(), users, number, false, user.accessLevel,
                                                      user.accessFlags, user, selected);
    EXPECT_TRUE(offered.ok()) << offered.message();
    EXPECT_EQ(selected, number == 1 ? std::vector<int>{} : std::vector<int>{5}) << number;
    // The record is read from the file again, so a selection made only in the local copy would not
    // pass.
    EXPECT_EQ(AreaSelected(board.StoredUser(number), 5), number == 2) << number;
  }

  // Refused, and nothing changed: an area no selection holds, and bad use.
  board.Area({.number = 6, .name = "Netmail", .qwkTag = "NETMAIL", .netmail = true});
  board.Area({.number = 2897, .name = "Far", .qwkTag = "FAR"});
  board.Config();
  const std::string before = board.ReadFile("users.dat");
  // Taken after the last accepted command and compared after the last refused one, so a single
  // stray write by any of them shows.
  const std::string offered = board.ReadFile("users.offered");
  const std::vector<std::vector<std::string>> refused = {
      {"select", "NETMAIL", "--all"}, {"select", "FAR", "--all"}, {"select", "NOSUCH", "--all"},
      {"select", "1", "Nobody"},      {"unselect", "1", "9"},
  };
  for (const auto& words : refused) harness::ExpectRefusedInOneLine(Run(words), words);
  const std::vector<std::vector<std::string>> badUse = {
      {"select", "1"}, {"select", "1", "--all", "2"}, {"unselect", "1", "--everyone"}};
  // Each entry is copied because "users" is put in front for the check, after Run has already
  // added its own.
  for (auto words : badUse) {
    CommandResult result = Run(words);
    words.insert(words.begin(), "users");
    harness::ExpectUsageError(result, words);
  }
  EXPECT_EQ(board.ReadFile("users.dat"), before);
  EXPECT_EQ(board.ReadFile("users.offered"), offered);
}

TEST_F(UsersCommand, BadUseIsAUsageErrorAFailureIsOneLineAndNeitherChangesAnything) {
  // Jane has to exist, so that the misuses naming her can fail only on their words and not on an
  // unknown caller.
  ASSERT_EQ(Run({"add", "Jane Caller"}).status, 0);
  const std::string before = board.ReadFile("users.dat");
  // A command line the command cannot take: status 2 and the usage.
  const std::vector<std::vector<std::string>> misused = {
      {},
      {"frobnicate"},
      {"list", "extra"},
      {"add"},
      {"add", "--level", "5"},
      {"add", "Bob", "--level", "70000"},
      {"add", "Bob", "--flags", "A1"},
      {"add", "Bob", "--key", "65535"},
      {"add", "Bob", "--colour", "red"},
      {"set", "Jane Caller"},
      {"set", "Jane Caller", "--level"},
      {"reset", "Jane Caller", "--all"},
      {"reset", "Jane Caller", "--last"},
      {"reset", "Jane Caller", "--area", "1", "--all", "--last"},
      {"reset", "Jane Caller", "--all", "--since", "2024-02-30"},
  };
  for (auto words : misused) {
    CommandResult result = Run(words);
    words.insert(words.begin(), "users");
    harness::ExpectUsageError(result, words);
  }
  // A well-formed command the board cannot carry out: status 1, one line.
  const std::vector<std::vector<std::string>> refused = {
      {"add", std::string(36, 'x')},
      {"add", "Bob\x1b[2J"},
      {"set", "Nobody", "--level", "5"},
      {"set", "9", "--level", "5"},
      {"reset", "Jane Caller", "--area", "NOSUCH", "--last"},
      {"reset", "Nobody", "--all", "--last"},
  };
  // These are sound as command lines, and it is the board that turns them down: a name of 36
  // characters, a name with an escape sequence in it, callers who do not exist and an unknown
  // area.
  for (const auto& words : refused) harness::ExpectRefusedInOneLine(Run(words), words);
  // Goes round Run, which would always pass the config path that exists.
  harness::ExpectRefusedInOneLine(harness::RunCaptured(board::RunUsersCommand, {"users", cfg + ".missing", "list"}),
                                  {"missing board.cfg"});
  EXPECT_EQ(board.ReadFile("users.dat"), before);
  // The last-read file of area 1 was never created, so the refused resets did not get as far as
  // writing a pointer.
  EXPECT_FALSE(board.Exists("msgbase/area1.jlr"));
}

}  // namespace
