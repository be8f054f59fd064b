// The user file: callers found by name, made on the first call, stored in place.
#include "board/users/user_file.h"
#include "tests/harness/scratch_test.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class UserFileTest : public harness::ScratchTest {
 protected:
  // The base class makes dir_, which path_ needs, so its SetUp runs first.
  void SetUp() override {
    ScratchTest::SetUp();
    path_ = dir_ + "users.dat";
  }

  // Reads the file directly, past UserFile, so the tests can compare sizes and bytes on the disk.
  // Binary mode matters because records are not text.
  std::string Bytes() {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // Finds or makes a caller; fails the test on an error.
  uint16_t Caller(board::UserFile& users, const std::string& name, UserRecord* record = nullptr) {
    UserRecord user{};
    // Records are numbered from 1, so 0 stands for none.
    uint16_t number = 0;
    std::string error;
    EXPECT_TRUE(users.FindOrCreate(name, defaults_, user, number, error)) << error;
    if (record) *record = user;
    return number;
  }

  std::string path_;
  // Access level 25, access flags 0x5, ANSI on and 43 screen lines, as the first test reads them
  // back. Not const, because that test turns ANSI off for its second caller.
  board::NewUserDefaults defaults_{25, 0x5, true, 43};
};

TEST_F(UserFileTest, FirstCallMakesTheRecordAndLaterCallsFindIt) {
  board::UserFile users(path_);
  UserRecord made{};
  EXPECT_EQ(Caller(users, "Jane Caller", &made), 1);
  EXPECT_STREQ(made.name, "Jane Caller");
  EXPECT_EQ(made.accessLevel, 25);
  EXPECT_EQ(+made.accessFlags, 0x5u);  // "+": a packed field is read by value
  EXPECT_EQ(+made.userFlags, kUserFlagAnsi);
  EXPECT_EQ(+made.screenLines, 43);
  EXPECT_EQ(made.downloadCount, 0);
  EXPECT_EQ(Bytes().size(), sizeof(UserRecord));

  // The defaults are taken at each call, so this changes the next new caller and leaves Jane's
  // record alone.
  defaults_.ansi = false;
  UserRecord plain{};
  EXPECT_EQ(Caller(users, "Plain Pete", &plain), 2);
  EXPECT_EQ(+plain.userFlags, 0u);

  EXPECT_EQ(Caller(users, "JANE CALLER"), 1);
  EXPECT_EQ(Caller(users, "plain pete"), 2);
  EXPECT_EQ(Caller(users, "Jane"), 3);  // a name is matched whole, not by its start
  // Five calls, three records: Jane Caller, Plain Pete and Jane. The two calls in another case
  // found their records and added nothing.
  EXPECT_EQ(Bytes().size(), 3 * sizeof(UserRecord));
}

TEST_F(UserFileTest, StoreWritesOneRecordAndLeavesTheOthers) {
  board::UserFile users(path_);
  for (const char* name : {"One", "Two", "Three"}) Caller(users, name);
  std::string before = Bytes();

  UserRecord two{};
  std::string error;
  ASSERT_TRUE(users.Load(2, two, error)) << error;
  // The fields lie in different places in the record, and the memcmp below compares all of it, so
  // a field lost on the way to the disk and back would show.
  two.downloadCount = 7;
  two.combinedBoards[0] = 0xFF;
  two.countedDownloadKb = 1234;
  ASSERT_TRUE(users.Store(2, two, error)) << error;

  std::string after = Bytes();
  ASSERT_EQ(after.size(), before.size());
  const size_t size = sizeof(UserRecord);
  // Record n starts at (n - 1) * size: record 1 is the first size bytes, record 3 starts at 2 *
  // size, and neither may change when record 2 is stored.
  EXPECT_EQ(after.substr(0, size), before.substr(0, size));
  EXPECT_EQ(after.substr(2 * size), before.substr(2 * size));
  UserRecord loaded{};
  ASSERT_TRUE(users.Load(2, loaded, error)) << error;
  EXPECT_EQ(std::memcmp(&loaded, &two, size), 0);

  // With three records, 4 is the first number past the end. Store does not append: new records
  // come from FindOrCreate alone. Number 0 is refused too, and none of these calls changes a byte.
  EXPECT_FALSE(users.Store(4, two, error));
  EXPECT_NE(error.find("4"), std::string::npos) << error;
  EXPECT_FALSE(users.Store(0, two, error));
  EXPECT_FALSE(users.Load(9, loaded, error));
  EXPECT_EQ(Bytes(), after);
}

