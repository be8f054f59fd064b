#include "tests/crash/board_checks.h"

#include <fnmatch.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace crash {

namespace fs = std::filesystem;

bool CheckBases(const CrashBoard& board, Findings& findings) {
  ProgramRun check = board.Board({"msgbase", board.ConfigPath(), "check"});
  if (check.status != 0)
    findings.Fault("msgbase check: status " + std::to_string(check.status) + ": " + check.out + check.err);
  return check.out.find("an add was cut short") != std::string::npos;
}

// (What a killed call leaves in its node's directory the next call on the
// node clears, and a build that finds no new message keeps its files by
// design.) What is found is removed, so the next trial finds only its own.
void CheckNothingLeft(const CrashBoard& board, Findings& findings) {
  const std::pair<std::string, std::vector<const char*>> places[] = {
      {board.Dir() + "system/", {"VELQUIN.BSY", "*.TMP"}},
      {board.Dir() + "module/", {"LOG.$$$", "SERIAL.$$$", "*.tmp*"}},
      {std::string(std::getenv("TMPDIR")) + "/", {"*"}},
  };
  std::error_code unknown;
  for (const auto& [directory, patterns] : places)
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, unknown))
      for (const char* pattern : patterns)
        if (fnmatch(pattern, entry.path().filename().c_str(), FNM_CASEFOLD) == 0) {
          findings.Fault(entry.path().string() + " was left behind");
          fs::remove(entry.path(), unknown);
        }
}

}  // namespace crash
