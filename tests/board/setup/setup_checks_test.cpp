// velquin-board check: each thing a call would trip on is one line naming
// the file, key or line and what to do, and only a board without any
// passes.
#include "board/setup/setup_checks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "board/call/check_command.h"
#include "board/config/drop_file.h"
#include "board/programs/protocol_file.h"
#include "board/setup/init_command.h"
#include "board/users/users_command.h"
#include "tests/harness/captured_as_user.h"
#include "tests/harness/captured_command.h"
#include "tests/harness/scoped_env.h"
#include "tests/harness/scratch_test.h"

namespace {

namespace fs = std::filesystem;
using harness::CommandResult;
using harness::ExpectRefusedInOneLine;
using harness::RunCaptured;

// A board made by init, to be spoilt one way at a time.
class SetupChecks : public harness::ScratchTest {
 protected:
  // The base SetUp runs first because board_ is built from its dir_. board_ keeps its closing
  // slash, so the tests append names such as "users.dat" without adding a separator.
  void SetUp() override {
    ScratchTest::SetUp();
    board_ = dir_ + "bbs/";
    ASSERT_EQ(RunCaptured(board::RunInitCommand, {"init", board_, "--sysop", "Sam Sysop"}).status, 0);
  }

  // An empty cfg means the fixture's own board.cfg; a test passes a path only to check some other
  // file.
  CommandResult Check(const std::string& cfg = "") {
    return RunCaptured(board::RunCheckCommand, {"check", cfg.empty() ? board_ + "board.cfg" : cfg});
  }

  // Adds lines to the end of a file of the board.
  void Append(const std::string& name, const std::string& lines) { Write("bbs/" + name, Read("bbs/" + name) + lines); }
  // Replaces text in a file of the board.
  void Replace(const std::string& name, const std::string& from, const std::string& to) {
    // Only the first match is replaced, so a caller must pass enough text to hit the right one. If
    // the text is not there, ASSERT_NE leaves this helper before the write and the file stays as
    // it was.
    std::string text = Read("bbs/" + name);
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    Write("bbs/" + name, text.replace(at, from.size(), to));
  }
  // Replaces text in the board's protocols.txt and builds PROTOCOL.PRO from it.
  void ReplaceProtocol(const std::string& from, const std::string& to) {
    // The text is changed first and then compiled, since the check reports on PROTOCOL.PRO and not
    // on protocols.txt. The build has to succeed: these cases want a well-formed file whose
    // content is at fault, unlike the case that appends a stray byte to it.
    Replace("system/protocols.txt", from, to);
    std::string error;
    ASSERT_TRUE(board::WriteProtocolFile(board_ + "system/protocols.txt", board_ + "system/PROTOCOL.PRO", error))
        << error;
  }

