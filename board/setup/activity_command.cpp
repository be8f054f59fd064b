/*
 * Checks the trim's command line, loads the board's configuration, runs the trim and reports the
 * counts it gives back. The arguments are checked in full before the configuration is read, so a
 * usage error leaves the board untouched. The umask is applied before the trim because the trim
 * creates files.
 */
#include "board/setup/activity_command.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "board/config/board_config.h"
#include "board/config/command_usage.h"
#include "board/config/umask.h"
#include "board/setup/activity_trim.h"
#include "host/activity_record.h"

namespace board {

namespace {

constexpr const char* kUsage = "usage: velquin-board activity BOARD.CFG trim (--keep RECORDS | --days DAYS)";

int Usage(const std::string& problem) { return UsageError("activity", problem, kUsage); }

// The whole text must be one unsigned number that fits 32 bits: "30" gives 30, while "", "-1",
// "+5", "30d" and "4294967296" are refused.
bool ParseCount(std::string_view text, uint32_t& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

}  // namespace

const char* ActivityUsage() { return kUsage; }

int RunActivityCommand(int argc, char** argv) {
  if (argc < 3) return Usage("give the board's board.cfg and trim");
  const std::string path = argv[1], action = argv[2];
  if (IsOptionLike(path)) return Usage("unknown option: " + path);
  if (action != "trim") return Usage("no action '" + action + "'");
  if (argc != 5) return Usage("trim takes --keep RECORDS or --days DAYS");
  const std::string option = argv[3], value = argv[4];
  ActivityTrim trim;
  if (option != "--keep" && option != "--days") return Usage("unknown option: " + option);
  // A count of 0 is good for --keep, where it empties the log, but not for --days: today is day 1,
  // so 0 would put the first day kept at tomorrow.
  trim.byDays = option == "--days";
  if (!ParseCount(value, trim.count) || (trim.byDays && trim.count == 0))
    return Usage(option + (trim.byDays ? " takes a number of days from 1" : " takes a number of records") +
                 ", not \"" + value + "\"");

  BoardConfig config;
  std::string error;
  if (!LoadBoardConfig(path, config, error)) {
    std::fprintf(stderr, "velquin-board activity: %s\n", error.c_str());
    return kExitFailed;
  }
  ApplyUmask(config.umask);
  ActivityTrimResult result;
  if (jam::Status trimmed = TrimActivityLog(config, trim, std::time(nullptr), result); !trimmed.ok()) {
    std::fprintf(stderr, "velquin-board activity: %s\n", trimmed.message().c_str());
    return kExitFailed;
  }
  const std::string log = config.moduleDirectory + kActivityLogFile;
  // A missing log comes back with an ok status, so only this flag tells it from a trim that ran.
  if (!result.logExists) {
    std::printf("%s: no activity log yet; nothing to trim\n", log.c_str());
    return kExitDone;
  }
  std::printf("%s: kept %u of %u records", log.c_str(), result.kept, result.before);
  // These bytes are dropped even when every whole record is kept.
  if (result.cutShort) std::printf(" (dropped %u bytes of a record cut short at the end)", result.cutShort);
  std::printf("\n");
  return kExitDone;
}

}  // namespace board
