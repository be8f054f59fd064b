// The silent selection count that runs before every packet, over a board
// with all 8192 areas configured and every other one selected.
#include <benchmark/benchmark.h>

#include <string>

#include "areas/area_filter.h"
#include "areas/selection_summary.h"
#include "door/door_state.h"
#include "tests/harness/door_session.h"

namespace {

harness::FixtureBoard& FullBoard() {
  static harness::FixtureBoard* board = [] {
    auto* made = new harness::FixtureBoard;
    for (int n = 1; n <= kHighestArea; ++n)
      made->Area({.number = n, .name = "Area " + std::to_string(n), .qwkTag = "A" + std::to_string(n)});
    made->Config();
    return made;
  }();
  return *board;
}

void BM_SilentSelectionCount(benchmark::State& state) {
  harness::DoorSession call(FullBoard());
  call.Run([&] {
    for (int area = 1; area <= kCombinedBoardsAreas; area += 2) SetAreaBit(area, true);
    for (auto _ : state) {
      ShowSelectionSummary(0);
      benchmark::DoNotOptimize(Door().selectedAreaCount);
    }
  });
  state.counters["selected"] = Door().selectedAreaCount;
}
BENCHMARK(BM_SilentSelectionCount)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
