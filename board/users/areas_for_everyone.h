// How an area added to board.cfg reaches the callers who were there before
// it, and how a change the sysop makes to a caller's selection outlasts a
// call of his that is on at the time.
//
// An area of selected = all is selected for each caller the first time a
// call of his meets it, if his level and flags open it then (while they do
// not, it waits for a call at which they do); an area of selected = new is
// met as it is: only a first-time caller's record is made with it selected
// (new_user_areas). Either way the area
// is then settled for him (offered_areas.h) and the board leaves its
// selection to him and the sysop from then on.
//
// A call keeps the caller's record while it is on and stores it when it
// ends; of the selection it stores only the bits the call itself changed,
// and keeps every other bit as the user file holds it then, so what the
// sysop selected or unselected meanwhile (users select, users unselect)
// stays.
#pragma once

#include <cstdint>
#include <vector>

#include "board/config/board_config.h"
#include "board/jam/jam_file.h"
#include "board/users/offered_areas.h"
#include "board/users/user_file.h"
#include "host/records.h"

namespace board {

// The offered record of a first-time caller of this level and flags: every
// area of the board (up to kCombinedBoardsAreas), since his selection was
// made from them, but an area of selected = all that his level and flags do
// not open yet.
AreaBits FirstOffer(const BoardConfig& config, uint16_t level, uint32_t flags);

// At the start of a call: settles the areas the caller has not been
// offered yet, as above, for the level and flags of this call. created
// says his record was made for this call: he is offered FirstOffer then,
// and nothing is selected. The user file's record is changed under its lock, and user's
// selection becomes the stored one; selected gets the areas selected now.
[[nodiscard]] jam::Status OfferNewAreas(const BoardConfig& config, UserFile& users,
                                        uint16_t userNumber, bool created, uint16_t level,
                                        uint32_t flags, UserRecord& user,
                                        std::vector<int>& selected);

// The record a call stores when it ends: the call's own, whose selection
// keeps the bits the call changed from atStart and takes the others from
// stored, the record the user file holds now.
UserRecord RecordToStore(const UserRecord& call, const AreaBits& atStart, const UserRecord& stored);

// The selection of a record as AreaBits.
AreaBits SelectionOf(const UserRecord& user);

}  // namespace board
