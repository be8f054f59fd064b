// A writer that keeps a base's lock from one add to the next, as the
// replies of one upload are posted: it writes the bytes that adds letting go
// each time write, others see the base locked until it lets go, and one
// killed while it keeps the lock leaves a base that reads whole and counts
// right at the next add.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "board/jam/jam_reader.h"
#include "board/jam/jam_writer.h"
#include "jam_test_support.h"
#include "tests/harness/record_lock.h"

namespace {

using board::jam::LockAfter;
using jamtest::ReadFile;
using jamtest::U32;

board::jam::NewMessage Message(int i, uint32_t replyTo) {
  board::jam::NewMessage message;
  message.subfields.push_back({board::jam::kSubject, 0, "Message " + std::to_string(i)});
  message.replyTo = replyTo;
  message.dateWritten = 1000 + static_cast<uint32_t>(i);
  message.text = "Text " + std::to_string(i) + "\r";
  return message;
}

// What each message answers: a long thread under 1, replies to its
// replies, and a parent that is not there.
uint32_t ParentOf(int i) {
  if (i == 1) return 0;
  if (i % 5 == 0) return 2;
  if (i % 7 == 0) return 999;
  return 1;
}

constexpr int kMessages = 40;

uint32_t AddOne(board::jam::Writer& writer, const std::string& stem, int i, LockAfter after) {
  uint32_t number = 0;
  board::jam::Status status =
      writer.Add(stem, {Message(i, ParentOf(i))}, 1, number, board::jam::kLockTimeout, after);
  EXPECT_TRUE(status.ok()) << status.message();
  return number;
}

int PresentMessages(const std::string& stem) {
  board::jam::Reader reader;
  uint32_t present = 0;
  if (!reader.Open(stem).ok() || !reader.ReadEveryMessage(present).ok()) return -1;
  return static_cast<int>(present);
}

// What another process (another node) sees of a base: a look from the
// writer's own process would drop its lock as it closed .jhr.
struct Seen {
  int present = -1;      // messages that read whole
  uint32_t counted = 0;  // ActiveMsgs
  int mark = -1;         // the base header's mark of adds under way
  bool locked = false;
};
Seen SeenByAnotherProcess(const std::string& stem) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    Seen seen;
    seen.locked = harness::LockedForAnotherProcess(stem + ".jhr");
    seen.present = PresentMessages(stem);
    std::string jhr = ReadFile(stem + ".jhr");
    seen.counted = U32(jhr, 12);
    seen.mark = jhr[24];
    _exit(write(pipeFds[1], &seen, sizeof seen) == sizeof seen ? 0 : 1);
  }
  close(pipeFds[1]);
  Seen seen;
  if (read(pipeFds[0], &seen, sizeof seen) != sizeof seen) seen = Seen{};
  close(pipeFds[0]);
  waitpid(child, nullptr, 0);
  return seen;
}

TEST(KeptLock, AddsThatKeepTheLockWriteWhatAddsThatLetGoWrite) {
  jamtest::TempBoard board;
  const std::string each = board.Stem("each"), kept = board.Stem("kept");
  for (int i = 1; i <= kMessages; ++i) {
    board::jam::Writer writer;  // a fresh writer, the lock let go after each add
    AddOne(writer, each, i, LockAfter::kLetGo);
  }
  board::jam::Writer writer;
  for (int i = 1; i <= kMessages; ++i) {
    EXPECT_EQ(AddOne(writer, kept, i, LockAfter::kKeep), static_cast<uint32_t>(i));
    ASSERT_TRUE(writer.Holds(kept));
    // Every message is there whole and counted as it is added; the lock
    // and the mark of adds under way stand while the lock is kept.
    Seen seen = SeenByAnotherProcess(kept);
    ASSERT_EQ(seen.present, i);
    ASSERT_EQ(seen.counted, static_cast<uint32_t>(i));
    ASSERT_EQ(seen.mark, 1);
    ASSERT_TRUE(seen.locked);
  }
  uint32_t slots = 0;
  ASSERT_TRUE(writer.SlotsHeld(kept, slots));
  EXPECT_EQ(slots, static_cast<uint32_t>(kMessages));

  writer.LetGo();
  EXPECT_FALSE(writer.Holds(kept));
  Seen seen = SeenByAnotherProcess(kept);
  EXPECT_FALSE(seen.locked);
  EXPECT_EQ(seen.mark, 0);
  for (const char* extension : {".jhr", ".jdt", ".jdx", ".jlr"})
    EXPECT_EQ(ReadFile(kept + extension), ReadFile(each + extension)) << extension;

  // An add that lets go after adds that kept the lock leaves no mark either.
  EXPECT_EQ(AddOne(writer, kept, kMessages + 1, LockAfter::kKeep), kMessages + 1u);
  EXPECT_EQ(AddOne(writer, kept, kMessages + 2, LockAfter::kLetGo), kMessages + 2u);
  AddOne(writer, each, kMessages + 1, LockAfter::kLetGo);
  AddOne(writer, each, kMessages + 2, LockAfter::kLetGo);
  EXPECT_FALSE(harness::LockedForAnotherProcess(kept + ".jhr"));
  EXPECT_EQ(ReadFile(kept + ".jhr"), ReadFile(each + ".jhr"));
}