  std::string board_;
};

// Each case starts from a board that init has just made, spoils one thing, runs the check and
// looks for a single output line with both the expected start and the expected words. Other lines
// may appear as well, because one spoilt thing can have several effects.
TEST_F(SetupChecks, EachFaultIsOneLineNamingWhereAndWhatToDo) {
  struct Case {
    const char* what;
    // Held as a function because the board it spoils does not exist yet when the table is built;
    // the loop calls it after SetUp.
    std::function<void()> spoil;
    std::string where;    // the fault line starts with this, below the board
    const char* says;     // and holds this
  };
  // How a where text ends matters. "module/VELQUIN.INI: " with a blank expects a fault of the
  // whole file, as for a missing Id, where there is no line to point at. "module/VELQUIN.INI:"
  // without it leaves room for the line number that follows. In the Replace calls a leading "\n"
  // ties the match to the start of a line, and putting ';' before a key takes the setting away
  // without removing its text.
  const Case cases[] = {
      {"no PROTOCOL.PRO", [this] { fs::remove(board_ + "system/PROTOCOL.PRO"); },
       "system/PROTOCOL.PRO: ", "velquin-board protocols"},
      {"a damaged PROTOCOL.PRO", [this] { Append("system/PROTOCOL.PRO", "x"); },
       "system/PROTOCOL.PRO: ", "damaged"},
      {"a protocol whose program is missing", [this] { ReplaceProtocol("sz -b -e #", "no-such-sender #"); },
       "system/PROTOCOL.PRO Zmodem: ", "'no-such-sender' is not on PATH"},
      {"no protocol offered", [this] { ReplaceProtocol("flags=O", "flags=D"); },
       "system/PROTOCOL.PRO: ", "offers no protocol"},
      {"no VELQUIN.INI", [this] { fs::remove(board_ + "module/VELQUIN.INI"); },
       "module/VELQUIN.INI: ", "the door refuses every call"},
      {"an unknown key", [this] { Append("module/VELQUIN.INI", "Intor=NO\n"); },
       "module/VELQUIN.INI:", "unknown key 'Intor'"},
      {"a line that is no setting", [this] { Append("module/VELQUIN.INI", "Bulletins\n"); },
       "module/VELQUIN.INI:", "no key=value line"},
      {"a key given twice", [this] { Append("module/VELQUIN.INI", "cut=YES\n"); },
       "module/VELQUIN.INI:", "given again"},
      {"an archiver the door has not", [this] { Replace("module/VELQUIN.INI", "Archiver=ZIP", "Archiver=RAR"); },
       "module/VELQUIN.INI:", "none of ZIP ARJ LZH"},
      {"a word the door does not know", [this] { Replace("module/VELQUIN.INI", "NewFiles=YES", "NewFiles=SOME"); },
       "module/VELQUIN.INI:", "NewFiles=SOME is none of YES NO ASK"},
      {"no Id", [this] { Replace("module/VELQUIN.INI", "\nId=", "\n;Id="); },
       "module/VELQUIN.INI: ", "Id is missing"},
      {"an Id that cannot name a file", [this] { Replace("module/VELQUIN.INI", "\nId=", "\nId=A B"); },
       "module/VELQUIN.INI:", "letters and digits"},
      {"a Serial that is no number", [this] { Replace("module/VELQUIN.INI", "Serial=0", "Serial=ten"); },
       "module/VELQUIN.INI:", "no number"},
      {"a Where the door cuts", [this] { Replace("module/VELQUIN.INI", "Where=", "Where=" + std::string(70, 'w')); },
       "module/VELQUIN.INI:", "longer than 69 characters"},
      {"no UploadPath", [this] { Replace("module/VELQUIN.INI", "\nUploadPath=", "\n;UploadPath="); },
       "module/VELQUIN.INI: ", "UploadPath is missing"},
      {"an UploadPath that is gone", [this] { fs::remove(board_ + "upload"); },
       "module/VELQUIN.INI:", "no such directory"},
      {"an ANSI directory without its /", [this] { Replace("module/VELQUIN.INI", "screens/", "screens"); },
       "module/VELQUIN.INI:", "must end with /"},
      {"a reader that is not there", [this] { Append("module/VELQUIN.INI", "Reader2=" + board_ + "readers/GONE.ZIP\n"); },
       "module/VELQUIN.INI:", "callers who pick it get \"File not found\""},
      {"a module_file that is not there",
       [this] { Replace("board.cfg", "module = module/\n", "module = module/\nmodule_file = door.so\n"); },
       "module/door.so: ", "copy it there from " VELQUIN_MODULE_FILE},
      {"a file that is no door", [this] { Write("bbs/module/velquin.so", "not a module"); },
       "module/velquin.so: ", "velquin.so"},
      {"no system directory", [this] { fs::remove_all(board_ + "system"); },
       "board.cfg system: ", "is missing; make it"},
      {"no directory for an area's base", [this] { Append("board.cfg", "base = bases/sysops\n"); },
       "board.cfg [area 2] base: ", "bases/ is missing"},
      {"an area without a tag", [this] { Append("board.cfg", "\n[area 7]\nname = Untagged\n"); },
       "board.cfg [area 7]: ", "has no tag"},
      {"a tag twice", [this] { Append("board.cfg", "\n[area 7]\nname = Again\ntag = general\n"); },
       "board.cfg [area 7]: ", "another area's too"},
      {"an area beyond the selection", [this] { Append("board.cfg", "\n[area 3000]\nname = Far\ntag = FAR\n"); },
       "board.cfg [area 3000]: ", "beyond area 2896"},
      {"a network area on a board without an address",
       [this] { Append("board.cfg", "\n[area 7]\nname = Echo\ntag = ECHO\nnetwork = yes\n"); },
       "board.cfg [area 7]: ", "gives no 'address'"},
      {"a damaged user file", [this] { Append("users.dat", "xx"); },
       "users.dat: ", "damaged"},
      {"a password file others may read",
       [this] {
         // The line itself is well formed, with a tab between name and hash, so that the file's
         // mode is the only thing wrong.
         Write("bbs/passwords.dat", "Sam Sysop\t$y$j9T$salt$hash\n");
         // 0644 lets group and others read the file; the mode is set after the write so that it
         // holds whatever mode the new file got.
         fs::permissions(board_ + "passwords.dat", fs::perms(0644));
       },
       "passwords.dat: ", "chmod 600"},
      {"a damaged password file",
       [this] {
         // A blank stands where the case above has a tab, and that alone makes the line damaged.
         Write("bbs/passwords.dat", "Sam Sysop $y$j9T$salt$hash\n");
         // With 0600 the mode is in order, so the fault found must come from the content.
         fs::permissions(board_ + "passwords.dat", fs::perms(0600));
       },
       "passwords.dat: ", "callers cannot log in"},
      {"a sequencer directory that is not there",
       [this] { Replace("board.cfg", "\naddress =", "\nseqdir = /no/such/seq\naddress ="); },
       "board.cfg seqdir: ", "the MSGID sequencer directory /no/such/seq/ is missing"},
  };
  for (const Case& c : cases) {
    // The framework has already called SetUp once and will call TearDown once more at the end.
    // Tearing down before setting up keeps the calls paired, and no damage carries over from one
    // case to the next.
    TearDown();  // a fresh board for each case
    SetUp();
    // Must follow SetUp, which would otherwise replace the spoilt board with a new one.
    c.spoil();
    CommandResult check = Check();
    // EXPECT rather than ASSERT, so that one failing case does not keep the rest of the table from
    // running.
    EXPECT_EQ(check.status, 1) << c.what << ": " << check.out;
    bool found = false;
    for (size_t start = 0; start < check.out.size();) {
      size_t end = check.out.find('\n', start);
      std::string line = check.out.substr(start, end - start);
      // rfind with position 0 can match only at the start, so this is a prefix test. Both
      // conditions are put to the same line: the right file in one line and the right words in
      // another do not count.
      found |= line.rfind(board_ + c.where, 0) == 0 && line.find(c.says) != std::string::npos;
      start = end + 1;
    }
    EXPECT_TRUE(found) << c.what << ":\n" << check.out;
    // Without a plural s this matches "1 fault" as well as "4 faults", so a case does not depend
    // on how many faults it brings.
    EXPECT_NE(check.out.find(" fault"), std::string::npos) << c.what;
  }
}

// Other FidoNet programs of the machine that take their MSGID serials from
// a sequencer directory the board does not use are warned of, once the
// board writes MSGIDs at all.
TEST_F(SetupChecks, WarnsOfASequencerDirectoryTheBoardDoesNotUse) {
  const std::string seq = dir_ + "ftn/seq";
  // The directory has to exist because the board's seqdir is set to it further down, and a seqdir
  // that is missing is a fault, which would turn the expected status 0 into 1.
  fs::create_directories(seq);
  // SeqDir is not in this file but in the included one, whose relative name is taken from the
  // directory of the including file: the expected warning names fido/more.cfg.
  Write("fido/config", "# husky\nAddress 2:280/464\n  include more.cfg\n");
  // SeqDir stands on the second line, hence the ":2" in the warning. The blanks after the path
  // must not become part of it, since the expected text has a comma straight after the directory.
  Write("fido/more.cfg", "Inbound /var/spool/ftn/in\nSeqDir  " + seq + "  \n");
  // The network area added below needs an address; without one the check would report a fault
  // instead of only the warning.
  Replace("board.cfg", "\naddress =", "\naddress = 2:280/464");
  harness::ScopedEnv config("FIDOCONFIG", dir_ + "fido/config");
  // Overrides a SEQDIR set on the machine that runs the test, which could bring a warning of its
  // own, as the last step here shows.
  harness::ScopedEnv seqDir("SEQDIR", "");
  const std::string warning = "warning: " + dir_ + "fido/more.cfg:2 names SeqDir " + seq + ", where other";

  // First step: the foreign SeqDir is already there to be found, but the board has no network area
  // yet, so nothing is said.
  CommandResult check = Check();
  EXPECT_EQ(check.out.find(warning), std::string::npos) << "no network area, no MSGID\n" << check.out;

  // Second step: the network area is the only change, so the warning that now appears is due to
  // it.
  Append("board.cfg", "\n[area 7]\nname = Echo\ntag = ECHO\nnetwork = yes\n");
  check = Check();
  EXPECT_EQ(check.status, 0) << "a warning is no fault\n" << check.out;
  EXPECT_NE(check.out.find(warning), std::string::npos) << check.out;
  // The warning also gives the setting that cures it, and the next step puts that setting into
  // board.cfg.
  EXPECT_NE(check.out.find("msgserial.dat: two messages can get one MSGID; set 'seqdir = " + seq + "'"),
            std::string::npos)
      << check.out;

  // The slash at the end is on purpose: the other program's configuration names the directory
  // without one, and the two spellings must count as the same directory.
  Replace("board.cfg", "\naddress = 2:280/464", "\naddress = 2:280/464\nseqdir = " + seq + "/");
  check = Check();
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out.find("warning: "), std::string::npos) << check.out;

