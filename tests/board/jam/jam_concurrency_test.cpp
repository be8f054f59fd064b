// Several processes posting into one area at once, as several nodes and
// other JAM programs do: the lock keeps every message and the base whole.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "board/jam/jam_lock.h"
#include "board/jam/jam_reader.h"
#include "board/jam/jam_writer.h"
#include "board/msgbase/message_base.h"
#include "jam_test_support.h"
#include "tests/harness/record_lock.h"

namespace {

TEST(JamConcurrency, ProcessesPostingAtOnceLoseNoMessage) {
  constexpr int kProcesses = 6;
  constexpr int kEach = 40;
  jamtest::TempBoard board;
  board.AddArea(1, "busy").network = true;

  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      board::MessageBase base(board.config);
      std::string work = board.Dir() + "work" + std::to_string(p);
      int failures = 0;
      for (int i = 0; i < kEach; ++i) {
        jamtest::WriteFile(work, "Message " + std::to_string(i) + " of node " + std::to_string(p) + "\r\n");
        if (base.PostMessage("Node " + std::to_string(p), "All", std::to_string(i), 1, false, work) < 0)
          ++failures;
      }
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  board::jam::Reader reader;
  ASSERT_TRUE(reader.Open(board.Stem("busy")).ok());
  const uint32_t total = kProcesses * kEach;
  EXPECT_EQ(reader.SlotCount(), total);
  EXPECT_EQ(reader.Base().activeMsgs, total);
  EXPECT_EQ(reader.Base().modCounter, total);

  // Every slot points at the header of its own number, every text is whole,
  // and each node's messages are all there, in its order.
  std::map<std::string, int> nextOfNode;
  std::map<std::string, int> msgIds;
  for (uint32_t number = 1; number <= total; ++number) {
    board::jam::Message message;
    bool present = false;
    ASSERT_TRUE(reader.ReadNumber(number, message, present).ok()) << number;
    ASSERT_TRUE(present) << number;
    std::string from = message.Find(board::jam::kSenderName);
    std::string text;
    ASSERT_TRUE(reader.ReadText(message.fixed, text).ok());
    int expected = nextOfNode[from]++;
    EXPECT_EQ(message.Find(board::jam::kSubject), std::to_string(expected));
    EXPECT_EQ(text, "Message " + std::to_string(expected) + " of n" + from.substr(1) + "\r");
    ++msgIds[message.Find(board::jam::kMsgId)];
  }
  EXPECT_EQ(nextOfNode.size(), static_cast<size_t>(kProcesses));
  for (const auto& [node, count] : nextOfNode) EXPECT_EQ(count, kEach) << node;
  for (const auto& [id, count] : msgIds) EXPECT_EQ(count, 1) << id;
}

// The text a writer gives message i, of a length that varies with i.
std::string TextOf(int i) {
  return "Message " + std::to_string(i) + " " + std::string(static_cast<size_t>(i * 37 % 500), 'x') + "\r\n";
}

// One node reads the area over and over, as packets are built, while another
// process posts into it: every message read is whole (its header, number and
// text agree), passes see the area grow, and the last pass sees all of it.
TEST(JamConcurrency, ReadingWhileAnotherProcessPostsGivesWholeMessages) {
  constexpr int kBefore = 50;
  constexpr int kDuring = 400;
  jamtest::TempBoard board;
  board.AddArea(1, "busy");
  {
    board::MessageBase base(board.config);
    for (int i = 0; i < kBefore; ++i) {
      jamtest::WriteFile(board.Dir() + "work", TextOf(i));
      ASSERT_GE(base.PostMessage("Writer", "All", std::to_string(i), 1, false, board.Dir() + "work"), 0);
    }
  }
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    board::MessageBase base(board.config);
    const std::string work = board.Dir() + "work-writer";
    int failures = 0;
    for (int i = kBefore; i < kBefore + kDuring; ++i) {
      jamtest::WriteFile(work, TextOf(i));
      if (base.PostMessage("Writer", "All", std::to_string(i), 1, false, work) < 0) ++failures;
    }
    _exit(failures == 0 ? 0 : 1);
  }

  // A pass: the messages above 0 with their texts; false at the first fault.
  auto pass = [](board::MessageBase& base, int& seen) {
    MessageHeader header{};
    std::vector<char> text(10240);
    seen = 0;
    for (bool more = base.ReadMessage(header, 1, 0); more; more = base.ReadNextMessage(header, 1)) {
      base.MessageText(header, text.data(), static_cast<int>(text.size()) - 1);
      int i = std::atoi(header.subject);
      EXPECT_EQ(header.number, static_cast<uint32_t>(seen + 1));
      EXPECT_EQ(i, seen);
      EXPECT_STREQ(header.from, "Writer");
      EXPECT_EQ(std::string(text.data()), TextOf(i)) << "message " << header.number;
      if (::testing::Test::HasFailure()) return false;
      ++seen;
    }
    return base.LastError().empty();
  };
  board::MessageBase kept(board.config);  // one call's base, refreshed each pass
  int lastSeen = 0, passes = 0, status = 0;
  bool writing = true;
  while (writing) {
    writing = waitpid(writer, &status, WNOHANG) == 0;
    int seen = 0;
    ASSERT_TRUE(pass(kept, seen));
    EXPECT_GE(seen, lastSeen);
    lastSeen = seen;
    board::MessageBase fresh(board.config);  // a new call's
    ASSERT_TRUE(pass(fresh, seen));
    EXPECT_GE(seen, lastSeen);
    ++passes;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  int seen = 0;
  ASSERT_TRUE(pass(kept, seen));
  EXPECT_EQ(seen, kBefore + kDuring);
  EXPECT_GT(passes, 1);
}

// A writer reads its base over its own open files (a killed writer's count,
// a reply's chain): had it opened the base again, closing that copy of .jhr
// would have let go of its lock, and another node could write at once.
TEST(JamConcurrency, AReaderOverTheWritersFilesLeavesItsLockStanding) {
  jamtest::TempBoard board;
  board.AddArea(1, "held");
  const std::string stem = board.Stem("held");
  ASSERT_TRUE(board::jam::CreateBase(stem, 1, std::chrono::milliseconds(1000)).ok());
  board::jam::File header, index, text;
  ASSERT_TRUE(header.Open(stem + ".jhr", O_RDWR));
  ASSERT_TRUE(index.Open(stem + ".jdx", O_RDWR));
  ASSERT_TRUE(text.Open(stem + ".jdt", O_RDWR));
  board::jam::Lock lock;
  ASSERT_TRUE(lock.Acquire(header, std::chrono::milliseconds(1000)).ok());
  ASSERT_TRUE(harness::LockedForAnotherProcess(stem + ".jhr"));
  {
    board::jam::Reader reader;
    uint32_t present = 0;
    ASSERT_TRUE(reader.OpenOver(index, header, text).ok());
    ASSERT_TRUE(reader.ReadEveryMessage(present).ok());
    EXPECT_EQ(present, 0u);
  }
  EXPECT_TRUE(harness::LockedForAnotherProcess(stem + ".jhr"));
}

}  // namespace