// Between two holds another program added to the base, a reply to the same
// thread among others: the writer's next reply joins the chain after it.
TEST(KeptLock, WhatAnotherProgramAddedBetweenHoldsIsSeen) {
  jamtest::TempBoard board;
  const std::string stem = board.Stem("shared");
  board::jam::Writer writer;
  AddOne(writer, stem, 1, LockAfter::kKeep);
  AddOne(writer, stem, 2, LockAfter::kKeep);  // 2 answers 1
  writer.LetGo();
  pid_t child = fork();
  if (child == 0) {
    board::jam::Writer other;
    uint32_t number = 0;
    bool added = other.Add(stem, {Message(3, 1)}, 1, number).ok() && number == 3;
    _exit(added ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(AddOne(writer, stem, 4, LockAfter::kKeep), 4u);  // 4 answers 1
  writer.LetGo();

  board::jam::Reader reader;
  ASSERT_TRUE(reader.Open(stem).ok());
  EXPECT_EQ(reader.Base().activeMsgs, 4u);
  auto replyNextOf = [&](uint32_t number) {
    board::jam::Message message;
    bool present = false;
    EXPECT_TRUE(reader.ReadNumber(number, message, present).ok() && present) << number;
    return std::pair{message.fixed.reply1st, message.fixed.replyNext};
  };
  EXPECT_EQ(replyNextOf(1), (std::pair<uint32_t, uint32_t>{2, 0}));
  EXPECT_EQ(replyNextOf(2), (std::pair<uint32_t, uint32_t>{0, 3}));
  EXPECT_EQ(replyNextOf(3), (std::pair<uint32_t, uint32_t>{0, 4}));
  EXPECT_EQ(replyNextOf(4), (std::pair<uint32_t, uint32_t>{0, 0}));
}

// A writer that ends while it keeps the lock (killed, so nothing of it lets
// go): the system drops the lock, every message it added reads whole, and
// the next add counts them anew from its mark.
TEST(KeptLock, AWriterGoneWhileItKeepsTheLockLeavesABaseThatReadsRight) {
  jamtest::TempBoard board;
  const std::string stem = board.Stem("killed");
  pid_t child = fork();
  if (child == 0) {
    board::jam::Writer writer;
    for (int i = 1; i <= 5; ++i) AddOne(writer, stem, i, LockAfter::kKeep);
    _exit(writer.Holds(stem) ? 0 : 1);  // no destructor runs, as after a kill
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(harness::LockedForAnotherProcess(stem + ".jhr"));
  EXPECT_EQ(PresentMessages(stem), 5);
  EXPECT_EQ(ReadFile(stem + ".jhr")[24], 1);
  EXPECT_EQ(U32(ReadFile(stem + ".jhr"), 12), 5u);

  board::jam::Writer next;
  EXPECT_EQ(AddOne(next, stem, 6, LockAfter::kLetGo), 6u);
  EXPECT_EQ(PresentMessages(stem), 6);
  EXPECT_EQ(U32(ReadFile(stem + ".jhr"), 12), 6u);
  EXPECT_EQ(ReadFile(stem + ".jhr")[24], 0);
}

}  // namespace
