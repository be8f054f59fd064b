/*
 * Builds a sample board by describing it to MakeBoard: configuration text, door settings, data
 * directory and a fill callback. The callback copies the screens and the reader, then seeds the
 * messages, and passes its failures back as text. A directory that already has a board.cfg is left
 * untouched.
 */
#include "board/demo/demo_board.h"

#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "board/config/board_config.h"
#include "board/demo/demo_messages.h"
#include "board/setup/copy_under_umask.h"
#include "board/setup/new_board.h"

namespace board {

namespace fs = std::filesystem;

namespace {

// Areas 1 to 6 must all stay here: SeedDemoMessages fails when one is missing. The umask of 007 is
// the value UmaskWarning accepts in silence.
constexpr const char* kBoardConfig = R"(# The Velquin demo board.
[board]
name = Velquin Demo Board
sysop = Sam Sysop
system = system/
module = module/
nodes = node%d/
display = system/
users = users.dat
log = board.log
umask = 007
address = 2:280/464
fidonet = yes
utf8 = yes
minutes = 60
new_user_level = 10
sysop_area = 1

[area 1]
name = General Chat
tag = GENERAL

[area 2]
name = Private Mail
tag = PRIVATE
kind = 0

[area 3]
name = Netmail
tag = NETMAIL
netmail = yes
kind = 1

[area 4]
name = Velquin Net Echo
tag = VQNET
network = yes

[area 5]
name = Programming
tag = PROGRAM

[area 6]
name = Sysop Only
tag = SYSOP
level = 100
)";

// The demo's VELQUIN.INI, beyond the start values of every key.
const std::vector<std::pair<std::string, std::string>> kDoorSettings = {
    {"Id", "VQDEMO"},        {"Intro", "YES"},    {"End", "YES"},
    {"Where", "Demo Town, Linux"}, {"Phone", "000-000-0000"}, {"Cut", "YES"},
    {"Reader1Des", "The demo reader (a stand-in archive)"},
};

// Screens and lists that travel with a packet, in the ANSI directory.
constexpr const char* kScreenFiles[] = {"INTRO.ANS", "NEWS.ANS", "GOODBYE.ANS", "NEWFILES.DAT",
                                        "BLT-0.1"};

// Copies in list order and stops at the first failure, leaving the files copied before it in
// place.
bool CopyDemoFiles(const fs::path& from, const fs::path& root, std::string& error) {
  std::vector<std::pair<fs::path, fs::path>> copies;
  for (const char* name : kScreenFiles) copies.emplace_back(from / name, root / "screens" / name);
  copies.emplace_back(from / "readers" / "DEMORDR.ZIP", root / "readers" / "DEMORDR.ZIP");
  for (const auto& [source, target] : copies) {
    const jam::Status copied = CopyUnderUmask(source.string(), target.string());
    if (!copied.ok()) {
      error = copied.message();
      return false;
    }
  }
  return true;
}

}  // namespace

// HOME unset and HOME empty are treated alike: both give "./velquin-demo".
std::string DefaultDemoDirectory() {
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/velquin-demo";
}

bool MakeDemoBoard(const std::string& directory, const std::string& data, std::string& error) {
  // Made absolute so that the reader path stored in the door settings holds from any current
  // directory.
  const fs::path root = fs::absolute(directory);
  if (fs::exists(root / "board.cfg")) return true;
  NewBoard board;
  board.directory = root.string();
  board.boardConfig = kBoardConfig;
  board.doorSettings = kDoorSettings;
  // Added here because the value depends on root; it must name the same file CopyDemoFiles writes.
  board.doorSettings.emplace_back("Reader1", (root / "readers" / "DEMORDR.ZIP").string());
  board.data = data;
  // The callback holds root and data by reference, so it is valid only until this function
  // returns. A failed copy skips the seeding.
  board.fill = [&](const BoardConfig& config, std::string& failure) {
    return CopyDemoFiles(data, root, failure) && SeedDemoMessages(config, failure);
  };
  return MakeBoard(board, error);
}

}  // namespace board