TEST_F(UserFileTest, DamagedFileIsRefusedAndLeftAsItWas) {
  board::UserFile users(path_);
  Caller(users, "One");
  // The extra 13 bytes leave a file that is no whole number of records. The unnamed stream closes
  // at the end of the statement, so the text is on the disk before Bytes reads it.
  std::ofstream(path_, std::ios::binary | std::ios::app) << "half a record";
  std::string damaged = Bytes();

  UserRecord user{};
  uint16_t number = 0;
  std::string error;
  EXPECT_FALSE(users.FindOrCreate("New Caller", defaults_, user, number, error));
  EXPECT_NE(error.find(path_), std::string::npos) << error;
  // Cleared so that the next check cannot pass on the message of the call before.
  error.clear();
  // Even a caller whose record is whole is refused: with a damaged tail the file is not used at
  // all, neither to find nor to add nor to store.
  EXPECT_FALSE(users.FindOrCreate("One", defaults_, user, number, error));
  EXPECT_NE(error.find(path_), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(users.Store(1, user, error));
  EXPECT_NE(error.find(path_), std::string::npos) << error;
  EXPECT_EQ(Bytes(), damaged);
}

TEST_F(UserFileTest, NamesThatDoNotFitAreRefused) {
  board::UserFile users(path_);
  UserRecord user{};
  uint16_t number = 0;
  std::string error;
  // A name may have 35 bytes: 36 are refused and 35 accepted. That the accepted one becomes number
  // 1 shows that the two refusals made no record.
  EXPECT_FALSE(users.FindOrCreate(std::string(36, 'x'), defaults_, user, number, error));
  EXPECT_FALSE(users.FindOrCreate("", defaults_, user, number, error));
  EXPECT_EQ(Caller(users, std::string(35, 'x')), 1);
}

// A control byte would make the name a different caller to the user file
// than to the door (a zero cuts it short there) or drive the screen.
TEST_F(UserFileTest, NamesWithControlBytesAreRefusedAndMakeNoRecord) {
  board::UserFile users(path_);
  EXPECT_EQ(Caller(users, "Demo Caller"), 1);
  const std::string before = Bytes();
  // Names with a zero byte are built with their length, since a plain literal would end at the
  // zero. "Demo Caller" is 11 bytes, and the zero and the x make 13.
  const std::string refused[] = {
      std::string(1, '\0'),           std::string("Demo Caller\0x", 13), "Demo\tCaller",
      "Demo Caller\x0c",              "\x1b[2JDemo",                     "Demo Caller\r",
      "Demo\x7f" "Caller",            "\x01" "Demo",
  };
  for (const std::string& name : refused) {
    UserRecord user{};
    uint16_t number = 0;
    std::string error;
    EXPECT_FALSE(users.FindOrCreate(name, defaults_, user, number, error)) << name;
    EXPECT_NE(error.find("control byte"), std::string::npos) << error;
    // The set starts with a zero byte, so its length, 7, is given here as well. None of these
    // bytes may come back raw in the message.
    EXPECT_EQ(error.find_first_of(std::string("\0\t\x0c\x1b\r\x7f\x01", 7)), std::string::npos)
        << "the error line shows the name harmlessly: " << error;
  }
  // Not one refused name added a record or touched the first caller's.
  EXPECT_EQ(Bytes(), before);
  // Letters of the caller's code page are no control bytes.
  EXPECT_EQ(Caller(users, "J\x94rg M\x81ller"), 2);
}

// Runs body in a child process; its exit status is 0 when body held.
template <typename Body>
pid_t InChild(Body body) {
  // The child is a copy of the test program, so it leaves by _exit: a normal exit would run the
  // parent's exit handlers and could write its buffered output a second time.
  pid_t child = fork();
  if (child == 0) _exit(body() ? 0 : 1);
  return child;
}

// Waits until the child ends. A failed fork gives -1, which is ruled out first because waitpid
// would take it to mean any child. Ask once for each child: after that there is nothing left to
// wait for.
bool ChildSucceeded(pid_t child) {
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

TEST_F(UserFileTest, TwoNodesStoringDifferentCallersLoseNeither) {
  board::UserFile users(path_);
  Caller(users, "Node One");
  Caller(users, "Node Two");
  constexpr int kRounds = 300;
  auto storeRounds = [this](uint16_t number) {
    // The inner function runs after storeRounds has returned, so it takes number by copy; a
    // reference would point to a parameter that is gone.
    return [this, number] {
      // Each child opens the file itself, as a node of its own would, and shares no UserFile with
      // the other.
      board::UserFile mine(path_);
      UserRecord user{};
      std::string error;
      for (int round = 1; round <= kRounds; ++round) {
        if (!mine.Load(number, user, error)) return false;
        // Each record has just one process counting in it, so every round adds exactly one and
        // both counts must end at 300. A store that wrote back more than its own record could undo
        // the other node's rounds.
        user.downloadCount = static_cast<uint16_t>(user.downloadCount + 1);
        if (!mine.Store(number, user, error)) return false;
      }
      return true;
    };
  };
  // Both children start before either is waited for, so that their stores can overlap.
  pid_t first = InChild(storeRounds(1));
  pid_t second = InChild(storeRounds(2));
  EXPECT_TRUE(ChildSucceeded(first));
  EXPECT_TRUE(ChildSucceeded(second));

  UserRecord one{}, two{};
  std::string error;
  ASSERT_TRUE(users.Load(1, one, error)) << error;
  ASSERT_TRUE(users.Load(2, two, error)) << error;
  EXPECT_EQ(one.downloadCount, kRounds);
  EXPECT_EQ(two.downloadCount, kRounds);
  EXPECT_STREQ(one.name, "Node One");
  EXPECT_STREQ(two.name, "Node Two");
}

TEST_F(UserFileTest, NodesMakingNewCallersAtOnceEachGetTheirOwnRecord) {
  constexpr int kNodes = 4;
  constexpr int kCallersEach = 40;
  std::vector<pid_t> children;
  for (int node = 0; node < kNodes; ++node)
    children.push_back(InChild([this, node] {
      board::UserFile mine(path_);
      board::NewUserDefaults defaults;
      for (int i = 0; i < kCallersEach; ++i) {
        UserRecord user{};
        uint16_t number = 0;
        std::string error;
        // The node number keeps the names apart, so each call has to make a new record and none
        // may find an existing one.
        std::string name = "Node" + std::to_string(node) + " Caller" + std::to_string(i);
        if (!mine.FindOrCreate(name, defaults, user, number, error)) return false;
      }
      return true;
    }));
  for (pid_t child : children) EXPECT_TRUE(ChildSucceeded(child));

  // Four nodes with 40 callers each make 160 records. Two nodes that took the same place at the
  // end would leave a shorter file.
  ASSERT_EQ(Bytes().size(), kNodes * kCallersEach * sizeof(UserRecord));
  board::UserFile users(path_);
  std::set<std::string> names;
  for (uint16_t number = 1; number <= kNodes * kCallersEach; ++number) {
    UserRecord user{};
    std::string error;
    ASSERT_TRUE(users.Load(number, user, error)) << error;
    names.insert(user.name);
  }
  // The size alone would not show a name stored twice in place of another. With 160 different
  // names in 160 records, each caller has exactly one.
  EXPECT_EQ(names.size(), static_cast<size_t>(kNodes * kCallersEach));
}

}  // namespace
