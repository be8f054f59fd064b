#include "board/demo/demo_board.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "board/config/board_config.h"
#include "board/demo/demo_messages.h"
#include "board/programs/protocol_file.h"

namespace board {

namespace fs = std::filesystem;

namespace {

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
address = 2:280/464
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

constexpr const char* kDoorConfig =
    "; Velquin's settings for the demo board.\r\n"
    "Archiver=ZIP\r\n"
    "Intro=YES\r\n"
    "End=YES\r\n"
    "Id=VQDEMO\r\n"
    "Where=Demo Town, Linux\r\n"
    "Phone=000-000-0000\r\n"
    "Download=EXIT\r\n"
    "Cut=YES\r\n"
    "NewFiles=YES\r\n"
    "Bulletins=YES\r\n"
    "Count=NO\r\n";

bool WriteText(const fs::path& path, const std::string& text, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) error = path.string() + ": cannot write";
  return static_cast<bool>(out);
}

// Screens and lists that travel with a packet, in the ANSI directory.
constexpr const char* kScreenFiles[] = {"INTRO.ANS", "NEWS.ANS", "GOODBYE.ANS", "NEWFILES.DAT",
                                        "BLT-0.1"};

bool CopyDemoFiles(const fs::path& from, const fs::path& root, std::string& error) {
  std::error_code failure;
  for (const char* name : kScreenFiles) {
    fs::copy_file(from / name, root / "screens" / name, fs::copy_options::overwrite_existing,
                  failure);
    if (failure) {
      error = (from / name).string() + ": cannot copy (" + failure.message() + ")";
      return false;
    }
  }
  fs::copy_file(from / "readers" / "DEMORDR.ZIP", root / "readers" / "DEMORDR.ZIP",
                fs::copy_options::overwrite_existing, failure);
  if (failure) {
    error = (from / "readers" / "DEMORDR.ZIP").string() + ": cannot copy (" + failure.message() + ")";
    return false;
  }
  return WriteProtocolFile((from / "protocols.txt").string(),
                           (root / "system" / "PROTOCOL.PRO").string(), error);
}

}  // namespace

std::string DefaultDemoDirectory() {
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/velquin-demo";
}

bool MakeDemoBoard(const std::string& directory, const std::string& demoFiles,
                   std::string& error) {
  fs::path root = fs::absolute(directory);
  if (fs::exists(root / "board.cfg")) return true;
  std::error_code failure;
  for (const char* sub : {"system", "module", "node1", "node2", "msgbase", "upload", "screens", "readers"})
    fs::create_directories(root / sub, failure);
  if (failure) {
    error = root.string() + ": cannot make the demo board (" + failure.message() + ")";
    return false;
  }
  std::string doorConfig = kDoorConfig;
  doorConfig += "UploadPath=" + (root / "upload").string() + "/\r\n";
  doorConfig += "ANSI=" + (root / "screens").string() + "/\r\n";
  doorConfig += "Reader1=" + (root / "readers" / "DEMORDR.ZIP").string() + "\r\n";
  doorConfig += "Reader1Des=The demo reader (a stand-in archive)\r\n";
  if (!CopyDemoFiles(demoFiles, root, error)) return false;
  if (!WriteText(root / "module" / "VELQUIN.INI", doorConfig, error) ||
      !WriteText(root / "board.cfg.new", kBoardConfig, error))
    return false;
  BoardConfig config;
  if (!LoadBoardConfig((root / "board.cfg.new").string(), config, error) ||
      !SeedDemoMessages(config, error))
    return false;
  // board.cfg last: a demo board half made is made again on the next start.
  fs::rename(root / "board.cfg.new", root / "board.cfg", failure);
  if (failure) error = root.string() + ": cannot finish the demo board (" + failure.message() + ")";
  return !failure;
}

}  // namespace board