  // Last step: the board and the configuration file now agree, so a warning can only come from the
  // environment variable, which is named as "$SEQDIR" in place of a file and line.
  harness::ScopedEnv otherSeqDir("SEQDIR", dir_ + "elsewhere");
  check = Check();
  EXPECT_NE(check.out.find("warning: $SEQDIR names SeqDir " + dir_ + "elsewhere"), std::string::npos)
      << check.out;
}

TEST_F(SetupChecks, ProgramsMustBeOnPath) {
  // A PATH holding just an empty directory makes every program lookup fail, whatever is installed
  // on the machine.
  const std::string empty = dir_ + "empty-path";
  fs::create_directories(empty);
  CommandResult check;
  {
    // The block limits the changed PATH to this one check, so that the rest of the test runs with
    // the usual one.
    harness::ScopedEnv path("PATH", empty);
    check = Check();
  }
  EXPECT_EQ(check.status, 1);
  // The quotes belong to the search text: a bare zip would also be found inside 'unzip'.
  for (const char* program : {"'zip'", "'unzip'", "'sz'", "'rz'"})
    EXPECT_NE(check.out.find(program), std::string::npos) << program << "\n" << check.out;
  EXPECT_NE(check.out.find("(Debian: apt install lrzsz)"), std::string::npos) << check.out;
  // One fault for each of the four programs above: zip and unzip for the archiver, sz and rz for
  // the protocols. A program reported twice, or one more program missing, would change the count.
  EXPECT_NE(check.out.find("4 faults\n"), std::string::npos) << check.out;

  // The other archivers name their own programs.
  struct Archiver {
    const char* word;
    // Kept with their quotes, as they appear in the message; LZH needs two programs and each must
    // be named.
    std::vector<std::string> programs;
  };
  for (const Archiver& archiver : {Archiver{"ARJ", {"'arj'"}}, Archiver{"LZH", {"'jlha'", "'lhasa'"}}}) {
    // Swapped in for this round and put back after the check. Without the way back, the next
    // round's Replace would not find "Archiver=ZIP" and would fail.
    Replace("module/VELQUIN.INI", "Archiver=ZIP", std::string("Archiver=") + archiver.word);
    {
      harness::ScopedEnv path("PATH", empty);
      check = Check();
    }
    Replace("module/VELQUIN.INI", std::string("Archiver=") + archiver.word, "Archiver=ZIP");
    for (const std::string& program : archiver.programs)
      EXPECT_NE(check.out.find(std::string(archiver.word) + " needs the program " + program), std::string::npos)
          << program << "\n" << check.out;
    // Only the chosen archiver's programs are asked for, so zip must not be mentioned although it
    // cannot be found either.
    EXPECT_EQ(check.out.find("'zip'"), std::string::npos) << check.out;
  }
}

