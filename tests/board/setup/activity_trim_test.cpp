// velquin-board activity BOARD.CFG trim: VELQUIN.DAT cut to its newest
// records under the log's lock LOG.$$$, taken as the door takes it, and the
// door's viewer showing what is kept.
#include "board/setup/activity_trim.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "board/setup/activity_command.h"
#include "host/activity_record.h"
#include "logs/activity_log.h"
#include "logs/log_lock.h"
#include "tests/harness/captured_command.h"
#include "tests/harness/door_session.h"
#include "tests/harness/other_node.h"

namespace {

using harness::FixtureBoard;
using board::jam::Status;

// A call-start record of name, written daysAgo days before now at noon.
ActivityRecord Record(const std::string& name, std::time_t now, int daysAgo) {
  // Zeroing first gives the fields not set below a known value, so records built from the same
  // arguments compare equal byte for byte.
  ActivityRecord record{};
  // Cuts a name that is too long and still ends it with NUL.
  std::snprintf(record.name, sizeof record.name, "%s", name.c_str());
  std::time_t when = now - static_cast<std::time_t>(daysAgo) * 86400;
  std::tm local{};
  // The date is the local one, and the hour is then set to 12 whatever the time of now.
  localtime_r(&when, &local);
  record.hour = 12;
  record.day = static_cast<uint8_t>(local.tm_mday);
  // tm_mon counts from 0 and the record's month from 1, so January is stored as 1.
  record.month = static_cast<uint8_t>(local.tm_mon + 1);
  // Stored as tm_year has it, in years since 1900: 2024 becomes 124.
  record.year = static_cast<uint8_t>(local.tm_year);
  record.kind = kActivityCallStart;
  return record;
}

// A log of five callers, Ann the oldest (four days ago) to Eve (today).
std::string FiveCallers(std::time_t now) {
  std::string bytes;
  int daysAgo = 4;
  for (const char* name : {"Ann", "Bob", "Cid", "Dee", "Eve"}) {
    // daysAgo falls after each use: Ann gets 4, Bob 3, Cid 2, Dee 1 and Eve 0, so the bytes run
    // from oldest to newest as an appended log does.
    ActivityRecord record = Record(name, now, daysAgo--);
    // The log is plain records end to end with no header, so the raw bytes of the struct are the
    // file format.
    bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
  }
  return bytes;
}

// Names in the order of the log, so comparing with a list checks both which records were kept and
// that their order held.
std::vector<std::string> Names(const FixtureBoard& board) {
  std::vector<std::string> names;
  for (const ActivityRecord& record : board.ActivityLog()) names.emplace_back(record.name);
  return names;
}

// Trims a fresh five-record log once for each case, then checks the result counts, the file
// itself, its mode, the leftovers and last the viewer's output.
TEST(ActivityTrim, KeepsTheNewestRecordsByCountOrByDaysAndTheViewerShowsThem) {
  const std::time_t now = std::time(nullptr);
  struct Case {
    board::ActivityTrim trim;
    std::vector<std::string> kept;
  };
  // By count, a number above the five there keeps them all and 0 empties the log. By days, today
  // is the first day: 1 keeps only Eve, and 3 keeps today and the two days before it, so Cid (two
  // days ago) stays and Bob (three) goes.
  const Case cases[] = {
      {{.count = 2}, {"Dee", "Eve"}},
      {{.count = 5}, {"Ann", "Bob", "Cid", "Dee", "Eve"}},
      {{.count = 9}, {"Ann", "Bob", "Cid", "Dee", "Eve"}},
      {{.count = 0}, {}},
      {{.byDays = true, .count = 1}, {"Eve"}},
      {{.byDays = true, .count = 3}, {"Cid", "Dee", "Eve"}},
      {{.byDays = true, .count = 30}, {"Ann", "Bob", "Cid", "Dee", "Eve"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.trim.count) + (c.trim.byDays ? " days" : " records"));
    FixtureBoard board;
    board.WriteFile("module/VELQUIN.DAT", FiveCallers(now));
    // The mode is set by hand so that the check after the trim has a known value to find: the
    // trimmed log is a new file under the old name and must be given the mode of the one it
    // replaces.
    ASSERT_EQ(chmod((board.ModuleDir() + "VELQUIN.DAT").c_str(), 0640), 0);
    board::ActivityTrimResult result;
    Status trimmed = board::TrimActivityLog(board.Config(), c.trim, now, result);
    ASSERT_TRUE(trimmed.ok()) << trimmed.message();
    EXPECT_EQ(result.before, 5u);
    EXPECT_EQ(result.kept, c.kept.size());
    EXPECT_EQ(Names(board), c.kept);
    // A lock file left here would make the next node that writes to the log wait.
    EXPECT_FALSE(board.Exists("module/LOG.$$$")) << "the lock is let go";
    EXPECT_FALSE(board.Exists("module/VELQUIN.TRM")) << "the new log took the old one's name";
    struct stat info {};
    ASSERT_EQ(stat((board.ModuleDir() + "VELQUIN.DAT").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "the log keeps its mode";

    // The door's viewer lists what is kept, and nothing trimmed away.
    harness::DoorSession call(board, {.ansi = false});
    call.Run([] { ActivityViewer(); }, "\r");
    for (const char* name : {"Ann", "Bob", "Cid", "Dee", "Eve"}) {
      // Checked in both directions: a kept name must be printed and a trimmed one must not, so a
      // viewer that printed nothing would fail every case but the one that keeps none.
      const bool kept = std::find(c.kept.begin(), c.kept.end(), name) != c.kept.end();
      EXPECT_EQ(call.Printed().find(name) != std::string::npos, kept) << name << call.Printed();
    }
  }
}

// The same result object serves both trims, first with no log at all and then with a damaged one.
TEST(ActivityTrim, ARecordCutShortAtTheEndIsDroppedAndAMissingLogIsNoFault) {
  const std::time_t now = std::time(nullptr);
  FixtureBoard board;
  board::ActivityTrimResult result;
  // A missing log counts as success; logExists is how a caller tells it from a log that was there.
  ASSERT_TRUE(board::TrimActivityLog(board.Config(), {.count = 3}, now, result).ok());
  EXPECT_FALSE(result.logExists);
  EXPECT_FALSE(board.Exists("module/VELQUIN.DAT")) << "no log is made";

  // A node killed while it appended left part of a record.
  board.WriteFile("module/VELQUIN.DAT", FiveCallers(now) + std::string(40, 'x'));
  // Keeping 9 is more than the five whole records, so the 40 stray bytes are all that this trim
  // can remove.
  ASSERT_TRUE(board::TrimActivityLog(board.Config(), {.count = 9}, now, result).ok());
  EXPECT_EQ(result.cutShort, 40u);
  // Comparing the whole file shows that the five good records came through byte for byte.
  EXPECT_EQ(board.ReadFile("module/VELQUIN.DAT"), FiveCallers(now));
}

// One lock is met in three states: held past the wait, held while a second trim waits, and left
// behind by a node that died.
TEST(ActivityTrim, WaitsForALiveNodesLockTakesOverADeadOnesAndGivesUpOnOneThatLasts) {
  const std::time_t now = std::time(nullptr);
  FixtureBoard board;
  board.Config();
  board.WriteFile("module/VELQUIN.DAT", FiveCallers(now));
  {
    // The lock is made with new and not deleted, so it outlasts the lambda and stays held until
    // node2 is killed.
    harness::OtherNode node2(board, 2, [] { new LogLock(100); });  // a live node holds it
    board::ActivityTrimResult result;
    // A wait of 300 ms makes the trim give up while the node still lives; the later trim leaves
    // lockWaitMs at its default, which has to outlast the 500 ms pause below.
    Status refused = board::TrimActivityLog(board.Config(), {.count = 1, .lockWaitMs = 300}, now, result);
    EXPECT_FALSE(refused.ok());
    EXPECT_NE(refused.message().find("a call has held the activity log's lock"), std::string::npos)
        << refused.message();
    EXPECT_EQ(board.ActivityLog().size(), 5u) << "nothing trimmed while a node holds the log";
    EXPECT_TRUE(board.Exists("module/LOG.$$$")) << "the node's lock is left alone";

    // A trim that may wait goes on once the node lets go (here: it dies).
    std::atomic<bool> done = false;
    Status trimmed;
    std::thread trim([&] {
      trimmed = board::TrimActivityLog(board.Config(), {.count = 1}, now, result);
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(done) << "the trim waits for the node";
    EXPECT_EQ(board.ActivityLog().size(), 5u);
    // The kill has to come before the join: until the node is dead the trim is still waiting for
    // its lock.
    node2.Kill();
    trim.join();
    EXPECT_TRUE(trimmed.ok()) << trimmed.message();
  }
  // Only the second trim, which keeps one record, got as far as the log.
  EXPECT_EQ(Names(board), std::vector<std::string>{"Eve"});
  EXPECT_FALSE(board.Exists("module/LOG.$$$"));
}

// Runs the command as a user would type it: one good trim first, then command lines that must
// leave its three records alone.
TEST(ActivityCommand, SaysWhatItKeptAndTakesOnlyAWellFormedCommandLine) {
  FixtureBoard board;
  board.Config();
  board.WriteFile("module/VELQUIN.DAT", FiveCallers(std::time(nullptr)));
  const std::string cfg = board.ConfigPath();
  harness::CommandResult kept = harness::RunCaptured(board::RunActivityCommand, {"activity", cfg, "trim", "--keep", "3"});
  EXPECT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(kept.out, board.ModuleDir() + "VELQUIN.DAT: kept 3 of 5 records\n");
  EXPECT_EQ(Names(board), (std::vector<std::string>{"Cid", "Dee", "Eve"}));

  // These lines lack the verb or the option, name an unknown one, give a number out of range (-1
  // records, 0 days), or have an option-like word where the path of board.cfg belongs.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"activity", cfg}, {"activity", cfg, "prune", "--keep", "1"},
        {"activity", cfg, "trim"}, {"activity", cfg, "trim", "--keep", "-1"},
        {"activity", cfg, "trim", "--days", "0"}, {"activity", cfg, "trim", "--hours", "5"},
        {"activity", "--board", "trim", "--keep", "1"}})
    harness::ExpectUsageError(harness::RunCaptured(board::RunActivityCommand, words), words);
  // The words here are well formed but the file is not there, so it is refused in one line and is
  // not a usage error.
  harness::ExpectRefusedInOneLine(
      harness::RunCaptured(board::RunActivityCommand, {"activity", cfg + ".none", "trim", "--keep", "1"}),
      {"missing board.cfg"});
  // Several of the refused lines ask for one record, so a trim that ran in spite of its refusal
  // would show here.
  EXPECT_EQ(Names(board).size(), 3u);
}

}  // namespace
