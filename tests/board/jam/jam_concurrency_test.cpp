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

// The last-read file is shared by every user of an area, and a pointer is
// written under the base's lock although only .jhr and that file are opened:
// a writer that holds the lock while it changes the file (here one that has
// found where its record goes and writes it only later) is waited for, so
// the record it appends is not overwritten by one appended beside it.
TEST(JamConcurrency, APointerWrittenWhileAnotherHoldsTheLockWaitsAndLosesNoRecord) {
  jamtest::TempBoard board;
  board.AddArea(1, "shared");
  const std::string stem = board.Stem("shared");
  ASSERT_TRUE(board::jam::WriteLastRead(stem, 1, 11, 5, 1700000000u).ok());  // makes the base
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    board::jam::File header, lastReads;
    board::jam::Lock lock;
    if (!header.Open(stem + ".jhr", O_RDWR) || !lock.Acquire(header).ok() ||
        !lastReads.Open(stem + ".jlr", O_RDWR))
      _exit(1);
    const int64_t end = lastReads.Size();
    if (write(ready[1], "x", 1) != 1) _exit(1);
    usleep(200 * 1000);
    std::string record = jamtest::LE32(22) + jamtest::LE32(2) + jamtest::LE32(9) + jamtest::LE32(9);
    _exit(lastReads.WriteAt(static_cast<uint64_t>(end), record.data(), record.size()).ok() ? 0 : 1);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  EXPECT_TRUE(board::jam::WriteLastRead(stem, 3, 33, 7, 1700000000u).ok());
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(ready[0]);
  close(ready[1]);
  using jamtest::LE32;
  EXPECT_EQ(jamtest::ReadFile(stem + ".jlr"), LE32(11) + LE32(1) + LE32(5) + LE32(5) + LE32(22) +
                                                  LE32(2) + LE32(9) + LE32(9) + LE32(33) + LE32(3) +
                                                  LE32(7) + LE32(7));
}

// Nodes moving the pointers of their callers in one area at once: every
// caller's record comes out whole, once, with his last value; and a reader
// looking meanwhile finds each moving pointer at one of the values it is
// set to, never without its record nor half-written.
TEST(JamConcurrency, NodesMovingPointersAtOnceLoseNoneAndReadersSeeThemWhole) {
  constexpr int kNodes = 6;
  constexpr uint32_t kMoves = 150;
  jamtest::TempBoard board;
  board.AddArea(1, "busy");
  const std::string stem = board.Stem("busy");
  for (int node = 1; node <= kNodes; ++node)
    ASSERT_TRUE(board::jam::WriteLastRead(stem, static_cast<uint32_t>(node), 100u + node, 1, 1700000000u).ok());
  std::vector<pid_t> children;
  for (int node = 1; node <= kNodes; ++node) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Node 1's caller goes back and forth between 1 and 2; the others move
      // on, and a new caller of each node gets his first record on the way.
      int failures = 0;
      for (uint32_t move = 2; move <= kMoves; ++move) {
        const uint32_t value = node == 1 ? 1 + move % 2 : move;
        failures += !board::jam::WriteLastRead(stem, static_cast<uint32_t>(node), 100u + node, value,
                                               1700000000u).ok();
        if (move == kMoves / 2)
          failures += !board::jam::WriteLastRead(stem, 1000u + node, 200u + node, 3, 1700000000u).ok();
      }
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  int looks = 0;
  for (bool running = true; running; ++looks) {
    board::jam::LastReadRecord record{};
    bool found = false;
    ASSERT_TRUE(board::jam::FindLastRead(stem, 1, record, found).ok());
    ASSERT_TRUE(found) << "look " << looks;
    ASSERT_EQ(record.userCrc, 101u);
    ASSERT_TRUE(record.lastReadMsg == 1 || record.lastReadMsg == 2) << record.lastReadMsg;
    running = waitpid(children[0], nullptr, WNOHANG) == 0;
    if (!running) children[0] = 0;
  }
  for (pid_t pid : children) {
    if (pid == 0) continue;
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string jlr = jamtest::ReadFile(stem + ".jlr");
  ASSERT_EQ(jlr.size(), 2u * kNodes * sizeof(board::jam::LastReadRecord));
  std::map<uint32_t, uint32_t> valueOf;
  for (size_t at = 0; at < jlr.size(); at += 16) {
    const uint32_t user = jamtest::U32(jlr, at + 4);
    EXPECT_FALSE(valueOf.contains(user)) << "user " << user << " twice";
    valueOf[user] = jamtest::U32(jlr, at + 8);
    EXPECT_EQ(jamtest::U32(jlr, at), user < 1000 ? 100u + user : 200u + user - 1000) << user;
  }
  for (int node = 1; node <= kNodes; ++node) {
    EXPECT_EQ(valueOf[static_cast<uint32_t>(node)], node == 1 ? 1 + kMoves % 2 : kMoves) << node;
    EXPECT_EQ(valueOf[1000u + node], 3u) << node;
  }
}

}  // namespace