TEST_F(SetupChecks, ABoardCfgThatDoesNotLoadIsTheOneFault) {
  // Replaces the whole file. The bad value is on the second line, which gives the "board.cfg:2"
  // expected below.
  Write("bbs/board.cfg", "[board]\nminutes = sixty\n");
  CommandResult check = Check();
  EXPECT_EQ(check.status, 1);
  // Position 0 demands that the output begins with this fault, so no complaint about another file
  // may come before it.
  EXPECT_EQ(check.out.rfind(board_ + "board.cfg:2: 'minutes' needs a number", 0), 0u) << check.out;
}

// Areas nobody may read, and a first-time caller who may read none, are
// warnings: the board still starts calls.
TEST_F(SetupChecks, AreasNobodyMayReadAreWarningsNotFaults) {
  const std::string cfg = board_ + "board.cfg", users = board_ + "users.dat";
  // The board as init made it is the baseline: with no warning here, those below come from the
  // areas and the level changed next.
  CommandResult check = Check();
  EXPECT_EQ(check.out.find("warning"), std::string::npos) << "the sysop reads SYSOPS: " << check.out;

  // Three ways to be closed: area 3 by level alone, area 4 by flag alone, area 5 as netmail. What
  // an area leaves out appears in the warning as level 0 or flags "-".
  Append("board.cfg", "[area 3]\nname = Staff\ntag = STAFF\nlevel = 300\n"
                      "[area 4]\nname = Flagged\ntag = FLAGGED\nflags = Q\n"
                      "[area 5]\nname = Netmail\nnetmail = yes\nlevel = 300\n");
  // Level 20 is above the new_user_level of 10, so a first-time caller loses this area too and has
  // none left. The sysop still reads it, which is why area 1 gets no warning of its own.
  Replace("board.cfg", "tag = GENERAL\n", "tag = GENERAL\nlevel = 20\n");
  check = Check();
  EXPECT_EQ(check.status, 0) << check.out;
  // The closing line must still say that there are no faults, even with three warnings printed.
  EXPECT_NE(check.out.find(cfg + ": no faults"), std::string::npos) << check.out;
  for (const std::string& line :
       {"warning: " + cfg + ": area 3 (STAFF) needs level 300 and flags -, which no caller in " + users +
            " nor a first-time caller has: nobody may read it\n",
        "warning: " + cfg + ": area 4 (FLAGGED) needs level 0 and flags Q, which no caller in " + users +
            " nor a first-time caller has: nobody may read it\n",
        "warning: " + cfg + ": new_user_level 10 and new_user_flags - open no area: a first-time caller "
            "may read none\n"})
    EXPECT_NE(check.out.find(line), std::string::npos) << line << check.out;
  EXPECT_EQ(check.out.find("area 1 "), std::string::npos) << "the sysop reads GENERAL";
  EXPECT_EQ(check.out.find("area 5 "), std::string::npos) << "a netmail area is read by nobody";

  // A caller with the level and the flag: only the new callers' warning stays.
  ASSERT_EQ(RunCaptured(board::RunUsersCommand, {"users", cfg, "add", "Quinn", "--level", "300", "--flags", "Q"})
                .status, 0);
  // Quinn has level 300 and flag Q, which opens areas 3 and 4 at once. The remaining warning
  // depends on new_user_level and new_user_flags, so adding a user cannot remove it.
  check = Check();
  EXPECT_EQ(check.out.find("nobody may read it"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("open no area"), std::string::npos) << check.out;
}

// check --as USER: the checks with the rights of the user the service runs
// as. Root reaches every file, so what a board's own user cannot reach
// (one file left root's by a sysop's command, say) shows only that way.
class ServiceChecks : public harness::ScratchTest {
 protected:
  void SetUp() override {
    // Skipping comes before the scratch directory and the board are made. GTEST_SKIP in SetUp also
    // keeps the test's body from running.
    if (geteuid() != 0) GTEST_SKIP() << "taking on another user's rights needs root";
    ScratchTest::SetUp();
    // The user nobody has to pass through this directory to reach the board. Were it closed to
    // him, every path below would fail for that reason and not for the one a case sets up.
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    board_ = dir_ + "bbs/";
    // Init runs as root but gives the board to nobody, so each case needs to turn just one thing
    // back into root's.
    ASSERT_EQ(RunCaptured(board::RunInitCommand, {"init", board_, "--owner", "nobody"}).status, 0);
  }
  // The extra words go after the path: none checks as root, {"--as", "nobody"} checks with the
  // owner's rights.
  CommandResult Check(const std::vector<std::string>& more = {}) {
    std::vector<std::string> words = {"check", board_ + "board.cfg"};
    words.insert(words.end(), more.begin(), more.end());
    return RunCaptured(board::RunCheckCommand, words);
  }
  // Makes a file or directory of the board root's, with this mode.
  void RootsOwn(const std::string& name, mode_t mode, bool directory = false) {
    // An empty name stands for the board's directory itself, which one of the cases uses.
    const std::string path = board_ + name;
    // A directory or file that is already there keeps its content; only its owner and mode change.
    if (directory) fs::create_directories(path);
    else if (!fs::exists(path)) Write("bbs/" + name, "");
    ASSERT_EQ(chown(path.c_str(), 0, 0), 0) << path;
    // The mode decides which fault is expected. With 0644 or 0755 the owner of the board can still
    // read but no longer write; with 0600 he cannot even read.
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
  }
  std::string board_;
};

// Every case is checked twice on the same spoilt board: as root, where it must pass, and as
// nobody, where the expected fault must show. The first check proves that the second one's fault
// is a matter of rights and not of a broken file.
TEST_F(ServiceChecks, TheOwnersCheckFindsWhatHisCallsCannotReachThatRootsMisses) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
    std::string where;  // the fault line starts with this, below the board
    const char* says;   // and holds this
  };
  const Case cases[] = {
      {"a node directory root's", [this] { RootsOwn("node1", 0755, true); },
       "board.cfg nodes: ", "node 1's directory"},
      {"another node's directory root's", [this] { RootsOwn("node2", 0755, true); },
       "board.cfg nodes: ", "node 2's directory"},
      {"the module directory root's", [this] { RootsOwn("module", 0755, true); },
       "board.cfg module: ", "(it is root's)"},
      {"the upload directory root's", [this] { RootsOwn("upload", 0755, true); },
       "module/VELQUIN.INI:", "the board cannot write there"},
      {"the board's directory root's", [this] { RootsOwn("", 0755, true); },
       "board.cfg log: ", "is not writable"},
      {"the log root's", [this] { RootsOwn("board.log", 0644); },
       "board.log: ", "cannot write it"},
      {"the user file root's", [this] { RootsOwn("users.dat", 0644); },
       "users.dat: ", "cannot write it"},
      {"the offered areas root's", [this] { RootsOwn("users.offered", 0644); },
       "users.offered: ", "cannot write it"},
      {"the door's activity log root's", [this] { RootsOwn("module/VELQUIN.DAT", 0644); },
       "module/VELQUIN.DAT: ", "cannot write it"},
      {"a node's lock root's", [this] { RootsOwn("system/NODE1.LCK", 0644); },
       "system/NODE1.LCK: ", "cannot write it"},
      {"velquin-call's directory root's", [this] { RootsOwn("run", 0755, true); },
       "board.cfg run/: ", "velquin-call's directory"},
      {"a node lock of velquin-call root's",
       [this] {
         // The directory is made here, before RootsOwn puts the lock into it.
         fs::create_directories(board_ + "run");
         // Takes run/ itself away from root, so that the lock inside is what the owner cannot
         // write. Left root's, the directory would be the fault of the case before this one.
         ASSERT_EQ(chown((board_ + "run").c_str(), 65534, 65534), 0);
         RootsOwn("run/node1.lock", 0644);
       },
       "run/node1.lock: ", "cannot write it"},
      {"VELQUIN.INI root's alone", [this] { RootsOwn("module/VELQUIN.INI", 0600); },
       "module/VELQUIN.INI: ", "cannot be read by the user the board runs as"},
      {"the board's own module root's alone",
       [this] {
         // A real module is copied, so that nothing but its mode can be wrong with it.
         fs::copy_file(VELQUIN_MODULE_FILE, board_ + "module/velquin.so");
         RootsOwn("module/velquin.so", 0600);
       },
       "module/velquin.so: ", "the door's module cannot be read"},
      {"PROTOCOL.PRO root's alone", [this] { RootsOwn("system/PROTOCOL.PRO", 0600); },
       "system/PROTOCOL.PRO: ", "cannot be read"},
  };
  for (const Case& c : cases) {
    TearDown();  // a fresh board for each case
    SetUp();
    c.spoil();
    CommandResult asRoot = Check();
    // Status 0 although the board is spoilt: root can read and write these files whatever their
    // owner and mode.
    EXPECT_EQ(asRoot.status, 0) << c.what << ": " << asRoot.out;
    // Root is told, in one line, whose the board is and how to check as him.
    EXPECT_EQ(asRoot.out.find(board_ + "board.cfg: the board is nobody's"), 0u) << c.what << ": " << asRoot.out;
    // The note must hold the whole command with the real path, ready to be typed, and end the line
    // there.
    EXPECT_NE(asRoot.out.find("velquin-board check " + board_ + "board.cfg --as nobody\n"), std::string::npos)
        << asRoot.out;

    CommandResult asOwner = Check({"--as", "nobody"});
    EXPECT_EQ(asOwner.status, 1) << c.what << ": " << asOwner.out;
    bool found = false;
    for (size_t start = 0; start < asOwner.out.size();) {
      size_t end = asOwner.out.find('\n', start);
      std::string line = asOwner.out.substr(start, end - start);
      found |= line.rfind(board_ + c.where, 0) == 0 && line.find(c.says) != std::string::npos;
      start = end + 1;
    }
    EXPECT_TRUE(found) << c.what << ":\n" << asOwner.out;
    // The closing count says whose rights were used, so the result cannot be taken for root's.
    EXPECT_NE(asOwner.out.find(" for nobody\n"), std::string::npos) << asOwner.out;
  }
}

