// velquin-board: the board program that hosts the Velquin door.
//
//   velquin-board init DIRECTORY [--name BOARD] [--sysop NAME] [--owner USER[:GROUP]]
//   velquin-board check BOARD.CFG [--as USER]
//   velquin-board call BOARD.CFG --local [--user NAME] [--node N] [--plain] [--lines N]
//   velquin-board call BOARD.CFG --drop DOOR32.SYS
//   velquin-board call BOARD.CFG --login [--node N] [--plain] [--lines N]
//   velquin-board demo [DIRECTORY]
//   velquin-board msgbase BOARD.CFG areas | list AREA | show AREA NUMBER | post AREA ... | check
//   velquin-board protocols TEXT PROTOCOL.PRO
//   velquin-board users BOARD.CFG list | add NAME [--password] ... | set USER [--password] ... | reset USER ...
#include <cstdio>
#include <string>
#include <vector>

#include "board/call/call_command.h"
#include "board/call/check_command.h"
#include "board/config/umask.h"
#include "board/demo/demo_board.h"
#include "board/msgbase/msgbase_command.h"
#include "board/programs/protocol_file.h"
#include "board/setup/init_command.h"
#include "board/setup/installed_files.h"
#include "board/users/users_command.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: velquin-board init DIRECTORY [--name BOARD] [--sysop NAME] [--owner USER[:GROUP]]\n"
               "       velquin-board check BOARD.CFG [--as USER]\n"
               "       velquin-board call BOARD.CFG (--local [--user NAME] [--node N] [--plain] "
               "[--lines N] | --drop FILE |\n"
               "                     --login [--node N] [--plain] [--lines N])\n"
               "       velquin-board demo [DIRECTORY]\n"
               "       velquin-board msgbase BOARD.CFG areas | list AREA | show AREA NUMBER |\n"
               "                     post AREA --from NAME --to NAME --subject TEXT [--private] --file FILE |\n"
               "                     check\n"
               "       velquin-board protocols TEXT PROTOCOL.PRO\n"
               "       velquin-board users BOARD.CFG list |\n"
               "                     add NAME [--level N] [--flags LETTERS] [--key N] [--password] |\n"
               "                     set USER [--level N] [--flags LETTERS] [--key N] [--password] |\n"
               "                     reset USER (--area AREA | --all) (--first | --last | --since YYYY-MM-DD)\n");
  return 1;
}

int RunDemo(const std::vector<std::string>& arguments) {
  // A new demo board is made under the umask its board.cfg names; the call
  // then takes the umask of the board.cfg it finds.
  board::ApplyUmask(board::kDefaultUmask);
  std::string directory = arguments.empty() ? board::DefaultDemoDirectory() : arguments[0];
  board::InstalledFiles files;
  std::string error;
  if (!board::FindInstalledFiles(files, error) ||
      !board::MakeDemoBoard(directory, files.data, error)) {
    std::fprintf(stderr, "velquin-board: %s\n", error.c_str());
    return 1;
  }
  board::CallRequest request;
  request.configPath = directory + "/board.cfg";
  request.local = true;
  request.userName = board::kDemoCaller;
  request.moduleOverride = files.module;  // the program's own door, whatever an older demo board holds
  return board::RunBoardCall(request);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  std::vector<std::string> arguments(argv + 2, argv + argc);
  if (command == "demo") return RunDemo(arguments);
  if (command == "msgbase") return board::RunMessageBaseCommand(argc - 1, argv + 1);
  if (command == "protocols") return board::RunProtocolCommand(argc - 1, argv + 1);
  if (command == "users") return board::RunUsersCommand(argc - 1, argv + 1);
  if (command == "check") return board::RunCheckCommand(argc - 1, argv + 1);
  if (command == "init") return board::RunInitCommand(argc - 1, argv + 1);
  if (command == "call") {
    board::CallRequest request;
    std::string error;
    if (!board::ParseCallArguments(arguments, request, error)) {
      std::fprintf(stderr, "velquin-board: %s\n", error.c_str());
      return Usage();
    }
    return board::RunBoardCall(request);
  }
  return Usage();
}
