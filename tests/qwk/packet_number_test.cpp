// Packet numbers across nodes: nodes building at once never share one,
// Serial only ever rises, and a packet not delivered leaves Serial as it was
// and gives its number to the node's next packet.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "logs/module_lock.h"
#include "qwk/packet_name.h"
#include "tests/harness/door_session.h"
#include "tests/harness/other_node.h"

namespace {

using harness::CallOptions;
using harness::DoorSession;
using harness::FixtureBoard;

uint16_t Reserve(FixtureBoard& board, int node) {
  DoorSession call(board, CallOptions{.ansi = false, .node = node});
  PacketName packet{};
  call.Run([&] { ReadPacketName(packet); });
  return packet.serial;
}

void Deliver(FixtureBoard& board, int node, uint16_t number) {
  DoorSession call(board, CallOptions{.ansi = false, .node = node});
  call.Run([&] {
    PacketName packet{"MYBB", number};
    EXPECT_TRUE(StorePacketSerial(packet));
  });
}

std::string StoredSerial(const FixtureBoard& board) {
  std::string ini = board.ReadFile("module/VELQUIN.INI");
  size_t at = ini.find("Serial=");
  return at == std::string::npos ? "" : ini.substr(at + 7, ini.find('\r', at) - at - 7);
}

FixtureBoard& Board(FixtureBoard& board, int nodes) {
  board.Ini("Id", "MYBB").Ini("Serial", "41");
  for (int node = 1; node <= nodes; ++node) std::filesystem::create_directories(board.NodeDir(node));
  return board;
}

TEST(PacketNumber, NodesBuildingAtOnceEachGetANumberOfTheirOwn) {
  FixtureBoard board;
  constexpr int kNodes = 8;
  Board(board, kNodes).Config();
  int start[2];
  int results[2];
  ASSERT_EQ(pipe(start), 0);
  ASSERT_EQ(pipe(results), 0);
  std::vector<pid_t> children;
  for (int node = 1; node <= kNodes; ++node) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(start[1]);
      char go;
      if (read(start[0], &go, 1) < 0) _exit(3);  // every node presses D in the same instant
      uint16_t number = Reserve(board, node);
      if (write(results[1], &number, sizeof number) != sizeof number) _exit(3);
      _exit(0);
    }
    children.push_back(child);
  }
  close(start[0]);
  close(results[1]);
  close(start[1]);
  std::vector<uint16_t> numbers;
  uint16_t number;
  while (read(results[0], &number, sizeof number) == sizeof number) numbers.push_back(number);
  close(results[0]);
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ASSERT_EQ(numbers.size(), static_cast<size_t>(kNodes));
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<uint16_t>{42, 43, 44, 45, 46, 47, 48, 49}));
  EXPECT_EQ(StoredSerial(board), "41") << "nothing is delivered yet";
  EXPECT_FALSE(board.Exists("module/SERIAL.$$$"));
}

TEST(PacketNumber, SerialNeverGoesDownAndAnUndeliveredNumberComesBack) {
  FixtureBoard board;
  Board(board, 3);
  EXPECT_EQ(Reserve(board, 1), 42);
  EXPECT_EQ(Reserve(board, 1), 42) << "the node's next packet takes the same number";
  EXPECT_EQ(StoredSerial(board), "41");
  EXPECT_EQ(Reserve(board, 2), 43);
  EXPECT_EQ(Reserve(board, 3), 44);

  Deliver(board, 3, 44);
  EXPECT_EQ(StoredSerial(board), "44");
  Deliver(board, 1, 42);
  EXPECT_EQ(StoredSerial(board), "44") << "a lower number delivered later leaves Serial alone";
  // Node 2's packet number now stands below Serial; its next one is new.
  EXPECT_EQ(Reserve(board, 2), 45);
  EXPECT_EQ(Reserve(board, 1), 46);
  Deliver(board, 2, 45);
  EXPECT_EQ(StoredSerial(board), "45");
  EXPECT_EQ(Reserve(board, 2), 47);
}

// A reservation that holds the undelivered number as the door writes it is
// only read for the next packet; one written otherwise is written anew.
TEST(PacketNumber, AnUndeliveredNumberIsWrittenAgainOnlyWhenItsFileDiffers) {
  struct Case {
    const char* held;
    bool writtenAgain;
  };
  for (const Case& each : {Case{"42\r\n", false}, Case{"42", true}, Case{"42\r\n\r\n", true}}) {
    SCOPED_TRACE(each.held);
    FixtureBoard board;
    Board(board, 1);
    board.WriteFile("module/SER001.NUM", each.held);
    DoorSession call(board, CallOptions{.ansi = false});
    PacketName packet{};
    call.Run([&] { ReadPacketName(packet); });
    EXPECT_EQ(packet.serial, 42);
    bool written = false;
    for (const board::TraceEntry& entry : call.Calls().entries)
      written = written || (entry.service == "FileOpen" && entry.arguments.find("SER001.NUM") != std::string::npos &&
                            entry.arguments.ends_with("," + std::to_string(kFileCreate)));
    EXPECT_EQ(written, each.writtenAgain);
    EXPECT_EQ(board.ReadFile("module/SER001.NUM"), each.writtenAgain ? "42\r\n" : each.held);
  }
}

TEST(PacketNumber, AKilledNodesNumberLockIsTakenOverAtOnce) {
  FixtureBoard board;
  Board(board, 2).Config();
  {
    harness::OtherNode node2(board, 2, [] { new ModuleLock("SERIAL.$$$", "the packet numbers", 100); });
  }  // killed while it held the lock
  ASSERT_TRUE(board.Exists("module/SERIAL.$$$"));
  DoorSession call(board, CallOptions{.ansi = false});
  std::time_t start = call.Clock().Now();
  PacketName packet{};
  call.Run([&] { ReadPacketName(packet); });
  EXPECT_EQ(packet.serial, 42);
  EXPECT_EQ(call.Clock().Now() - start, 0);
  EXPECT_FALSE(board.Exists("module/SERIAL.$$$"));
}

// A waiting node mostly looks only whether the lock still stands; its
// holder stopping meanwhile leaves the file, and the waiter still takes it
// over (within kLockTakeOverMs of its waiting) instead of waiting on.
TEST(PacketNumber, ANodeThatStopsWhileAnotherWaitsHasItsLockTakenOver) {
  FixtureBoard board;
  Board(board, 2).Config();
  harness::OtherNode node2(board, 2, [] { new ModuleLock("SERIAL.$$$", "the packet numbers", 100); });
  std::thread stop([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    node2.Kill();
  });
  // Half an hour of the caller's time: should the waiter never take over,
  // it gives up once that has passed, with no number.
  DoorSession call(board, CallOptions{.ansi = false, .minutesLeft = 30});
  PacketName packet{};
  call.Run([&] { ReadPacketName(packet); });
  stop.join();
  EXPECT_EQ(packet.serial, 42);
  EXPECT_FALSE(board.Exists("module/SERIAL.$$$"));
}

}  // namespace
