// The activity log viewer: the input is VELQUIN.DAT, shown through the
// door's "View Velquin Logfile". The first byte after the last whole record
// (the viewer ignores such a tail) sets, when there is one: bit 0 dates day
// first, bit 1 the sysop's records hidden, bit 2 the sysop views the log.
//
// Beyond the sanitizers: the listing ends by itself, its totals are those of
// the records shown, and neither the lock nor the display file stays.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "logs/activity_log.h"
#include "host/activity_record.h"
#include "tests/harness/door_session.h"

namespace {

constexpr const char* kSysop = "Sam Sysop";

harness::FixtureBoard& Board() {
  static harness::FixtureBoard board;
  return board;
}

std::string_view NameOf(const ActivityRecord& record) {
  return std::string_view(record.name, strnlen(record.name, sizeof record.name));
}

// The totals line the listing must end with, worked out from the records.
std::string ExpectedTotals(const std::string& log, bool hideSysop, bool viewerIsSysop) {
  long downloaded = 0, uploaded = 0;
  for (size_t at = 0; at + sizeof(ActivityRecord) <= log.size(); at += sizeof(ActivityRecord)) {
    ActivityRecord record;
    std::memcpy(&record, log.data() + at, sizeof record);
    if (hideSysop && !viewerIsSysop && NameOf(record) == kSysop) continue;
    if (record.kind == kActivityPacket) downloaded += record.value;
    if (record.kind == kActivityReply) ++uploaded;
  }
  char line[160];
  std::snprintf(line, sizeof line,
                "Total Msgs Downloaded : \x06#%ld\x07       Total Msgs Uploaded : \x06#%ld", downloaded,
                uploaded);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string log(reinterpret_cast<const char*>(data), size);
  size_t tail = size - size % sizeof(ActivityRecord);
  uint8_t settings = tail < size ? data[tail] : 0;
  bool hideSysop = settings & 2, viewerIsSysop = settings & 4;

  harness::FixtureBoard& board = Board();
  static int applied = -1;  // board.cfg is written again only when these change
  if (applied != (settings & 3)) {
    board.Setting("date_day_first", (settings & 1) ? "yes" : "no");
    board.Setting("hide_sysop", hideSysop ? "yes" : "no");
    applied = settings & 3;
  }
  fuzz::WriteFile(board.Dir() + "module/VELQUIN.DAT", log);
  harness::DoorSession call(board, {.userName = viewerIsSysop ? kSysop : "Demo Caller"});
  board::EndReason reason = call.Run([] { ActivityViewer(); }, fuzz::Enters(16 + static_cast<int>(size / 40)));

  fuzz::Require(reason == board::EndReason::kReturned, "the listing ends without waiting for ever");
  fuzz::Require(call.Printed().find(ExpectedTotals(log, hideSysop, viewerIsSysop)) != std::string::npos,
                "the totals are those of the records shown");
  fuzz::Require(!board.Exists("module/LOG.$$$") && !board.Exists("display/VELQ$$1.ANS"),
                "the lock and the display file are gone");
  return 0;
}
