/*
 * Works out a caller's level and whether it opens an area, and builds a new caller's defaults from
 * both.
 */
#include "board/users/caller_rights.h"

#include <algorithm>

namespace board {

bool HasAccess(uint16_t userLevel, uint32_t userFlags, uint16_t areaLevel, uint32_t areaFlags) {
  // The area's flags must all be held: user flags 0110 open an area of 0010 but not one of 0011.
  return userLevel >= areaLevel && (userFlags & areaFlags) == areaFlags;
}

bool IsSysop(const BoardConfig& config, std::string_view name) {
  return !config.sysopName.empty() && SameUserName(config.sysopName, name);
}

uint16_t BoardLevel(const BoardConfig& config, std::string_view name, uint16_t level) {
  return IsSysop(config, name) ? std::max(level, config.sysopLevel) : level;
}

NewUserDefaults NewUserDefaultsFor(const BoardConfig& config, std::string_view name,
                                   uint16_t level, uint32_t flags) {
  NewUserDefaults defaults;
  // Raised before the loop, so a sysop's areas are judged by the raised level.
  defaults.accessLevel = BoardLevel(config, name, level);
  defaults.accessFlags = flags;
  if (!config.newUserAreas) return defaults;
  for (const AreaConfig& area : config.areas) {
    // Netmail areas are never listed, so they are never selected either.
    if (area.number > kCombinedBoardsAreas || area.netmail ||
        !HasAccess(defaults.accessLevel, flags, area.accessLevel, area.accessFlags))
      continue;
    // Area 10 gives bit 9, which is mask 0x02 in byte 1.
    int bit = area.number - 1;
    defaults.selectedAreas[static_cast<size_t>(bit / 8)] |= static_cast<uint8_t>(1 << (bit % 8));
  }
  return defaults;
}

}  // namespace board