TEST_F(ServiceChecks, OnlyRootChecksAsAnotherUserAndAnUnknownUserIsNamed) {
  // Asked for as root, so the refusal is about the name and not about missing rights.
  const std::vector<std::string> unknown = {"check", board_ + "board.cfg", "--as", "no-such-user"};
  CommandResult result = RunCaptured(board::RunCheckCommand, unknown);
  ExpectRefusedInOneLine(result, unknown);
  EXPECT_NE(result.err.find("no user 'no-such-user'"), std::string::npos) << result.err;

  const std::vector<std::string> asDaemon = {"check", board_ + "board.cfg", "--as", "daemon"};
  // Here the user asking is nobody, so the refusal is about who asks: the message speaks of root
  // and not of an unknown user.
  result = harness::RunCapturedAs("nobody", board::RunCheckCommand, asDaemon);
  ExpectRefusedInOneLine(result, asDaemon);
  EXPECT_NE(result.err.find("only root can check with the rights of daemon"), std::string::npos) << result.err;
  // The owner himself needs no --as, and sees no note about himself.
  result = harness::RunCapturedAs("nobody", board::RunCheckCommand, {"check", board_ + "board.cfg"});
  EXPECT_EQ(result.status, 0) << result.out;
  // The whole output is compared, so an extra note about the owner would fail here. The board has
  // no module of its own in module/, and the first line therefore names the installed one.
  EXPECT_EQ(result.out, "door module: " VELQUIN_MODULE_FILE ", the installed door\n" + board_ +
                            "board.cfg: no faults; the board is ready for calls\n");
}

}  // namespace

