// When what the board last saw on disk may no longer hold, as far as the
// call can tell.
//
// Another process (a node, the sysop, a program) may change a file at any
// moment, and the board sees the change only at its next look. Until the
// call learns something from outside (it takes a lock, waits for the line
// or a program, reads what was typed, pauses, or a program it ran has
// ended), nothing it does is ordered after such a change: the change may
// as well have come just after the board's next look. A look made again
// before then can tell nothing that would change a result, so the board
// may take its last look for it. Whatever brings news tells it here.
#pragma once

#include <cstdint>

namespace board {

// The call may have learned of changes made by others.
void NoteOutsideNews();
// How often it may have: a look taken while this stays the same still
// stands for the board's next look.
uint64_t OutsideNewsCount();

}  // namespace board
