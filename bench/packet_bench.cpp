// Building a 400-message packet from an area of 1,000,000 messages: the
// door's own work up to packing (control files, MESSAGES.DAT, the indexes,
// all through the board's services in one in-process call), side by side
// with Info-ZIP zip packing the very files written, and with a plain copy
// of the same bytes.
//
// The large area is the one the message-base benchmark keeps in
// /tmp/velquin-jam-bench (made here when missing; that takes a while).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "areas/area_filter.h"
#include "bench/bench_areas.h"
#include "door/door_state.h"
#include "qwk/control_files.h"
#include "qwk/message_export.h"
#include "qwk/packet_name.h"
#include "tests/harness/door_session.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kAreaMessages = 1000000;
constexpr int kPacketMessages = 400;

std::string EnsureLargeArea() { return bench_areas::EnsureArea(kAreaMessages); }

// A fixture board whose area 1 is the large base (its message files linked
// in, its last-read file the board's own).
struct PacketBoard {
  harness::FixtureBoard board;
  std::unique_ptr<harness::DoorSession> call;
  std::vector<std::string> files;  // what the export wrote, by name

  PacketBoard() {
    std::string stem = EnsureLargeArea();
    board.Ini("Id", "BNCH");
    board.Area({.number = 1, .name = "Large", .qwkTag = "LARGE"});
    for (const char* extension : {".jhr", ".jdt", ".jdx"})
      fs::create_symlink(stem + extension, board.Dir() + "msgbase/area1" + extension);
    call = std::make_unique<harness::DoorSession>(board, harness::CallOptions{.ansi = false});
  }

  // The packet's loose files, as "Create Mail & Download" writes them.
  void Build() {
    call->Calls().entries.clear();
    call->Run([] {
      Door().limitTotal = kPacketMessages;
      Door().limitPerArea = kPacketMessages;
      SetAreaBit(1, true);
      Door().selectedAreaCount = 1;
      PacketName packet{};
      ReadPacketName(packet);
      WriteDoorId();
      DoorFile control;
      WriteControlHead(control, packet, false);
      if (ExportMessages(control, false) == ExportResult::kDone) WriteControlTail(control);
    });
    files = {"001.NDX", "PERSONAL.NDX", "MESSAGES.DAT", "DOOR.ID", "CONTROL.DAT"};
  }
  std::string Node() const { return board.NodeDir(); }
};

PacketBoard& Shared() {
  static PacketBoard shared;
  return shared;
}

void BM_DoorExport400(benchmark::State& state) {
  PacketBoard& packet = Shared();
  for (auto _ : state) packet.Build();
  state.counters["messages"] = Door().packetCount;
  state.counters["bytes"] = static_cast<double>(fs::file_size(packet.Node() + "MESSAGES.DAT"));
}

void BM_ZipSameFiles(benchmark::State& state) {
  PacketBoard& packet = Shared();
  packet.Build();
  std::string command = "cd '" + packet.Node() + "' && rm -f BENCH.ZIP && /usr/bin/zip -q BENCH.ZIP";
  for (const std::string& file : packet.files) command += " " + file;
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("zip failed");
}

void BM_PlainCopySameBytes(benchmark::State& state) {
  PacketBoard& packet = Shared();
  packet.Build();
  fs::create_directories(packet.Node() + "copy");
  for (auto _ : state)
    for (const std::string& file : packet.files)
      fs::copy_file(packet.Node() + file, packet.Node() + "copy/" + file,
                    fs::copy_options::overwrite_existing);
}

BENCHMARK(BM_DoorExport400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipSameFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopySameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