namespace {

// Every file the board cannot read is named with the system's reason, so
// that the sysop knows whether it is missing, a directory or not his.
TEST_F(SetupChecks, AFileThatCannotBeReadIsNamedWithTheSystemsReason) {
  fs::create_directories(dir_ + "a-directory.cfg");
  // A copy of a good board.cfg, so that only its mode stands in the way of reading it.
  Write("private.cfg", Read("bbs/board.cfg"));
  ASSERT_EQ(chmod((dir_ + "private.cfg").c_str(), 0600), 0);
  // Opens the directory to other users, so that the denial nobody gets comes from private.cfg
  // itself.
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  struct Case {
    const char* what;
    // Holds a result and not a function: the commands run while the table is being built, so the
    // files and modes they depend on must be prepared before it.
    CommandResult result;
    std::string says;  // a whole line of its output
  };
  const Case commands[] = {
      {"a board.cfg that is not there", Check(dir_ + "nowhere/board.cfg"),
       dir_ + "nowhere/board.cfg: cannot be read: No such file or directory"},
      {"a directory for board.cfg", Check(dir_ + "a-directory.cfg"),
       dir_ + "a-directory.cfg: cannot be read: Is a directory"},
      {"a board.cfg the user may not read",
       harness::RunCapturedAs("nobody", board::RunCheckCommand, {"check", dir_ + "private.cfg"}),
       dir_ + "private.cfg: cannot be read: Permission denied"},
      {"a protocols text that is not there",
       RunCaptured(board::RunProtocolCommand, {"protocols", dir_ + "gone.txt", dir_ + "PROTOCOL.PRO"}),
       "velquin-board protocols: " + dir_ + "gone.txt: cannot be read: No such file or directory"},
  };
  for (const Case& c : commands) {
    EXPECT_NE(c.result.status, 0) << c.what;
    // The line break added in front lets the first line match like the others, and the breaks
    // around the expected text demand a whole line. Both streams are searched, so a case need not
    // say which one its command writes to.
    EXPECT_NE(("\n" + c.result.out + c.result.err).find("\n" + c.says + "\n"), std::string::npos)
        << c.what << ":\n" << c.result.out << c.result.err;
  }

  // A directory where the board's own files stand is a fault of check's.
  for (const char* file : {"module/VELQUIN.INI", "system/PROTOCOL.PRO"}) {
    // The file has to go first, since a directory cannot be made under a name that a file holds.
    // The first directory is still there in the second round; each round looks only for the line
    // of its own file.
    fs::remove(board_ + file);
    fs::create_directories(board_ + file);
    CommandResult check = Check();
    EXPECT_EQ(check.status, 1) << file;
    EXPECT_NE(check.out.find(board_ + file + ": cannot be read: Is a directory"), std::string::npos)
        << file << ":\n" << check.out;
  }

  board::DropInfo drop;
  std::string error;
  // The drop file reader is called directly here, without a command around it: it must return
  // false and put the path and the system's reason into error.
  fs::create_directories(dir_ + "node1/DOOR32.SYS");
  EXPECT_FALSE(board::ReadDropFile(dir_ + "node1/DOOR32.SYS", drop, error));
  EXPECT_EQ(error, dir_ + "node1/DOOR32.SYS: cannot be read: Is a directory");
}

}  // namespace
