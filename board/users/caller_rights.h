// What the board gives its callers: the level each one has on a call, and
// the record a first-time caller starts with.
#pragma once

#include <cstdint>
#include <string_view>

#include "board/config/board_config.h"
#include "board/users/user_file.h"
#include "host/records.h"

namespace board {

// True when the caller's level and flags open an area of this level and
// these flags (the access rule of every area).
bool HasAccess(uint16_t userLevel, uint32_t userFlags, uint16_t areaLevel, uint32_t areaFlags);

// True when name is the board's sysop, without regard to case.
bool IsSysop(const BoardConfig& config, std::string_view name);

// The level a caller has on this board: the one given, and the sysop at
// least the sysop's level.
uint16_t BoardLevel(const BoardConfig& config, std::string_view name, uint16_t level);

// The start of a first-time caller's record: the level (BoardLevel of the
// one given), the flags, and, unless the board says none, every area the
// caller may read selected for his packets (areas up to 2896, the last one
// the selection can hold).
NewUserDefaults NewUserDefaultsFor(const BoardConfig& config, std::string_view name,
                                   uint16_t level, uint32_t flags);

}  // namespace board
