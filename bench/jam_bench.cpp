// The message base's two hot paths, on a small and a very large area:
// "first message numbered above n" (one index seek) and reading 400
// messages with their texts, as a packet is built. Neither may grow with
// the size of the area.
//
// The areas are built once in /tmp/velquin-jam-bench and kept between runs
// (the large one takes a while to write); delete the directory to rebuild.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_areas.h"
#include "bench/side_by_side.h"
#include "board/msgbase/message_base.h"

namespace {

using bench_areas::EnsureArea;
using bench_areas::kDirectory;

board::BoardConfig ConfigFor(uint32_t messages) {
  board::BoardConfig config;
  config.boardDirectory = kDirectory;
  board::AreaConfig area;
  area.number = 1;
  area.name = "Bench";
  area.basePath = EnsureArea(messages);
  config.areas.push_back(area);
  return config;
}

void BM_FirstMessageAbove(benchmark::State& state) {
  const uint32_t messages = static_cast<uint32_t>(state.range(0));
  board::MessageBase base(ConfigFor(messages));
  std::mt19937 random(42);
  std::uniform_int_distribution<uint32_t> pick(0, messages - 1);
  MessageHeader header{};
  for (auto _ : state) {
    uint32_t above = pick(random);
    if (!base.ReadMessage(header, 1, above) || header.number != above + 1) {
      state.SkipWithError("message not found");
      break;
    }
    benchmark::DoNotOptimize(header);
  }
}

void BM_Read400MessagesWithTexts(benchmark::State& state) {
  const uint32_t messages = static_cast<uint32_t>(state.range(0));
  board::MessageBase base(ConfigFor(messages));
  std::mt19937 random(7);
  std::uniform_int_distribution<uint32_t> pick(0, messages - 400);
  std::vector<char> text(10240);
  MessageHeader header{};
  for (auto _ : state) {
    uint32_t above = pick(random);
    int read = 0;
    bool more = base.ReadMessage(header, 1, above);
    while (more && read < 400) {
      base.MessageText(header, text.data(), 10239);
      benchmark::DoNotOptimize(text.data());
      ++read;
      if (read < 400) more = base.ReadNextMessage(header, 1);
    }
    if (read != 400) {
      state.SkipWithError("area ended early");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * 400);
}

BENCHMARK(BM_FirstMessageAbove)->Name("FirstAbove/board")->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Read400MessagesWithTexts)->Name("Read400/board")->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return side_by_side::Main(argc, argv,
                            {{"FirstAbove", "first message above n: messages in the area"},
                             {"Read400", "400 messages with their texts: messages in the area"}});
}
