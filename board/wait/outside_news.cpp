#include "board/wait/outside_news.h"

namespace board {

namespace {
// One call runs on one thread of its process.
uint64_t newsCount = 0;
}  // namespace

void NoteOutsideNews() { ++newsCount; }

uint64_t OutsideNewsCount() { return newsCount; }

}  // namespace board
