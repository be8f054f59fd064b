// A call's replies posted one after another with what the first took kept
// for the next (MessageBase::KeepLocksBetweenReplies): the lock of
// posted.dat, of msgserial.dat and of the area's base. The files come out
// as posts that let go each time leave them, another node waits only until
// the call lets go, a post into another area and every other service let
// go first, and a call killed while it keeps them loses no post and gives
// no MSGID serial twice.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "board/msgbase/message_base.h"
#include "board/msgbase/msgid_serial.h"
#include "board/msgbase/posted_record.h"
#include "tests/harness/fixture_board.h"
#include "tests/harness/record_lock.h"

namespace {

using board::MessageBase;
using harness::LockedForAnotherProcess;

struct KeptBoard {
  harness::FixtureBoard board;
  KeptBoard() {
    board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL"});
    board.Area({.number = 2, .name = "Echo", .qwkTag = "ECHO", .network = true});
    board.Setting("address", "2:280/464");
    board.Config();
  }
  std::string Path(const std::string& relative) const { return board.Dir() + relative; }
  std::string Base(int area) const { return Path("msgbase/area" + std::to_string(area) + ".jhr"); }

  static MessageBase::ReplyPosted Post(MessageBase& base, int i, uint16_t area = 1) {
    return base.PostReplyText(1, "Demo Caller", "All", "Reply " + std::to_string(i), area, false,
                              "Reply number " + std::to_string(i) + "\r\n");
  }
};

TEST(KeptBetweenReplies, TheRecordAndTheSerialsComeOutAsPostsOneAtATimeLeaveThem) {
  KeptBoard each, kept;
  // A serial ahead of the clock, so that both runs give the same ones.
  const uint32_t ahead = static_cast<uint32_t>(time(nullptr)) + 100000;
  for (KeptBoard* fixture : {&each, &kept})
    std::ofstream(fixture->Path(board::kSerialFile), std::ios::binary)
        .write(reinterpret_cast<const char*>(&ahead), sizeof ahead);
  {
    MessageBase base(each.board.Config());
    for (int i = 1; i <= 30; ++i) ASSERT_GT(KeptBoard::Post(base, i, i % 3 ? 2 : 1).number, 0) << i;
  }
  MessageBase base(kept.board.Config());
  base.KeepLocksBetweenReplies(true);
  for (int i = 1; i <= 30; ++i) ASSERT_GT(KeptBoard::Post(base, i, i % 3 ? 2 : 1).number, 0) << i;
  EXPECT_TRUE(LockedForAnotherProcess(kept.Path(board::kPostedRecordFile)));
  base.LetGo();
  for (const char* file : {board::kPostedRecordFile, board::kSerialFile})
    EXPECT_EQ(kept.board.ReadFile(file), each.board.ReadFile(file)) << file;
  for (int area : {1, 2}) {
    ASSERT_EQ(kept.board.MessageCount(area), each.board.MessageCount(area));
    for (uint32_t n = 1; n <= kept.board.MessageCount(area); ++n)
      EXPECT_EQ(kept.board.StoredMessage(area, n).Find(board::jam::kMsgId),
                each.board.StoredMessage(area, n).Find(board::jam::kMsgId))
          << area << ": " << n;
  }
}

TEST(KeptBetweenReplies, WhatAPostKeptIsLetGoWhenAskedAndBeforeAnythingElse) {
  KeptBoard fixture;
  MessageBase base(fixture.board.Config());
  base.KeepLocksBetweenReplies(true);
  auto locked = [&](const std::string& path) { return LockedForAnotherProcess(path); };

  ASSERT_GT(KeptBoard::Post(base, 1, 2).number, 0);
  EXPECT_TRUE(locked(fixture.Base(2)));
  EXPECT_TRUE(locked(fixture.Path(board::kPostedRecordFile)));
  EXPECT_TRUE(locked(fixture.Path(board::kSerialFile)));
  // A post into another area holds no other area's base.
  ASSERT_GT(KeptBoard::Post(base, 2, 1).number, 0);
  EXPECT_TRUE(locked(fixture.Base(1)));
  EXPECT_FALSE(locked(fixture.Base(2)));
  EXPECT_TRUE(locked(fixture.Path(board::kPostedRecordFile)));

  struct Service {
    const char* what;
    void (*use)(MessageBase& base);
  };
  const Service services[] = {
      {"LetGo", [](MessageBase& base) { base.LetGo(); }},
      {"reading", [](MessageBase& base) {
         MessageHeader header{};
         base.ReadMessage(header, 1, 0);
       }},
      {"the last-read pointer", [](MessageBase& base) { base.GetLastRead(1, 1, "Demo Caller"); }},
      {"posting a message that is no reply",
       [](MessageBase& base) { base.PostText("Sam Sysop", "All", "Notice", 1, false, "Notice\r\n"); }},
  };
  int i = 3;
  for (const Service& service : services) {
    SCOPED_TRACE(service.what);
    ASSERT_GT(KeptBoard::Post(base, i++, 1).number, 0);
    ASSERT_TRUE(locked(fixture.Base(1)));
    service.use(base);
    EXPECT_FALSE(locked(fixture.Base(1)));
    EXPECT_FALSE(locked(fixture.Path(board::kPostedRecordFile)));
    EXPECT_FALSE(locked(fixture.Path(board::kSerialFile)));
  }
  EXPECT_EQ(fixture.board.MessageCount(1), 6u);
}

// Another node posting into the same area waits while the call keeps the
// base, and posts as soon as it lets go.
TEST(KeptBetweenReplies, AnotherNodeWaitsOnlyUntilTheCallLetsGo) {
  KeptBoard fixture;
  MessageBase base(fixture.board.Config());
  base.KeepLocksBetweenReplies(true);
  ASSERT_GT(KeptBoard::Post(base, 1).number, 0);
  int done[2];
  ASSERT_EQ(pipe(done), 0);
  pid_t other = fork();
  if (other == 0) {
    MessageBase node2(fixture.board.Config());
    long posted = node2.PostReplyText(2, "Jane Caller", "All", "Mine", 1, false, "From node 2\r\n").number;
    _exit(posted > 0 && write(done[1], "d", 1) == 1 ? 0 : 1);
  }
  close(done[1]);
  pollfd waiting{done[0], POLLIN, 0};
  EXPECT_EQ(poll(&waiting, 1, 300), 0) << "the other node posted while the call kept the locks";
  ASSERT_GT(KeptBoard::Post(base, 2).number, 0);
  base.LetGo();
  char mark = 0;
  EXPECT_EQ(read(done[0], &mark, 1), 1);
  close(done[0]);
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(fixture.board.MessageCount(1), 3u);
  EXPECT_EQ(fixture.board.StoredMessage(1, 3).Find(board::jam::kSenderName), "Jane Caller");
}

// A call that ends while it keeps the locks (killed: nothing of it lets
// go): uploaded again, every reply it posted is known, its notes of them
// being still those written before each post; the serials go on above
// every one it gave.
TEST(KeptBetweenReplies, ACallKilledWhileItKeepsTheLocksLosesNoPostAndReusesNoSerial) {
  KeptBoard fixture;
  int posted[2];
  ASSERT_EQ(pipe(posted), 0);
  pid_t child = fork();
  if (child == 0) {
    MessageBase base(fixture.board.Config());
    base.KeepLocksBetweenReplies(true);
    for (int i = 1; i <= 10; ++i)
      if (KeptBoard::Post(base, i, 2).number != i) _exit(1);
    _exit(write(posted[1], "p", 1) == 1 ? 0 : 1);  // no destructor runs
  }
  close(posted[1]);
  char mark = 0;
  ASSERT_EQ(read(posted[0], &mark, 1), 1);
  close(posted[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::set<std::string> msgIds;
  for (uint32_t n = 1; n <= 10; ++n) msgIds.insert(fixture.board.StoredMessage(2, n).Find(board::jam::kMsgId));
  MessageBase again(fixture.board.Config());
  again.KeepLocksBetweenReplies(true);
  for (int i = 1; i <= 15; ++i) {
    MessageBase::ReplyPosted reply = KeptBoard::Post(again, i, 2);
    EXPECT_EQ(reply.number, i) << i;
    EXPECT_EQ(reply.earlier, i <= 10) << i;
  }
  again.LetGo();
  ASSERT_EQ(fixture.board.MessageCount(2), 15u);
  for (uint32_t n = 11; n <= 15; ++n)
    EXPECT_TRUE(msgIds.insert(fixture.board.StoredMessage(2, n).Find(board::jam::kMsgId)).second) << n;
}

}  // namespace
