#include "board/call/check_command.h"

#include <cstdio>
#include <string>
#include <vector>

#include "board/call/module_loader.h"
#include "board/config/board_config.h"
#include "board/config/umask.h"
#include "board/setup/fidonet_sequencer.h"
#include "board/setup/setup_checks.h"

namespace board {

int RunCheckCommand(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velquin-board check BOARD.CFG\n");
    return 1;
  }
  BoardConfig config;
  std::string error;
  if (!LoadBoardConfig(argv[1], config, error)) {
    std::printf("%s\n1 fault: the board cannot start a call\n", error.c_str());
    return 1;
  }
  ApplyUmask(config.umask);
  std::vector<SetupFault> faults = CheckSetup(config);
  const std::string module = config.moduleDirectory + config.moduleFile;
  bool moduleFound = true;
  for (const SetupFault& fault : faults) moduleFound &= fault.where != module;
  LoadedModule loaded;
  if (moduleFound && !LoadModule(module, loaded, error)) faults.push_back({module, error});
  UnloadModule(loaded);

  for (const SetupFault& fault : faults) std::printf("%s\n", FaultLine(fault).c_str());
  // The sysop may mean it: a warning, never a fault.
  if (std::string warning = UmaskWarning(config); !warning.empty())
    std::printf("warning: %s\n", warning.c_str());
  for (const std::string& warning : SequencerWarnings(config)) std::printf("warning: %s\n", warning.c_str());
  if (faults.empty())
    std::printf("%s: no faults; the board is ready for calls\n", argv[1]);
  else
    std::printf("%zu fault%s\n", faults.size(), faults.size() == 1 ? "" : "s");
  return faults.empty() ? 0 : 1;
}

}  // namespace board
