/*
 * Decides which areas the board selects for a caller by itself, and merges a call's selection back
 * into the stored record. OfferNewAreas works at the start of a call, changing the user record
 * inside the update of the offered record. SelectionOf then gives the baseline that RecordToStore
 * compares with at the end, so it must be taken after OfferNewAreas, or the areas selected there
 * would count as changes of the call.
 */
#include "board/users/areas_for_everyone.h"

#include <cstring>

#include "board/users/caller_rights.h"

namespace board {

namespace {

// An area of selected = all that this level and flags do not open waits
// for a call at which they do.
bool WaitsForAccess(const AreaConfig& area, uint16_t level, uint32_t flags) {
  return area.selectedForAll && !area.netmail &&
         !HasAccess(level, flags, area.accessLevel, area.accessFlags);
}

}  // namespace

AreaBits FirstOffer(const BoardConfig& config, uint16_t level, uint32_t flags) {
  AreaBits offered{};
  for (const AreaConfig& area : config.areas)
    if (!WaitsForAccess(area, level, flags)) PutAreaBit(offered, area.number, true);
  return offered;
}

AreaBits SelectionOf(const UserRecord& user) {
  AreaBits bits;
  std::memcpy(bits.data(), user.combinedBoards, bits.size());
  return bits;
}

jam::Status OfferNewAreas(const BoardConfig& config, UserFile& users, uint16_t userNumber,
                          bool created, uint16_t level, uint32_t flags, UserRecord& user,
                          std::vector<int>& selected) {
  selected.clear();
  OfferedAreasFile offered(OfferedAreasPath(config));
  return offered.Update(userNumber, [&](AreaBits& settled) -> jam::Status {
    if (created) {
      settled = FirstOffer(config, level, flags);
      return {};
    }
    std::vector<int> toSelect;
    for (const AreaConfig& area : config.areas) {
      // Areas past the limit have no bit, so without this test they would look new on every call.
      if (area.number > kCombinedBoardsAreas || HasAreaBit(settled, area.number)) continue;
      if (WaitsForAccess(area, level, flags)) continue;
      // Areas that are not selected for all are settled too, so switching one to that later does
      // not select it for this caller.
      PutAreaBit(settled, area.number, true);
      // Netmail areas are never listed, so they are never selected either.
      if (area.selectedForAll && !area.netmail) toSelect.push_back(area.number);
    }
    if (toSelect.empty()) return {};
    // The offered record is written only once the selection is stored.
    std::string error;
    bool stored = users.Update(userNumber, [&](UserRecord& record, std::string&) {
      for (int area : toSelect) PutAreaBit(record.combinedBoards, area, true);
      std::memcpy(user.combinedBoards, record.combinedBoards, sizeof user.combinedBoards);
      return true;
    }, error);
    // The error makes the outer Update drop the settled bits, so the next call tries these areas
    // again.
    if (!stored) return jam::Status::Error(error);
    selected = toSelect;
    return {};
  });
}

UserRecord RecordToStore(const UserRecord& call, const AreaBits& atStart, const UserRecord& stored) {
  UserRecord result = call;
  for (size_t i = 0; i < atStart.size(); ++i) {
    // With call 0101, atStart 0011 and stored 1011, changed is 0110 and the result 0100 | 1001 =
    // 1101.
    const auto changed = static_cast<uint8_t>(call.combinedBoards[i] ^ atStart[i]);
    result.combinedBoards[i] =
        static_cast<uint8_t>((call.combinedBoards[i] & changed) | (stored.combinedBoards[i] & ~changed));
  }
  return result;
}

}  // namespace board
