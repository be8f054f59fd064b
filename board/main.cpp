// velquin-board: the board program that hosts the Velquin door. Each
// command is one row of the table below; `velquin-board help` lists their
// usages, `velquin-board COMMAND --help` shows one, and every command
// answers a command line it cannot take with its usage and status 2
// (board/config/command_usage.h).
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "board/call/call_command.h"
#include "board/call/check_command.h"
#include "board/call/packet_commands.h"
#include "board/config/command_usage.h"
#include "board/config/umask.h"
#include "board/demo/demo_board.h"
#include "board/msgbase/msgbase_command.h"
#include "board/programs/protocol_file.h"
#include "board/setup/init_command.h"
#include "board/setup/installed_files.h"
#include "board/users/users_command.h"
#include "board/setup/activity_command.h"

#ifndef VELQUIN_VERSION
#define VELQUIN_VERSION "unknown"
#endif

namespace {

constexpr const char* kDemoUsage = "usage: velquin-board demo [DIRECTORY]";

int RunDemo(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() > 1) return board::UsageError("demo", "one directory at most", kDemoUsage, board::kExitFailed);
  if (!arguments.empty() && board::IsOptionLike(arguments[0]))
    return board::UsageError("demo", "unknown option: " + arguments[0], kDemoUsage,
                             board::kExitFailed);
  // A new demo board is made under the umask its board.cfg names; the call
  // then takes the umask of the board.cfg it finds.
  board::ApplyUmask(board::kDefaultUmask);
  std::string directory = arguments.empty() ? board::DefaultDemoDirectory() : arguments[0];
  board::InstalledFiles files;
  std::string error;
  if (!board::FindInstalledFiles(files, error) ||
      !board::MakeDemoBoard(directory, files.data, error)) {
    std::fprintf(stderr, "velquin-board: %s\n", error.c_str());
    return board::kExitFailed;
  }
  board::CallRequest request;
  request.configPath = directory + "/board.cfg";
  request.local = true;
  request.userName = board::kDemoCaller;
  request.moduleOverride = files.module;  // the program's own door, whatever an older demo board holds
  return board::RunBoardCall(request);
}

int RunCall(int argc, char** argv) {
  board::CallRequest request;
  std::string error;
  if (!board::ParseCallArguments(std::vector<std::string>(argv + 1, argv + argc), request, error))
    return board::UsageError("call", error, board::CallUsage(), board::kExitFailed);
  return board::RunBoardCall(request);
}

struct Command {
  const char* name;
  const char* what;  // one line for the list of commands
  const char* (*usage)();
  int (*run)(int argc, char** argv);  // argv[0] is the command's name
};

const char* DemoUsage() { return kDemoUsage; }

const Command kCommands[] = {
    {"init", "make a new, empty board", board::InitUsage, board::RunInitCommand},
    {"check", "name everything a call on a board would trip on", board::CheckUsage, board::RunCheckCommand},
    {"call", "run the door for one caller on one node", board::CallUsage, RunCall},
    {"qwk", "build a caller's QWK packet into a file or onto stdout", board::QwkUsage, board::RunQwkCommand},
    {"rep", "post a caller's REP packet from a file or stdin", board::RepUsage, board::RunRepCommand},
    {"demo", "make the demo board on first use and call it", DemoUsage, RunDemo},
    {"msgbase", "list, show, post and check the message areas", board::MessageBaseUsage,
     board::RunMessageBaseCommand},
    {"users", "list, add and change the callers", board::UsersUsage, board::RunUsersCommand},
    {"activity", "trim the door's activity log VELQUIN.DAT", board::ActivityUsage,
     board::RunActivityCommand},
    {"protocols", "write PROTOCOL.PRO from its text", board::ProtocolsUsage, board::RunProtocolCommand},
};

const Command* FindCommand(std::string_view name) {
  for (const Command& command : kCommands)
    if (name == command.name) return &command;
  return nullptr;
}

// The program's own usage: every command in one line, and where to read more.
std::string ProgramUsage() {
  std::string text =
      "usage: velquin-board COMMAND ARGUMENTS...\n"
      "       velquin-board help [COMMAND] | --help | --version\n"
      "\n"
      "commands:\n";
  for (const Command& command : kCommands) {
    std::string name = command.name;
    name.resize(11, ' ');
    text += "  " + name + command.what + "\n";
  }
  text += "\n'velquin-board help COMMAND' shows a command's usage; 'man velquin-board' tells them all.";
  return text;
}

int Help(const std::vector<std::string>& words) {
  if (words.empty()) return board::PrintHelp(ProgramUsage());
  if (words.size() > 1) return board::UsageError("help", "help takes one command", ProgramUsage());
  const Command* command = FindCommand(words[0]);
  if (!command) return board::UsageError("help", "no command '" + words[0] + "'", ProgramUsage());
  return board::PrintHelp(command->usage());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return board::UsageError("", "no command given", ProgramUsage());
  const std::string first = argv[1];
  std::vector<std::string> rest(argv + 2, argv + argc);
  if (board::IsHelpWord(first)) return Help(rest);
  if (first == "help") return board::AsksForHelp(rest) ? Help({}) : Help(rest);
  if (first == "--version") {
    std::printf("velquin-board %s\n", VELQUIN_VERSION);
    return board::kExitDone;
  }
  const Command* command = FindCommand(first);
  if (!command) return board::UsageError("", "no command '" + first + "'", ProgramUsage());
  if (board::AsksForHelp(rest)) return board::PrintHelp(command->usage());
  return command->run(argc - 1, argv + 1);
}
