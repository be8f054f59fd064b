// The shared activity log: records as written, the viewer's listing, and
// the LOG.$$$ lock between nodes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/host.h"
#include "logs/activity_log.h"
#include "host/activity_record.h"
#include "logs/log_lock.h"
#include "tests/harness/door_session.h"
#include "tests/harness/other_node.h"

namespace {

using harness::CallOptions;
using harness::DoorSession;
using harness::FixtureBoard;

// Fixes everything but the hour: minute 5, day 3, month 11, year 126, which is 2026 counted from
// 1900. hostDate stays zero. snprintf cuts a name or text too long for its field and still ends it
// with a zero byte.
ActivityRecord Record(const char* name, uint8_t kind, uint16_t value, uint8_t hostHour,
                      const char* text = "") {
  ActivityRecord record{};
  std::snprintf(record.name, sizeof record.name, "%s", name);
  record.hostTime[0] = hostHour;
  record.hostTime[1] = 5;
  record.hour = hostHour;
  record.minute = 5;
  record.day = 3;
  record.month = 11;
  record.year = 126;
  record.kind = kind;
  record.value = value;
  std::snprintf(record.text, sizeof record.text, "%s", text);
  return record;
}

// Lays the records down as raw bytes with nothing between them, in the order given, which is the
// order the listing tests rely on.
void WriteLog(const FixtureBoard& board, const std::vector<ActivityRecord>& records) {
  std::string bytes;
  for (const ActivityRecord& record : records)
    bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
  board.WriteFile("module/VELQUIN.DAT", bytes);
}

// The viewer's listing as shown; it ends by waiting for Enter.
std::string View(FixtureBoard& board, CallOptions options) {
  DoorSession call(board, options);
  call.Run([] { ActivityViewer(); }, "\r");
  // Checked here so that each test listing through View also covers the release of the lock.
  EXPECT_FALSE(board.Exists("module/LOG.$$$"));
  EXPECT_FALSE(board.Exists("display/VELQ$$1.ANS")) << "the display file is deleted after";
  return call.Printed();
}

TEST(WriteActivity, AppendsOneRecordWithTheCallersNameClockAndText) {
  FixtureBoard board;
  DoorSession call(board, {.ansi = false, .userName = "Ann Caller"});
  call.Clock().Set(2026, 3, 14, 9, 26, 53);
  call.Run([] {
    WriteActivity(kActivityReply, 17, "A name well over thirty-six characters long");
    WriteActivity(kActivityPacket, 42, "");
  });
  std::vector<ActivityRecord> records = board.ActivityLog();
  ASSERT_EQ(records.size(), 2u);
  const ActivityRecord& reply = records[0];
  EXPECT_STREQ(reply.name, "Ann Caller");
  EXPECT_EQ(reply.kind, kActivityReply);
  EXPECT_EQ(+reply.value, 17);  // "+": a packed field is read by value
  // The text passed in has 43 characters; the record keeps the first 36, up to "characte".
  EXPECT_EQ(std::string(reply.text), std::string("A name well over thirty-six characters long", 36));
  EXPECT_EQ(reply.hour, 9);
  EXPECT_EQ(reply.minute, 26);
  EXPECT_EQ(reply.day, 14);
  EXPECT_EQ(reply.month, 3);
  // Years are stored as counted from 1900: 2026 - 1900 = 126.
  EXPECT_EQ(reply.year, 126);
  EXPECT_EQ(reply.hostTime[0], 9);
  EXPECT_EQ(reply.hostDate[1], 3);
  EXPECT_EQ(records[1].kind, kActivityPacket);
  EXPECT_EQ(+records[1].value, 42);
  EXPECT_FALSE(board.Exists("module/LOG.$$$"));
}

TEST(WriteActivity, AKilledNodesLockIsTakenOverAtOnce) {
  FixtureBoard board;
  // Both paths that take the lock meet a dead node's file in turn, on the same board. The viewer's
  // round adds no record, so the log holds exactly one at the end.
  for (const char* viewerOrWriter : {"viewer", "writer"}) {
    SCOPED_TRACE(viewerOrWriter);
    {
      // Never deleted, so no destructor removes the lock file. The inner block ends node2 before
      // the call below starts, which leaves the file without a living owner.
      harness::OtherNode node2(board, 2, [] { new LogLock(100); });  // held until killed
    }
    ASSERT_TRUE(board.Exists("module/LOG.$$$")) << "a killed node removes nothing";
    DoorSession call(board, {.ansi = false});
    std::time_t start = call.Clock().Now();
    if (std::string(viewerOrWriter) == "viewer")
      call.Run([] { ActivityViewer(); }, "\r");
    else
      call.Run([] { WriteActivity(kActivityCallStart, 0, ""); });
    // Waiting shows up as movement of the session's clock, so a difference of 0 means that the
    // lock was taken without a single sleep.
    EXPECT_EQ(call.Clock().Now() - start, 0) << "nobody waits for a node that is gone";
    EXPECT_FALSE(board.Exists("module/LOG.$$$"));
    EXPECT_NE(board.ReadFile("board.log").find("took over " + board.ModuleDir() + "LOG.$$$"),
              std::string::npos);
  }
  EXPECT_EQ(board.ActivityLog().size(), 1u);
}

TEST(WriteActivity, AWaitForALiveNodesLockEndsWithTheCallersTime) {
  FixtureBoard board;
  // Declared before the call and in the same scope, so this node outlives it. The lock therefore
  // never becomes free during the test, and the wait has to end for another reason.
  harness::OtherNode node2(board, 2, [] { new LogLock(100); });  // a live node holds it
  DoorSession call(board, {.ansi = false, .minutesLeft = 1});
  std::time_t start = call.Clock().Now();
  board::EndReason reason = call.Run([] { WriteActivity(kActivityCallStart, 0, ""); });
  EXPECT_EQ(reason, board::EndReason::kTimeUp);
  // One minute is 60 seconds; the bound allows one second more.
  EXPECT_LE(call.Clock().Now() - start, 61) << "the wait ends with the caller's minute";
  EXPECT_NE(call.Printed().find("Waiting for another node to finish with the activity log (LOG.$$$) ..."),
            std::string::npos)
      << call.Printed();
  EXPECT_TRUE(board.ActivityLog().empty());
}

TEST(WriteActivity, ALogWhoseLockCannotBeMadeCostsTheCallOneWaitOnly) {
  FixtureBoard board;
  // A link to nowhere in the lock's place: the lock file can be neither made nor found.
  std::filesystem::create_symlink(board.ModuleDir() + "nowhere", board.ModuleDir() + "LOG.$$$");
  DoorSession call(board, {.ansi = false});
  std::time_t start = call.Clock().Now();
  call.Run([] {
    for (int i = 0; i < 5; ++i) WriteActivity(kActivityReply, 1, "All");
  });
  // A wait for each of the five records would come to ten seconds, and two waits already to four,
  // so a limit of 3 lets just one pass.
  EXPECT_LE(call.Clock().Now() - start, 3) << "one wait of two seconds, not one for each record";
  EXPECT_TRUE(board.ActivityLog().empty());
}

TEST(ActivityViewer, EmptyLogShowsHeadingRuleAndZeroTotals) {
  FixtureBoard board;
  std::string shown = View(board, {.ansi = false});
  // The rule is as long as the title above it, 20 characters.
  EXPECT_NE(shown.find("View Velquin Logfile\n" + std::string(20, '\xc4') + "\n"), std::string::npos);
  EXPECT_NE(shown.find("\x03 hh:mm   mm/dd/yy            data\n\x04" + std::string(79, '\xc4')),
            std::string::npos);
  EXPECT_NE(shown.find("Total Msgs Downloaded : \x06#0\x07       Total Msgs Uploaded : \x06#0"),
            std::string::npos);
}

TEST(ActivityViewer, HeadingsPerCallEntriesAndTotals) {
  FixtureBoard board;
  // Two calls by the same name, told apart by the hour: one download and one reply at 10, then a
  // download and two area changes at 14.
  WriteLog(board, {Record("Ann", kActivityCallStart, 0, 10), Record("Ann", kActivityPacket, 40, 10),
                   Record("Ann", kActivityReply, 3, 10, "Bob"),
                   Record("Ann", kActivityCallStart, 0, 14), Record("Ann", kActivityPacket, 2, 14),
                   Record("Ann", kActivityAreaDropped, 9, 14), Record("Ann", kActivityAreaAdded, 8, 14)});
  std::string shown = View(board, {.ansi = false});
  // The literals are split because a hex escape takes in every hex digit that follows: "\x02" and
  // "10" written as one would be read as a single escape, \x0210.
  const std::string heading10 =
      "\x05(\x02" "10\x05:\x02" "05\x05) (\x02" "11\x05/\x02" "03\x05/\x02" "26\x05)  \x06" "Ann\n";
  const std::string heading14 =
      "\x05(\x02" "14\x05:\x02" "05\x05) (\x02" "11\x05/\x02" "03\x05/\x02" "26\x05)  \x06" "Ann\n";
  size_t first = shown.find(heading10);
  size_t second = shown.find(heading14);
  ASSERT_NE(first, std::string::npos) << shown;
  ASSERT_NE(second, std::string::npos);
  size_t download = shown.find("Downloaded \x03" "40\x07 Msgs\n");
  // The addressee is padded to the 36 characters of the text field: "Bob" and 33 blanks. The value
  // 3 is shown as the area.
  size_t reply = shown.find("Msg to \x03" "Bob" + std::string(33, ' ') + "\x07 (Area \x03" "3\x07)\n");
  // Comparing positions ties each entry to its call: both entries of 10 o'clock have to stand
  // between the two headings.
  EXPECT_TRUE(first < download && download < reply && reply < second);
  EXPECT_NE(shown.find("Area \x03" "9\x07 Dropped\n"), std::string::npos);
  EXPECT_NE(shown.find("Area \x03" "8\x07 Added\n"), std::string::npos);
  // Searching from one past the first hit finds a heading that was repeated for the later records
  // of the same call.
  EXPECT_EQ(shown.find(heading10, first + 1), std::string::npos) << "one heading per call";
  // The downloads add up the packet values, 40 + 2 = 42. The uploads count the reply records, so
  // one reply gives 1, whatever area number its value holds.
  EXPECT_NE(shown.find("Downloaded : \x06#42\x07       Total Msgs Uploaded : \x06#1"),
            std::string::npos);
}

TEST(ActivityViewer, YearsShowInTwoDigitsAcrossTheCentury) {
  FixtureBoard board;
  ActivityRecord before = Record("Ann", kActivityCallStart, 0, 10);
  ActivityRecord after = Record("Bob", kActivityCallStart, 0, 10);
  before.year = 99;  // 1999
  after.year = 100;  // 2000
  WriteLog(board, {before, after});
  std::string shown = View(board, {.ansi = false});
  // The stored years are 99 and 100; the heading shows them modulo 100, as "99" and "00", where a
  // plain number would give three digits for the second.
  EXPECT_NE(shown.find("\x02" "99\x05)  \x06" "Ann\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\x02" "00\x05)  \x06" "Bob\n"), std::string::npos) << shown;
}

TEST(ActivityViewer, NamesTypedByCallersCannotDriveTheScreen) {
  FixtureBoard board;
  // A clear screen, a back-space and a wait for Enter in a caller's name
  // and in a reply's addressee.
  WriteLog(board, {Record("An\x0cn\x08", kActivityCallStart, 0, 10),
                   Record("An\x0cn\x08", kActivityReply, 3, 10, "Bo\tb\x01")});
  std::string shown = View(board, {.ansi = false});
  // Each control byte comes out as a dot, so the name keeps its length: An, 0x0C, n, 0x08 turns
  // into "An.n.".
  EXPECT_NE(shown.find("\x06" "An.n.\n"), std::string::npos) << shown;
  // The dots count towards the padding: the five characters of "Bo.b." and 31 blanks make 36.
  EXPECT_NE(shown.find("Msg to \x03" "Bo.b." + std::string(31, ' ') + "\x07 (Area"), std::string::npos)
      << shown;
  // The listing's only wait for Enter is its own last line.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\t'), 1);
}

TEST(ActivityViewer, SysopRecordsHiddenFromOthersAndDayFirstOrder) {
  FixtureBoard board;
  board.Setting("hide_sysop", "yes").Setting("date_day_first", "yes");
  // The sysop's record stands between two of Ann's with the same hour and date, so a second
  // heading for Ann can come only from the hidden record in the middle.
  WriteLog(board, {Record("Ann", kActivityCallStart, 0, 10), Record("Sam Sysop", kActivityPacket, 7, 10),
                   Record("Ann", kActivityPacket, 5, 10)});
  std::string caller = View(board, {.ansi = false, .userName = "Ann"});
  EXPECT_EQ(caller.find("Sam Sysop"), std::string::npos);
  EXPECT_EQ(caller.find("Downloaded \x03" "7"), std::string::npos);
  EXPECT_NE(caller.find("hh:mm   dd/mm/yy"), std::string::npos);
  // The same date as in the other tests, 3 November, now with the day in front: 03/11/26.
  const std::string heading =
      "\x05(\x02" "10\x05:\x02" "05\x05) (\x02" "03\x05/\x02" "11\x05/\x02" "26\x05)  \x06" "Ann\n";
  size_t first = caller.find(heading);
  ASSERT_NE(first, std::string::npos) << caller;
  EXPECT_NE(caller.find(heading, first + 1), std::string::npos)
      << "the record after a hidden one starts a new heading";
  EXPECT_NE(caller.find("Downloaded : \x06#5\x07"), std::string::npos);

  // The same log and settings seen by the sysop: nothing is held back, and the total is 7 + 5 = 12
  // where Ann saw 5.
  std::string sysop = View(board, {.ansi = false, .userName = "Sam Sysop"});
  EXPECT_NE(sysop.find("Downloaded : \x06#12\x07"), std::string::npos);
}

// Several nodes write at once: every record arrives whole, none is lost,
// and no lock is left behind.
TEST(WriteActivity, SeveralProcessesAtOnceLoseNoRecord) {
  FixtureBoard board;
  board.Config();
  constexpr int kWriters = 6;
  // Being constexpr, it can be used inside the lambda below, which captures nothing.
  constexpr int kRecordsEach = 40;
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      {
        // The inner block has to close before _exit, which runs no destructors, so that the
        // session is torn down in the child. The six writers share nodes 1 and 2, three on each,
        // so processes with the same node number compete for the lock as well.
        DoorSession call(board, {.ansi = false, .userName = "Node " + std::to_string(writer),
                                 .node = 1 + writer % 2});
        call.Run([] {
          for (int i = 0; i < kRecordsEach; ++i)
            WriteActivity(kActivityPacket, static_cast<uint16_t>(i), "");
        });
      }
      _exit(0);  // the fixture's directory belongs to the parent
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    // Status 0 means that the child got as far as _exit(0). All the children are waited for before
    // the log is read, so no record is still on its way.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<ActivityRecord> records = board.ActivityLog();
  // A remainder would mean a record cut short.
  EXPECT_EQ(board.ReadFile("module/VELQUIN.DAT").size() % sizeof(ActivityRecord), 0u);
  ASSERT_EQ(records.size(), static_cast<size_t>(kWriters * kRecordsEach));
  std::map<std::string, std::vector<int>> byWriter;
  for (const ActivityRecord& record : records) byWriter[record.name].push_back(record.value);
  ASSERT_EQ(byWriter.size(), static_cast<size_t>(kWriters));
  // Records of different writers may be mixed in any order, but those of one writer must come back
  // as 0 to 39 in sequence, so a lost, doubled or displaced record shows.
  for (const auto& [name, values] : byWriter) {
    ASSERT_EQ(values.size(), static_cast<size_t>(kRecordsEach)) << name;
    for (int i = 0; i < kRecordsEach; ++i) EXPECT_EQ(values[i], i) << name << " in order";
  }
  EXPECT_FALSE(board.Exists("module/LOG.$$$"));
}

}  // namespace
