// Which door a board runs: the installed one, which a package upgrade
// replaces, unless board.cfg names a copy of the board's own; a copy an
// earlier init left in the module directory keeps running until the sysop
// switches, and `check` names the door and warns of a copy that is not the
// installed one.
#include "board/setup/door_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "board/call/check_command.h"
#include "board/config/board_config.h"
#include "board/setup/init_command.h"
#include "board/setup/setup_checks.h"
#include "tests/harness/captured_command.h"
#include "tests/harness/scratch_test.h"

namespace {

namespace fs = std::filesystem;
using harness::CommandResult;
using harness::RunCaptured;

class DoorModuleChoice : public harness::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    board_ = dir_ + "bbs/";
    ASSERT_EQ(RunCaptured(board::RunInitCommand, {"init", board_}).status, 0);
  }

  board::BoardConfig Config() {
    board::BoardConfig config;
    std::string error;
    EXPECT_TRUE(board::LoadBoardConfig(board_ + "board.cfg", config, error)) << error;
    return config;
  }
  CommandResult Check() { return RunCaptured(board::RunCheckCommand, {"check", board_ + "board.cfg"}); }
  // A copy of this build's door in the module directory; a changed one
  // (a byte more at its end, as another build differs) still loads.
  void CopyDoor(const std::string& name, bool changed) {
    fs::copy_file(VELQUIN_MODULE_FILE, board_ + "module/" + name, fs::copy_options::overwrite_existing);
    if (changed) Write("bbs/module/" + name, Read("bbs/module/" + name) + "x");
  }
  void NameOwnCopy(const std::string& name) {
    std::string text = Read("bbs/board.cfg");
    const std::string key = "module = module/\n";
    text.insert(text.find(key) + key.size(), "module_file = " + name + "\n");
    Write("bbs/board.cfg", text);
  }

  std::string board_;
};

TEST_F(DoorModuleChoice, TheInstalledDoorUnlessTheBoardNamesItsOwnOrHoldsAnEarlierCopy) {
  board::DoorModule module = board::ChooseDoorModule(Config(), "/usr/lib/velquin/velquin.so", "");
  EXPECT_EQ(module.source, board::ModuleSource::kInstalled);
  EXPECT_EQ(module.path, "/usr/lib/velquin/velquin.so");

  CopyDoor("velquin.so", false);  // as init put it there before
  module = board::ChooseDoorModule(Config(), "/usr/lib/velquin/velquin.so", "");
  EXPECT_EQ(module.source, board::ModuleSource::kLeftOver);
  EXPECT_EQ(module.path, board_ + "module/velquin.so");

  NameOwnCopy("door/velquin-1.2.so");  // from the module directory
  module = board::ChooseDoorModule(Config(), "/usr/lib/velquin/velquin.so", "");
  EXPECT_EQ(module.source, board::ModuleSource::kOwn);
  EXPECT_EQ(module.path, board_ + "module/door/velquin-1.2.so");
}

TEST_F(DoorModuleChoice, CheckNamesTheDoorAndWarnsOfACopyThatIsNotTheInstalledOne) {
  struct Case {
    const char* what;
    bool copy, changed, named;
    std::string says;    // the line naming the door
    std::string warns;   // in a warning line; "" for none
    std::string remedy;  // and this with it
  };
  const std::string copy = board_ + "module/velquin.so";
  const Case cases[] = {
      {"a new board", false, false, false, "door module: " VELQUIN_MODULE_FILE ", the installed door", "", ""},
      {"the same copy, named", true, false, true, "door module: " + copy + ", the board's own copy", "", ""},
      {"another copy, named", true, true, true, "door module: " + copy + ", the board's own copy",
       "its bytes differ from the installed door " VELQUIN_MODULE_FILE,
       "take 'module_file = velquin.so' out of " + board_ + "board.cfg"},
      {"an earlier init's copy, the same", true, false, false,
       "door module: " + copy + ", a copy an earlier init put", "the board runs this copy, not the installed door",
       "To run the installed door: rm " + copy + "; to keep this copy, name it in [board] of " + board_ +
           "board.cfg: module_file = velquin.so"},
      {"an earlier init's copy, another", true, true, false,
       "door module: " + copy + ", a copy an earlier init put",
       "not the installed door (its bytes differ from the installed door " VELQUIN_MODULE_FILE ")", "rm " + copy},
  };
  const std::string boardConfig = Read("bbs/board.cfg");
  for (const Case& c : cases) {
    Write("bbs/board.cfg", boardConfig);
    fs::remove(copy);
    if (c.copy) CopyDoor("velquin.so", c.changed);
    if (c.named) NameOwnCopy("velquin.so");
    CommandResult check = Check();
    // A warning is no fault: the board runs, as the sysop set it up.
    EXPECT_EQ(check.status, 0) << c.what << ":\n" << check.out;
    EXPECT_EQ(check.out.find(c.says), 0u) << c.what << ":\n" << check.out;
    EXPECT_NE(check.out.find("no faults"), std::string::npos) << c.what << ":\n" << check.out;
    const size_t warning = check.out.find("\nwarning: ");
    if (c.warns.empty()) {
      EXPECT_EQ(warning, std::string::npos) << c.what << ":\n" << check.out;
      continue;
    }
    ASSERT_NE(warning, std::string::npos) << c.what << ":\n" << check.out;
    const std::string line = check.out.substr(warning + 1, check.out.find('\n', warning + 1) - warning - 1);
    EXPECT_NE(line.find(c.warns), std::string::npos) << c.what << ":\n" << line;
    EXPECT_NE(line.find(c.remedy), std::string::npos) << c.what << ":\n" << line;
  }

  // A link to the installed door is the installed door: upgrades reach it.
  Write("bbs/board.cfg", boardConfig);
  fs::remove(copy);
  fs::create_symlink(VELQUIN_MODULE_FILE, copy);
  CommandResult check = Check();
  EXPECT_EQ(check.out.find("door module: " + copy + ", a link to the installed door " VELQUIN_MODULE_FILE "\n"),
            0u)
      << check.out;
  EXPECT_EQ(check.out.find("warning"), std::string::npos) << check.out;
}

TEST_F(DoorModuleChoice, ABoardWithoutADoorToRunIsAFaultNamingWhereItLooked) {
  const board::BoardConfig config = Config();
  const board::DoorModule module =
      board::ChooseDoorModule(config, "", "cannot find the door's module velquin.so: looked for /opt/lib/velquin");
  EXPECT_TRUE(module.path.empty());
  bool found = false;
  for (const board::SetupFault& fault : board::CheckSetup(config, module))
    found |= fault.where == config.configFile + " module_file" &&
             fault.what.find("looked for /opt/lib/velquin") != std::string::npos;
  EXPECT_TRUE(found);
}

}  // namespace
