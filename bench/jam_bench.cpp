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

#include "board/jam_crc.h"
#include "board/jam_reader.h"
#include "board/jam_writer.h"
#include "board/message_base.h"

namespace {

const std::string kDirectory = "/tmp/velquin-jam-bench/";
constexpr uint32_t kBatch = 20000;

std::string StemFor(uint32_t messages) { return kDirectory + "area" + std::to_string(messages) + "-v1"; }

board::jam::NewMessage MakeMessage(uint32_t i) {
  board::jam::NewMessage message;
  std::string from = "Writer " + std::to_string(i % 97);
  std::string to = (i % 5 == 0) ? "Demo Caller" : "All";
  message.subfields = {{board::jam::kSenderName, 0, from},
                       {board::jam::kReceiverName, 0, to},
                       {board::jam::kSubject, 0, "Subject of message " + std::to_string(i)}};
  message.toCrc = board::jam::LowerCaseCrc(to);
  message.dateWritten = 1700000000u + i;
  message.attribute = board::jam::kAttrLocal | board::jam::kAttrTypeLocal;
  message.text = "This is the text of message " + std::to_string(i) +
                 ".\rIt has a few lines, as messages do,\rand ends with a signature.\r-- " + from + "\r";
  return message;
}

// Makes (or finds from an earlier run) an area of that many messages.
std::string EnsureArea(uint32_t messages) {
  std::string stem = StemFor(messages);
  board::jam::Reader reader;
  if (reader.Open(stem).ok() && reader.SlotCount() == messages && reader.Base().activeMsgs == messages)
    return stem;
  std::filesystem::create_directories(kDirectory);
  for (const char* extension : {".jhr", ".jdt", ".jdx", ".jlr"}) std::remove((stem + extension).c_str());
  std::vector<board::jam::NewMessage> batch;
  for (uint32_t first = 0; first < messages; first += kBatch) {
    batch.clear();
    for (uint32_t i = first; i < std::min(messages, first + kBatch); ++i) batch.push_back(MakeMessage(i));
    uint32_t number = 0;
    board::jam::Status status = board::jam::AddMessages(stem, batch, 1700000000u, number);
    if (!status.ok()) {
      std::fprintf(stderr, "cannot build %s: %s\n", stem.c_str(), status.message().c_str());
      std::exit(1);
    }
  }
  return stem;
}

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

BENCHMARK(BM_FirstMessageAbove)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Read400MessagesWithTexts)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
