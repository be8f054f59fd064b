// Several processes posting into one area at once, as several nodes and
// other JAM programs do: the lock keeps every message and the base whole.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>

#include "board/jam/jam_reader.h"
#include "board/msgbase/message_base.h"
#include "jam_test_support.h"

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

}  // namespace
