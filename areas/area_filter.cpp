#include "areas/area_filter.h"

#include "door/door_state.h"
#include "host/host.h"

bool ReadListableArea(int area, AreaRecord& record) {
  return HostReadArea(static_cast<uint16_t>(area), &record) != 0 &&
         HostCheckAccess(record.accessLevel, record.accessFlags) != 0 &&
         (record.areaFlags & kAreaFlagNetmail) == 0;
}

bool IsAreaBitSet(int area) {
  if (area < 1 || area > kCombinedBoardsAreas) return false;
  return (CurrentUser().combinedBoards[(area - 1) / 8] >> ((area - 1) % 8)) & 1;
}

void SetAreaBit(int area, bool selected) {
  if (area < 1 || area > kCombinedBoardsAreas) return;
  uint8_t& byte = CurrentUser().combinedBoards[(area - 1) / 8];
  uint8_t mask = static_cast<uint8_t>(1 << ((area - 1) % 8));
  byte = selected ? (byte | mask) : (byte & ~mask);
}

int NextAreaBit(int after) {
  const uint8_t* bits = CurrentUser().combinedBoards;
  // Whole bytes without a bit set are stepped over at once.
  for (int area = after < 0 ? 1 : after + 1; area <= kCombinedBoardsAreas;) {
    uint8_t byte = bits[(area - 1) / 8];
    byte = static_cast<uint8_t>(byte >> ((area - 1) % 8));
    if (byte == 0) {
      area = ((area - 1) / 8 + 1) * 8 + 1;
      continue;
    }
    return area + __builtin_ctz(byte);
  }
  return 0;
}

// The bit first: it is the caller's own, and most of the 8,192 numbers have
// it clear, so the board is asked only about the areas that may count.
bool ReadSelectedArea(int area, AreaRecord& record) {
  return IsAreaBitSet(area) && ReadListableArea(area, record);
}

uint16_t CountListableAreas() {
  uint16_t count = 0;
  AreaRecord record;
  for (int area = 1; area <= kHighestArea; ++area)
    if (ReadListableArea(area, record)) ++count;
  return count;
}
