// DOOR32.SYS and DOOR.SYS: the input is a drop file, read in both forms as
// the board reads the one a BBS leaves for it.
//
// Beyond the sanitizers: a drop file that fails names the file; one that
// is read gives a caller with a name, a node, minutes and screen lines the
// call can use.
#include <cstddef>
#include <cstdint>
#include <string>

#include "board/config/drop_file.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const char* form : {"DOOR32.SYS", "door.sys"}) {
    const std::string path = fuzz::ScratchDirectory() + form;
    fuzz::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
    board::DropInfo info;
    std::string error;
    if (!board::ReadDropFile(path, info, error)) {
      fuzz::Require(error.rfind(path + ":", 0) == 0, "a drop file that fails names itself");
      continue;
    }
    fuzz::Require(!info.name.empty(), "the caller has a name");
    fuzz::Require(info.node >= 0 && info.node <= 65535, "the node is a node number");
    fuzz::Require(info.minutesLeft >= 0, "the minutes left are not negative");
    fuzz::Require(info.screenLines > 0 && info.screenLines <= 255, "the screen has lines");
  }
  return 0;
}
