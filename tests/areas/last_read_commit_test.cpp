// Committing the packet's pointers: every selected area of the whole range,
// and only after the transfer raised downloadCount.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "areas/area_filter.h"
#include "areas/last_read_commit.h"
#include "board/msgbase/message_base.h"
#include "door/door_state.h"
#include "host/host.h"
#include "tests/harness/door_session.h"

namespace {

using harness::DoorSession;
using harness::FixtureBoard;

// Selected: 1, 300 and 2000 (past what 8-bit area numbers reach); 2 is
// selected but above the caller's level; 3 is open but not selected.
void CommitBoard(FixtureBoard& board) {
  board.Area({.number = 1, .name = "One", .qwkTag = "ONE"})
      .Area({.number = 2, .name = "Staff", .qwkTag = "STAFF", .accessLevel = 99})
      .Area({.number = 3, .name = "Three", .qwkTag = "THREE"})
      .Area({.number = 300, .name = "Three hundred", .qwkTag = "C300"})
      .Area({.number = 2000, .name = "Two thousand", .qwkTag = "C2000"});
}

// What the packet builder leaves behind.
void BuiltPacket() {
  for (int area : {1, 2, 300, 2000}) SetAreaBit(area, true);
  DoorState& door = Door();
  door.pendingLastRead[1] = 11;
  door.pendingLastRead[2] = 22;
  door.pendingLastRead[3] = 33;
  door.pendingLastRead[300] = 3300;
  door.pendingLastRead[2000] = 20000;
  door.packetCount = 7;
  door.downloadsBefore = CurrentUser().downloadCount;
}

const std::vector<std::string> kCommitted = {"1,1,11", "300,1,3300", "2000,1,20000"};

uint32_t StoredPointer(FixtureBoard& board, uint16_t area) {
  board::MessageBase base(board.Config());
  return base.GetLastRead(area, 1, "Demo Caller");
}

TEST(CommitLastRead, StoresThePendingPointerOfEverySelectedArea) {
  FixtureBoard board;
  CommitBoard(board);
  DoorSession call(board);
  call.Run([] {
    BuiltPacket();
    CommitLastRead();
  });
  EXPECT_EQ(call.CallsOf("HostSetLastRead"), kCommitted);
  EXPECT_EQ(StoredPointer(board, 2000), 20000u);
  EXPECT_EQ(StoredPointer(board, 2), 0u);
  EXPECT_EQ(StoredPointer(board, 3), 0u);
}

TEST(EndCommit, CommitsAndLogsOnlyWhenTheTransferRaisedDownloadCount) {
  for (bool delivered : {false, true}) {
    FixtureBoard board;
    CommitBoard(board);
    DoorSession call(board);
    int result = -1;
    call.Run([&] {
      BuiltPacket();
      if (delivered) ++CurrentUser().downloadCount;
      result = EndCommit();
    });
    EXPECT_EQ(result, delivered ? 1 : 0);
    EXPECT_EQ(call.CallsOf("HostSetLastRead"),
              delivered ? kCommitted : std::vector<std::string>{});
    const std::string log = board.ReadFile("module/VELQUIN.DAT");
    if (!delivered) {
      EXPECT_TRUE(log.empty());
      continue;
    }
    ASSERT_EQ(log.size(), 88u);
    EXPECT_EQ(log[48], 1) << "a packet record";
    EXPECT_EQ(static_cast<uint8_t>(log[49]) | (static_cast<uint8_t>(log[50]) << 8), 7);
    EXPECT_EQ(log[51], 0) << "with an empty text";
  }
}

// The handler as the board runs it: the caller's line drops while the
// packet is on its way.
int EndCommitHandler() { return EndCommit(); }

TEST(EndCommit, RunsAsTheCallEndHandlerWhenTheLineDrops) {
  for (bool delivered : {false, true}) {
    FixtureBoard board;
    CommitBoard(board);
    DoorSession call(board);
    EXPECT_EQ(call.Run([&] {
                BuiltPacket();
                HostInstallHandler(kHandlerCallEnd, reinterpret_cast<void*>(&EndCommitHandler),
                                   nullptr);
                if (delivered) ++CurrentUser().downloadCount;
                HostHotkey("\r");  // no key comes: the line is gone
                ADD_FAILURE() << "the call went on after the hang-up";
              }),
              board::EndReason::kHangUp);
    EXPECT_EQ(StoredPointer(board, 1), delivered ? 11u : 0u);
    EXPECT_EQ(StoredPointer(board, 300), delivered ? 3300u : 0u);
  }
}

}  // namespace
