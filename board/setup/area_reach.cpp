/*
 * Gathers the rights of everyone who may call, then tries each area against them and writes a
 * warning line for an area that opens to none. The callers are the first-time caller, the sysop if
 * one is named, and every record of the user file. The first-time caller is also followed alone
 * across the areas, for the closing warning.
 */
#include "board/setup/area_reach.h"

#include <algorithm>
#include <cstring>

#include "board/config/board_text.h"
#include "board/users/caller_rights.h"
#include "board/users/user_file.h"

namespace board {

namespace {

struct Rights {
  uint16_t level;
  uint32_t flags;
};

bool Opens(const Rights& rights, const AreaConfig& area) {
  return HasAccess(rights.level, rights.flags, area.accessLevel, area.accessFlags);
}

std::string Letters(uint32_t flags) {
  std::string letters = FlagLetters(flags);
  return letters.empty() ? "-" : letters;
}

std::string AreaName(const BoardConfig& config, const AreaConfig& area) {
  return "area " + std::to_string(area.number) +
         (area.qwkTag.empty() ? "" : " (" + ShownText(config, area.qwkTag) + ")");
}

}  // namespace

std::vector<std::string> AreaReachWarnings(const BoardConfig& config) {
  std::vector<std::string> warnings;
  std::vector<UserRecord> users;
  std::string error;
  if (!UserFile(config.userFile).LoadAll(users, error)) return warnings;

  const Rights newcomer{config.newUserLevel, config.newUserFlags};
  // The newcomer stands in the list too, so an area that opens to first-time callers alone draws
  // no warning.
  std::vector<Rights> callers{newcomer};
  // The sysop is added by name with no flags, so his level counts even when the user file has no
  // record for him.
  if (!config.sysopName.empty()) callers.push_back({BoardLevel(config, config.sysopName, 0), 0});
  for (const UserRecord& user : users) {
    // The length is bounded by the field, so a name that fills it without a closing null is not
    // read past its end.
    std::string name(user.name, strnlen(user.name, sizeof user.name));
    callers.push_back({BoardLevel(config, name, user.accessLevel), user.accessFlags});
  }

  bool newcomerReads = false;
  for (const AreaConfig& area : config.areas) {
    if (area.netmail) continue;
    newcomerReads |= Opens(newcomer, area);
    bool anybody = false;
    for (const Rights& rights : callers) anybody |= Opens(rights, area);
    if (!anybody)
      warnings.push_back(config.configFile + ": " + AreaName(config, area) + " needs level " +
                         std::to_string(area.accessLevel) + " and flags " + Letters(area.accessFlags) +
                         ", which no caller in " + config.userFile +
                         " nor a first-time caller has: nobody may read it");
  }
  // A board with netmail areas alone, or with no areas, gets no warning about newcomers.
  const bool anyArea = std::any_of(config.areas.begin(), config.areas.end(),
                                   [](const AreaConfig& area) { return !area.netmail; });
  if (anyArea && !newcomerReads)
    warnings.push_back(config.configFile + ": new_user_level " + std::to_string(config.newUserLevel) +
                       " and new_user_flags " + Letters(config.newUserFlags) +
                       " open no area: a first-time caller may read none");
  return warnings;
}

}  // namespace board
