// The board installed like any program: `cmake --install` into a scratch
// prefix, moved elsewhere, runs its demo and makes a board from outside the
// source tree, finding its module and data from its own place.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/harness/pty_call.h"
#include "tests/harness/scratch_test.h"

namespace {

namespace fs = std::filesystem;

class InstalledTree : public harness::ScratchTest {};

TEST_F(InstalledTree, RunsTheDemoAndMakesABoardWhereverItsPrefixIs) {
  const std::string install = std::string(VELQUIN_CMAKE) + " --install " + VELQUIN_BUILD_DIR +
                              " --prefix " + dir_ + "staged --strip >" + dir_ + "install.log 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0) << Read("install.log");
  // Moved after installing: nothing may point back at where it was put.
  fs::rename(dir_ + "staged", dir_ + "opt");
  const std::string prefix = dir_ + "opt/";
  for (const char* file : {"bin/velquin-board", "lib/velquin/velquin.so", "share/velquin/protocols.txt",
                           "share/velquin/INTRO.ANS", "share/velquin/readers/DEMORDR.ZIP",
                           "share/velquin/contrib/velquin-call", "share/velquin/contrib/velquin@.service",
                           "share/doc/velquin/README.md", "share/doc/velquin/first-board.md",
                           "share/doc/velquin/running-under-a-bbs.md", "share/doc/velquin/running-as-a-service.md",
                           "share/doc/velquin/velquin-ini.md", "share/doc/velquin/looking-after-a-board.md",
                           "share/doc/velquin/enigma-door32.md", "share/doc/velquin/files.md",
                           "share/doc/velquin/copyright", "share/doc/velquin/changelog.Debian.gz",
                           "share/velquin/contrib/velquin.logrotate", "share/man/man1/velquin-board.1.gz",
                           "share/man/man1/velquin-call.1.gz"})
    EXPECT_TRUE(fs::is_regular_file(prefix + file)) << file;
  struct stat call {};
  ASSERT_EQ(stat((prefix + "share/velquin/contrib/velquin-call").c_str(), &call), 0);
  EXPECT_TRUE(call.st_mode & S_IXUSR) << "velquin-call runs as it stands";

  // No place of the source or the build tree where its files stand is
  // compiled into the program (a sanitizer's build may name its sources).
  const std::string program = Read("opt/bin/velquin-board");
  const std::string source = VELQUIN_SOURCE_DIR, build = VELQUIN_BUILD_DIR;
  for (const std::string& place : {source + '\0', source + "/board/demo/files", build + '\0',
                                   build + "/module", build + "/share"})
    EXPECT_EQ(program.find(place), std::string::npos) << place;

  harness::PtyCall demo({prefix + "bin/velquin-board", "demo", dir_ + "demo"}, 24, dir_);
  ASSERT_TRUE(demo.WaitFor("Compiled on")) << demo.Screen().Dump();
  demo.HangUp();
  EXPECT_EQ(demo.WaitExit(), 2);
  EXPECT_FALSE(fs::exists(dir_ + "demo/module/velquin.so")) << "the demo runs the installed door";

  // What init prints, and the new board.cfg, name the guides where they
  // are installed.
  const std::string init = prefix + "bin/velquin-board init " + dir_ + "bbs >" + dir_ + "init.txt 2>&1";
  ASSERT_EQ(std::system(init.c_str()), 0) << Read("init.txt");
  EXPECT_NE(Read("init.txt").find("(" + prefix + "share/doc/velquin/board-config.md)\n"), std::string::npos)
      << Read("init.txt");
  EXPECT_EQ(Read("bbs/board.cfg").rfind("# board.cfg: the board's settings; " + prefix +
                                        "share/doc/velquin/board-config.md tells every key.\n", 0),
            0u)
      << Read("bbs/board.cfg").substr(0, 200);
  harness::PtyCall check({prefix + "bin/velquin-board", "check", dir_ + "bbs/board.cfg"}, 24, dir_);
  EXPECT_TRUE(check.WaitFor("no faults")) << check.Screen().Dump();
  EXPECT_EQ(check.WaitExit(), 0);
}

// A package upgrade replaces the installed door, and every board that names
// no copy of its own runs the new one at its next call; a board that holds
// an earlier init's copy keeps it, and check says how to switch.
TEST_F(InstalledTree, AnUpgradedDoorReachesEveryBoardThatNamesNoCopyOfItsOwn) {
  const std::string install = std::string(VELQUIN_CMAKE) + " --install " + VELQUIN_BUILD_DIR + " --prefix " +
                              dir_ + "opt --strip >" + dir_ + "install.log 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0) << Read("install.log");
  const std::string program = dir_ + "opt/bin/velquin-board", installed = dir_ + "opt/lib/velquin/velquin.so";
  for (const char* name : {"one", "two"}) {
    harness::PtyCall init({program, "init", dir_ + name}, 24, dir_);
    ASSERT_EQ(init.WaitExit(), 0) << init.Screen().Dump();
  }
  // Board two was made before boards shared the door: it holds a copy.
  fs::copy_file(installed, dir_ + "two/module/velquin.so");
  harness::PtyCall checkOne({program, "check", dir_ + "one/board.cfg"}, 24, dir_);
  EXPECT_TRUE(checkOne.WaitFor("door module: " + installed + ", the installed door")) << checkOne.Screen().Dump();
  EXPECT_EQ(checkOne.WaitExit(), 0);

  // The "new version": a file that is no door, so that the call shows
  // which file it loaded.
  const std::string door = Read("opt/lib/velquin/velquin.so");
  Write("opt/lib/velquin/velquin.so", "a door of another version");
  harness::PtyCall callOne({program, "call", dir_ + "one/board.cfg", "--local"}, 24, dir_);
  EXPECT_TRUE(callOne.WaitFor(installed + ": cannot load the door module")) << callOne.Screen().Dump();
  EXPECT_EQ(callOne.WaitExit(), 1);
  harness::PtyCall callTwo({program, "call", dir_ + "two/board.cfg", "--local"}, 24, dir_);
  EXPECT_TRUE(callTwo.WaitFor("Compiled on")) << callTwo.Screen().Dump();
  callTwo.HangUp();
  EXPECT_EQ(callTwo.WaitExit(), 2);
  harness::PtyCall checkTwo({program, "check", dir_ + "two/board.cfg"}, 24, dir_);
  EXPECT_TRUE(checkTwo.WaitFor("To run the installed door: rm " + dir_ + "two/module/velquin.so"))
      << checkTwo.Screen().Dump();
  EXPECT_EQ(checkTwo.WaitExit(), 0);

  Write("opt/lib/velquin/velquin.so", door);
  harness::PtyCall again({program, "call", dir_ + "one/board.cfg", "--local"}, 24, dir_);
  EXPECT_TRUE(again.WaitFor("Compiled on")) << again.Screen().Dump();
  again.HangUp();
  EXPECT_EQ(again.WaitExit(), 2);
}

}  // namespace
