// The areas the board has offered each caller: for every user number, one
// bit per area, laid out as combinedBoards (area n is bit (n-1)%8 of byte
// (n-1)/8), set once the board has settled that area's selection for him.
// An area is settled when his first record is made from it, when a call of
// his meets it (and, for an area of selected = all, selects it), and when
// the sysop selects or unselects it for him. The board selects an area for
// a caller by itself only while it is not settled, so an area he unselects
// afterwards is never selected again behind his back.
//
// The file stands beside the user file (users.dat: users.offered), one
// record of sizeof(combinedBoards) bytes per user number. A caller past its
// end, or a board without the file (one made before it was kept), has been
// offered nothing yet. Each record is read and written under an fcntl lock
// on its bytes, taken before the lock on the caller's record in the user
// file wherever both are held.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "board/config/board_config.h"
#include "board/jam/jam_file.h"
#include "host/records.h"

namespace board {

// One bit per area 1 to kCombinedBoardsAreas.
using AreaBits = std::array<uint8_t, sizeof(UserRecord::combinedBoards)>;

// Whether area (1 to kCombinedBoardsAreas) has its bit; false outside.
bool HasAreaBit(const AreaBits& bits, int area);
bool HasAreaBit(const uint8_t (&bits)[sizeof(UserRecord::combinedBoards)], int area);
// Sets or clears the bit of area; an area outside changes nothing.
void PutAreaBit(AreaBits& bits, int area, bool set);
void PutAreaBit(uint8_t (&bits)[sizeof(UserRecord::combinedBoards)], int area, bool set);

// The offered areas' file of a board: the user file's name with ".offered"
// for its extension.
std::string OfferedAreasPath(const BoardConfig& config);

class OfferedAreasFile {
 public:
  explicit OfferedAreasFile(std::string path);

  // Reads the caller's record under its lock, lets change alter it and
  // writes it back when it changed, the lock held throughout. When change
  // fails nothing is written and its status is returned. The file is made
  // when it is missing.
  [[nodiscard]] jam::Status Update(uint16_t userNumber,
                                   const std::function<jam::Status(AreaBits&)>& change);

  // The caller's record as it stands (all clear when there is none).
  [[nodiscard]] jam::Status Load(uint16_t userNumber, AreaBits& offered) const;

 private:
  std::string path_;
};

}  // namespace board
