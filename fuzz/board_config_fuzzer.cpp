// board.cfg: the input is the board's config file, read as the board
// program reads it; a config that loads is then served as the door sees
// it (the areas, the node directory).
//
// Beyond the sanitizers: a config that fails names its file and line; one
// that loads keeps every text to the field the door copies it into, keeps
// its umask from 000 to 777, gives each area once with a number from 1 to
// 8192, and its message base serves every area it lists.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "board/config/board_config.h"
#include "board/msgbase/message_base.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::ScratchDirectory() + "board.cfg";
  fuzz::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));

  board::BoardConfig config;
  std::string error;
  if (!board::LoadBoardConfig(path, config, error)) {
    fuzz::Require(error.rfind(path + ":", 0) == 0, "a config that fails names its file and line");
    return 0;
  }
  HostConfig host{};
  fuzz::Require(config.boardName.size() < sizeof host.boardName, "the board's name fits its field");
  fuzz::Require(config.sysopName.size() < sizeof host.sysopName, "the sysop's name fits its field");
  fuzz::Require(config.moduleDirectory.size() < sizeof host.moduleDirectory,
                "the module directory fits its field");
  fuzz::Require(config.displayDirectory.size() < sizeof host.displayDirectory,
                "the display directory fits its field");
  fuzz::Require(config.systemDirectory.size() < 128, "the system directory fits its field");
  fuzz::Require(board::NodeDirectory(config, 65535).size() < 128, "a node directory fits its field");
  fuzz::Require(config.umask <= 0777, "a umask is from 000 to 777");

  board::MessageBase base(config);
  std::set<int> numbers;
  for (const board::AreaConfig& area : config.areas) {
    fuzz::Require(area.number >= 1 && area.number <= board::kMaxAreas, "areas are numbered 1 to 8192");
    fuzz::Require(numbers.insert(area.number).second, "each area is given once");
    AreaRecord record{};
    fuzz::Require(base.ReadArea(static_cast<uint16_t>(area.number), record), "every area is served");
    fuzz::Require(area.name.size() < sizeof record.name && area.qwkTag.size() < sizeof record.qwkTag,
                  "an area's name and tag fit their fields");
  }
  return 0;
}
