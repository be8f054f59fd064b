// The whole door driven by a caller's keys: the input is what a remote
// caller types, from the door's entry on (intro, summary, main menu and
// every command behind it) on a board with messages in several areas,
// with ANSI when the input's length is even. Packets are packed by the real
// archiver; no transfer protocol or shell starts (see OutsidePrograms), and
// every transfer counts as arrived. When the keys run out, the caller hangs
// up.
//
// Beyond the sanitizers: however the call ends, every base stays sound and
// neither the busy flag nor the log's lock stays behind.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "board/programs/protocol_file.h"
#include "fuzz/fuzz_support.h"
#include "host/services.h"
#include "tests/harness/door_session.h"

extern "C" ModuleHeader velquin_module_header;

namespace {

namespace fs = std::filesystem;

// The board as every input finds it: its bases and VELQUIN.INI are kept in
// pristine/ and copied back before each input.
harness::FixtureBoard& Board() {
  return fuzz::BoardMadeOnce([](harness::FixtureBoard& board) {
    fuzz::AddAreasOfEveryKind(board);
    board.Ini("Id", "VQFUZZ").Ini("UploadPath", board.Dir() + "upload/").Ini("Cut", "YES");
    board.Ini("Reader1", board.Dir() + "system/READER.ZIP").Ini("Reader1Des", "A reader");
    board.WriteFile("system/READER.ZIP", "PK\x03\x04 a reader");
    std::string error;
    fuzz::Require(board::WriteProtocolFile(std::string(VELQUIN_SOURCE_DIR) + "/board/demo/files/protocols.txt",
                                           board.SystemDir() + "PROTOCOL.PRO", error),
                  "the demo's protocols can be written");
    for (int area : {1, 2, 4, 8192})
      for (int i = 0; i < 3; ++i)
        board.Message(area, {.to = i == 1 ? "Demo Caller" : "All", .subject = "Message " + std::to_string(i),
                             .text = "Line one\r\nLine two\r\n", .isPrivate = area == 2});
    fs::create_directories(board.Dir() + "pristine");
    fs::copy(board.Dir() + "msgbase", board.Dir() + "pristine/msgbase", fs::copy_options::recursive);
    fs::copy(board.Dir() + "module/VELQUIN.INI", board.Dir() + "pristine/VELQUIN.INI");
  });
}

void RestoreBoard(harness::FixtureBoard& board) {
  const std::string dir = board.Dir();
  std::error_code ignored;
  for (const char* changing : {"msgbase", "node1", "upload", "module"}) fs::remove_all(dir + changing, ignored);
  for (const char* made : {"node1", "upload", "module"}) fs::create_directories(dir + made);
  fs::copy(dir + "pristine/msgbase", dir + "msgbase", fs::copy_options::recursive);
  fs::copy(dir + "pristine/VELQUIN.INI", dir + "module/VELQUIN.INI");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  harness::FixtureBoard& board = Board();
  RestoreBoard(board);
  fuzz::OutsidePrograms programs;
  harness::Script keys;
  keys.Keys(std::string_view(reinterpret_cast<const char*>(data), size));

  harness::DoorSession call(board, {.ansi = size % 2 == 0, .speed = 38400});
  call.Run(
      [&] {
        fuzz::StandInForOutsidePrograms(programs);
        velquin_module_header.entry(0, 0, 0);
      },
      keys);
  fuzz::CheckBasesSound(board.Config());
  fuzz::Require(!board.Exists("system/VELQUIN.BSY") && !board.Exists("module/LOG.$$$"),
                "neither the busy flag nor the log's lock stays");
  return 0;
}
