// The runtime's files: DOS names, wildcards, text modes, searches.
#include "board/dos/dos_names.h"
#include "board/dos/file_runtime.h"
#include "board/wait/outside_news.h"
#include "tests/harness/scratch_test.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

class DosFilesTest : public harness::ScratchTest {
 protected:
  // Every name a search over pattern yields, in order.
  std::vector<std::string> Found(const std::string& pattern) {
    std::vector<std::string> names;
    FindData data{};
    for (int rc = files_.FindFirst((dir_ + pattern).c_str(), &data); rc == 0;
         rc = files_.FindNext(&data))
      names.push_back(data.name);
    files_.FindClose(&data);
    return names;
  }

  board::FileRuntime files_;
};

TEST(MatchesWildcard, MatchesAsDosDid) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.REP", "demo1.rep", true},    {"*.REP", "X.REP", true},
      {"*.REP", "X.REPX", false},      {"*.REP", "REP", false},
      {"BLT-0.*", "blt-0.1", true},    {"BLT-0.*", "BLT-0.TXT", true},
      {"BLT-0.*", "BLT-01.TXT", false}, {"*.NDX", "001.NDX", true},
      {"*.NDX", "personal.ndx", true}, {"**.NDX", "001.ndx", true},
      {"**.NDX", "001.DAT", false},    {"msgtmp.", "MSGTMP", true},
      {"msgtmp.", "msgtmp.txt", false}, {"*", "any.thing", true},
      {"*", "noext", true},            {"*.*", "noext", true},
      {"*.*", "a.b", true},            {"NAME", "name", true},
      {"NAME", "name.txt", false},     {"CR?.$$$", "cr1.$$$", true},
      {"CR?.$$$", "CR12.$$$", false},  {"CR??.$$$", "CR1.$$$", true},
      {"A?B", "AB", false},            {"*.Q?K", "BOARD.QWK", true},
      {"VELQ$$*.ANS", "velq$$12.ans", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(board::MatchesWildcard(c.pattern, c.name), c.matches)
        << c.pattern << " against " << c.name;
  // Many stars against a long name still give the answer.
  const std::string longName(200, 'a');
  EXPECT_FALSE(board::MatchesWildcard("*a*a*a*a*a*a*a*a*b", longName));
  EXPECT_TRUE(board::MatchesWildcard("*a*a*a*a*a*a*a*a*", longName));
}

TEST_F(DosFilesTest, ResolvesExistingPartsWithoutRegardToCase) {
  Write("Upload/Demo1.rep", "x");
  EXPECT_EQ(board::ResolvePath(dir_ + "UPLOAD\\DEMO1.REP"), dir_ + "Upload/Demo1.rep");
  // A part that does not exist keeps the name the door gives it.
  EXPECT_EQ(board::ResolvePath(dir_ + "upload\\NEW.QWK"), dir_ + "Upload/NEW.QWK");
  EXPECT_EQ(board::ResolvePath(dir_ + "missing/Sub/FILE"), dir_ + "missing/Sub/FILE");
  EXPECT_EQ(board::ResolvePath(dir_ + "upload\\"), dir_ + "Upload/");
}

TEST_F(DosFilesTest, ResolvePrefersTheExactNameThenTheFirstInOrder) {
  Write("b.txt", "lower");
  Write("B.TXT", "upper");
  EXPECT_EQ(board::ResolvePath(dir_ + "b.txt"), dir_ + "b.txt");
  EXPECT_EQ(board::ResolvePath(dir_ + "B.TXT"), dir_ + "B.TXT");
  EXPECT_EQ(board::ResolvePath(dir_ + "b.TXT"), dir_ + "B.TXT");  // "B.TXT" sorts first
}

// Names are looked up in an index of each directory: what the board itself
// creates, deletes and renames is found (or not) at once, and the first in
// byte order still wins once another name of the same key is gone.
TEST_F(DosFilesTest, TheBoardsOwnChangesAreSeenAtOnce) {
  Write("Readme.txt", "mixed");
  Write("README.TXT", "upper");  // two names of one key, made by another program
  EXPECT_EQ(board::ResolvePath(dir_ + "readme.TXT"), dir_ + "README.TXT");
  EXPECT_EQ(board::ResolvePath(dir_ + "new.ndx"), dir_ + "new.ndx");  // not there yet

  int made = files_.Open((dir_ + "NEW.NDX").c_str(), kFileCreate);
  ASSERT_GT(made, 0);
  files_.Close(made);
  EXPECT_EQ(board::ResolvePath(dir_ + "new.ndx"), dir_ + "NEW.NDX");

  ASSERT_EQ(files_.Delete((dir_ + "README.TXT").c_str()), 0);
  EXPECT_EQ(board::ResolvePath(dir_ + "readme.TXT"), dir_ + "Readme.txt");
  ASSERT_EQ(files_.Rename((dir_ + "new.ndx").c_str(), (dir_ + "Moved.Ndx").c_str()), 0);
  EXPECT_EQ(board::ResolvePath(dir_ + "NEW.NDX"), dir_ + "NEW.NDX");  // gone: the given name
  EXPECT_EQ(board::ResolvePath(dir_ + "MOVED.NDX"), dir_ + "Moved.Ndx");
  ASSERT_EQ(files_.Delete((dir_ + "moved.ndx").c_str()), 0);
  EXPECT_EQ(board::ResolvePath(dir_ + "MOVED.NDX"), dir_ + "MOVED.NDX");
}

// What another program changes in a directory is seen once the directory's
// time says it changed (set here by hand, so that the test does not hang
// on the file system's clock).
TEST_F(DosFilesTest, OthersChangesAreSeenOnceTheDirectoryChanged) {
  Write("one.txt", "1");
  EXPECT_EQ(board::ResolvePath(dir_ + "TWO.TXT"), dir_ + "TWO.TXT");
  Write("Two.Txt", "2");
  Write("three.txt", "3");
  timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir_.c_str(), times, 0), 0);
  board::NoteOutsideNews();  // the call may know of them (a program it ran has ended)
  EXPECT_EQ(board::ResolvePath(dir_ + "TWO.TXT"), dir_ + "Two.Txt");
  ASSERT_EQ(unlink((dir_ + "Two.Txt").c_str()), 0);
  times[1] = {1000000001, 0};
  ASSERT_EQ(utimensat(AT_FDCWD, dir_.c_str(), times, 0), 0);
  board::NoteOutsideNews();
  EXPECT_EQ(board::ResolvePath(dir_ + "TWO.TXT"), dir_ + "TWO.TXT");
  EXPECT_EQ(board::ResolvePath(dir_ + "THREE.TXT"), dir_ + "three.txt");
}

// A directory's index stands without a look at the directory until the
// call may have learned of changes from outside; then it is looked at, and
// read again when the board changed the directory itself meanwhile, even
// where the directory's time is what it was at the last look.
TEST_F(DosFilesTest, AnIndexStandsUntilOutsideNewsAndIsReadAgainAfterOwnChanges) {
  Write("one.txt", "1");
  const timespec earlier[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir_.c_str(), earlier, 0), 0);
  board::NoteOutsideNews();
  EXPECT_EQ(board::ResolvePath(dir_ + "TWO.TXT"), dir_ + "TWO.TXT");  // the index is read
  Write("Two.Txt", "2");  // another program's, of which the call knows nothing yet
  EXPECT_EQ(board::ResolvePath(dir_ + "TWO.TXT"), dir_ + "TWO.TXT");
  board::NoteOutsideNews();
  EXPECT_EQ(board::ResolvePath(dir_ + "TWO.TXT"), dir_ + "Two.Txt");

  ASSERT_EQ(utimensat(AT_FDCWD, dir_.c_str(), earlier, 0), 0);
  board::NoteOutsideNews();
  EXPECT_EQ(board::ResolvePath(dir_ + "ONE.TXT"), dir_ + "one.txt");  // looked at: the time stands
  int made = files_.Open((dir_ + "NEW.DAT").c_str(), kFileCreate);
  ASSERT_GT(made, 0);
  files_.Close(made);
  EXPECT_EQ(board::ResolvePath(dir_ + "new.dat"), dir_ + "NEW.DAT");  // the board's own, in the index
  Write("Late.Txt", "3");
  ASSERT_EQ(utimensat(AT_FDCWD, dir_.c_str(), earlier, 0), 0);  // the time says nothing changed
  board::NoteOutsideNews();
  EXPECT_EQ(board::ResolvePath(dir_ + "LATE.TXT"), dir_ + "Late.Txt");
  EXPECT_EQ(board::ResolvePath(dir_ + "new.dat"), dir_ + "NEW.DAT");
}

// The board's own change, made under one spelling of a directory, is seen
// under another at once: that spelling's index is read again.
TEST_F(DosFilesTest, AChangeUnderOneSpellingOfADirectoryIsSeenUnderAnother) {
  Write("one.txt", "1");
  const std::string other = dir_ + "./";
  EXPECT_EQ(board::ResolvePath(dir_ + "MADE.TXT"), dir_ + "MADE.TXT");   // both indexes read
  EXPECT_EQ(board::ResolvePath(other + "MADE.TXT"), other + "MADE.TXT");
  int made = files_.Open((dir_ + "Made.Txt").c_str(), kFileCreate);
  ASSERT_GT(made, 0);
  files_.Close(made);
  EXPECT_EQ(board::ResolvePath(other + "MADE.TXT"), other + "Made.Txt");
  EXPECT_EQ(files_.Delete((other + "made.txt").c_str()), 0);
  EXPECT_EQ(board::ResolvePath(dir_ + "MADE.TXT"), dir_ + "MADE.TXT");
}

// A file opened to be made or written in a directory whose index is known
// is looked up in the index alone: it still takes the name on disk of its
// key, sees what another program made once the directory changed, and
// makes a new file under the name given.
TEST_F(DosFilesTest, AFileToWriteIsFoundByTheDirectorysIndex) {
  Write("Log.Dat", "a");
  EXPECT_EQ(board::ResolvePath(dir_ + "none.txt"), dir_ + "none.txt");  // the index is known now
  board::FoundEntry found;
  EXPECT_EQ(board::ResolvePathToWrite(dir_ + "LOG.DAT", found), dir_ + "Log.Dat");
  EXPECT_TRUE(found.exists);
  EXPECT_EQ(board::ResolvePathToWrite(dir_ + "NEW.DAT", found), dir_ + "NEW.DAT");
  EXPECT_FALSE(found.exists);

  int log = files_.Open((dir_ + "LOG.DAT").c_str(), kFileAppend);
  ASSERT_GT(log, 0);
  files_.Write(log, "b", 1);
  files_.Close(log);
  int made = files_.Open((dir_ + "NEW.DAT").c_str(), kFileCreate);
  ASSERT_GT(made, 0);
  files_.Close(made);
  EXPECT_EQ(board::ResolvePath(dir_ + "new.dat"), dir_ + "NEW.DAT");

  Write("Other.Txt", "old");  // another program's, seen by the directory's time
  timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir_.c_str(), times, 0), 0);
  board::NoteOutsideNews();  // once the call may know of it
  int other = files_.Open((dir_ + "OTHER.TXT").c_str(), kFileCreate);
  ASSERT_GT(other, 0);
  files_.Write(other, "new", 3);
  files_.Close(other);

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Log.Dat", "NEW.DAT", "Other.Txt"}));
  EXPECT_EQ(Read("Log.Dat"), "ab");
  EXPECT_EQ(Read("Other.Txt"), "new");
}

TEST_F(DosFilesTest, RelativePathsStartAtTheCurrentDirectory) {
  Write("Node1/MsgTmp", "text");
  std::string before = fs::current_path();
  ASSERT_EQ(chdir((dir_ + "Node1").c_str()), 0);
  // "msgtmp." is "MSGTMP" with an empty extension, as DOS had it.
  std::string withDot = board::ResolvePath("msgtmp.");
  std::string plain = board::ResolvePath("MSGTMP");
  std::string created = board::ResolvePath("msgtmp2.");
  ASSERT_EQ(chdir(before.c_str()), 0);
  EXPECT_EQ(withDot, "MsgTmp");
  EXPECT_EQ(plain, "MsgTmp");
  EXPECT_EQ(created, "msgtmp2.");
}

TEST_F(DosFilesTest, TextModesTurnLineEndsBothWays) {
  std::string path = dir_ + "CONTROL.DAT";
  int out = files_.Open(path.c_str(), kFileCreateText);
  ASSERT_GT(out, 0);
  EXPECT_EQ(files_.Write(out, "one\ntwo\n", 8), 8);
  files_.Close(out);
  EXPECT_EQ(Read("CONTROL.DAT"), "one\r\ntwo\r\n");

  Write("MIXED.TXT", "a\r\nb\rc\r");
  board::NoteOutsideNews();  // made by another program the call knows has ended
  int in = files_.Open((dir_ + "mixed.txt").c_str(), kFileReadText);
  ASSERT_GT(in, 0);
  char buffer[32] = {};
  EXPECT_EQ(files_.Read(in, buffer, sizeof buffer), 6);
  EXPECT_EQ(std::string(buffer, 6), "a\nb\rc\r");  // a lone CR stays a CR, none is lost
  files_.Close(in);

  int binary = files_.Open((dir_ + "MIXED.TXT").c_str(), kFileRead);
  EXPECT_EQ(files_.Read(binary, buffer, sizeof buffer), 7);
  files_.Close(binary);
}

TEST_F(DosFilesTest, ReadLineGivesPiecesOfAtMostSizeLessOne) {
  Write("LINES.TXT", "abcdef\r\ngh\r\n");
  int handle = files_.Open((dir_ + "LINES.TXT").c_str(), kFileReadText);
  ASSERT_GT(handle, 0);
  char buffer[5];
  std::vector<std::string> pieces;
  while (files_.ReadLine(handle, buffer, sizeof buffer) == 1) pieces.push_back(buffer);
  EXPECT_EQ(pieces, (std::vector<std::string>{"abcd", "ef\n", "gh\n"}));
  EXPECT_EQ(files_.ReadLine(handle, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
}

TEST_F(DosFilesTest, CreateModes) {
  std::string lock = dir_ + "VELQUIN.BSY";
  int first = files_.Open(lock.c_str(), kFileCreateExclusive);
  ASSERT_GT(first, 0);
  EXPECT_EQ(files_.Open(lock.c_str(), kFileCreateExclusive), -1);
  EXPECT_EQ(files_.Open((dir_ + "velquin.bsy").c_str(), kFileCreateExclusive), -1);
  files_.Close(first);

  std::string log = dir_ + "VELQUIN.DAT";
  for (const char* piece : {"ab", "cd"}) {
    int handle = files_.Open(log.c_str(), kFileAppend);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(files_.Write(handle, piece, 2), 2);
    files_.Close(handle);
  }
  EXPECT_EQ(Read("VELQUIN.DAT"), "abcd");

  int truncate = files_.Open((dir_ + "velquin.dat").c_str(), kFileCreate);
  files_.Close(truncate);
  EXPECT_EQ(Read("VELQUIN.DAT"), "");
  EXPECT_FALSE(fs::exists(dir_ + "velquin.dat"));  // the existing name was kept

  EXPECT_EQ(files_.Open((dir_ + "MISSING").c_str(), kFileRead), -1);
  EXPECT_EQ(files_.Open(dir_.c_str(), kFileRead), -1);  // a directory is no file
  EXPECT_EQ(files_.Open(log.c_str(), 99), -1);
}

TEST_F(DosFilesTest, HandlesAreNeverReusedAndUnknownOnesAreHarmless) {
  Write("A", "1");
  int first = files_.Open((dir_ + "A").c_str(), kFileRead);
  files_.Close(first);
  int second = files_.Open((dir_ + "A").c_str(), kFileRead);
  EXPECT_NE(first, second);
  char byte;
  EXPECT_EQ(files_.Read(first, &byte, 1), -1);
  EXPECT_EQ(files_.Write(first, "x", 1), -1);
  EXPECT_EQ(files_.ReadLine(first, &byte, 1), 0);
  files_.Close(first);
  files_.Close(12345);
  EXPECT_EQ(files_.Read(second, &byte, 1), 1);
}

TEST_F(DosFilesTest, CloseAllFlushesAndClosesEverything) {
  int handle = files_.Open((dir_ + "OUT").c_str(), kFileCreate);
  ASSERT_EQ(files_.Write(handle, "kept", 4), 4);
  FindData data{};
  ASSERT_EQ(files_.FindFirst((dir_ + "*").c_str(), &data), 0);
  files_.CloseAll();
  EXPECT_EQ(Read("OUT"), "kept");
  EXPECT_EQ(files_.Write(handle, "x", 1), -1);
  EXPECT_EQ(files_.FindNext(&data), -1);
}

TEST_F(DosFilesTest, DeleteTakesNormalFilesOnly) {
  Write("DEMO1.REP", "x");
  Write("target", "t");
  fs::create_directory(dir_ + "SUB");
  fs::create_symlink(dir_ + "target", dir_ + "LINK");
  EXPECT_EQ(files_.Delete((dir_ + "demo1.rep").c_str()), 0);
  EXPECT_FALSE(fs::exists(dir_ + "DEMO1.REP"));
  EXPECT_EQ(files_.Delete((dir_ + "DEMO1.REP").c_str()), -1);
  EXPECT_EQ(files_.Delete((dir_ + "SUB").c_str()), -1);
  EXPECT_EQ(files_.Delete((dir_ + "LINK").c_str()), -1);
  EXPECT_TRUE(fs::is_symlink(dir_ + "LINK"));
  EXPECT_TRUE(fs::exists(dir_ + "target"));
}

TEST_F(DosFilesTest, RenameReplacesTheTarget) {
  Write("mailer.tmp", "new");
  Write("MAILER.INI", "old");
  EXPECT_EQ(files_.Rename((dir_ + "MAILER.TMP").c_str(), (dir_ + "mailer.ini").c_str()), 0);
  EXPECT_EQ(Read("MAILER.INI"), "new");
  EXPECT_FALSE(fs::exists(dir_ + "mailer.tmp"));
  EXPECT_EQ(Found("MAILER.*"), (std::vector<std::string>{"MAILER.INI"}));
  EXPECT_EQ(files_.Rename((dir_ + "GONE").c_str(), (dir_ + "X").c_str()), -1);
  // Renamed onto itself in another case, the file stays as it was.
  EXPECT_EQ(files_.Rename((dir_ + "mailer.ini").c_str(), (dir_ + "MAILER.INI").c_str()), 0);
  EXPECT_EQ(Read("MAILER.INI"), "new");
}

// The node's work files, named without a directory, are replaced in place
// (swapped, the old one deleted): the same outcome, and never a file
// swapped with a directory.
TEST_F(DosFilesTest, RenameInTheCurrentDirectoryReplacesLikeARename) {
  Write("msgtmp2.", "cut");
  Write("MSGTMP.", "whole");
  Write("file.txt", "text");
  fs::create_directory(dir_ + "SUB");
  std::string before = fs::current_path();
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  int replaced = files_.Rename("MSGTMP2.", "msgtmp.");
  std::vector<std::string> left = Found("MSGTMP*.");
  int fileOntoDirectory = files_.Rename("FILE.TXT", "SUB");
  int directoryOntoFile = files_.Rename("SUB", "FILE.TXT");
  ASSERT_EQ(chdir(before.c_str()), 0);
  EXPECT_EQ(replaced, 0);
  EXPECT_EQ(Read("MSGTMP."), "cut");
  EXPECT_FALSE(fs::exists(dir_ + "msgtmp2."));
  EXPECT_EQ(left, (std::vector<std::string>{"MSGTMP."}));
  EXPECT_EQ(fileOntoDirectory, -1);
  EXPECT_EQ(directoryOntoFile, -1);
  EXPECT_EQ(Read("file.txt"), "text");
  EXPECT_TRUE(fs::is_directory(dir_ + "SUB"));
}

// Deleting what a search just found: the files go, one removed by another
// program meanwhile is told as not there (no failure for the log), a lock
// file the call owns is let go, and after news from outside each delete
// looks at its file again.
TEST_F(DosFilesTest, DeletesOfFilesASearchFound) {
  std::vector<std::string> failures;
  files_.SetFailureNotice([&failures](const std::string& line) { failures.push_back(line); });
  auto OpenDescriptors = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
  };
  const auto descriptors = OpenDescriptors();
  int lock = files_.Open((dir_ + "NODE.$$$").c_str(), kFileCreateExclusive);
  ASSERT_GT(lock, 0);
  files_.Close(lock);
  Write("A.NDX", "1");
  Write("b.ndx", "2");
  for (bool news : {false, true}) {
    Write("GONE.NDX", "3");
    std::vector<std::string> deleted;
    FindData data{};
    for (int rc = files_.FindFirst((dir_ + "*.*").c_str(), &data); rc == 0; rc = files_.FindNext(&data)) {
      if (news) board::NoteOutsideNews();
      if (std::string(data.name) == "A.NDX") ASSERT_EQ(unlink((dir_ + "GONE.NDX").c_str()), 0);
      if (files_.Delete((dir_ + data.name).c_str()) == 0) deleted.push_back(data.name);
    }
    EXPECT_EQ(deleted, (std::vector<std::string>{"A.NDX", "NODE.$$$", "b.ndx"})) << news;
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_TRUE(fs::is_empty(dir_)) << news;
    EXPECT_EQ(OpenDescriptors(), descriptors) << news;  // the lock was let go with its name
    lock = files_.Open((dir_ + "NODE.$$$").c_str(), kFileCreateExclusive);
    ASSERT_GT(lock, 0);
    files_.Close(lock);
    Write("A.NDX", "1");
    Write("b.ndx", "2");
  }
}

TEST_F(DosFilesTest, SearchFindsNormalFilesInOrderWithTheirSizes) {
  Write("b.rep", "12345");
  Write("A.REP", "1");
  Write("c.REPX", "1");
  Write("notes.txt", "1");
  fs::create_directory(dir_ + "dir.rep");
  fs::create_symlink(dir_ + "A.REP", dir_ + "link.rep");

  EXPECT_EQ(Found("*.REP"), (std::vector<std::string>{"A.REP", "b.rep"}));
  EXPECT_EQ(Found("**.rep"), (std::vector<std::string>{"A.REP", "b.rep"}));
  EXPECT_TRUE(Found("*.QWK").empty());

  FindData data{};
  ASSERT_EQ(files_.FindFirst((dir_ + "B.REP").c_str(), &data), 0);
  EXPECT_STREQ(data.name, "b.rep");
  EXPECT_EQ(data.size, 5u);
  EXPECT_NE(data.searchId, 0);
  EXPECT_EQ(files_.FindNext(&data), -1);
  files_.FindClose(&data);

  // The directory part of the pattern is found without regard to case too.
  Write("Upload/DEMO.REP", "1");
  board::NoteOutsideNews();  // made by another program the call knows has ended
  std::string upper = dir_ + "UPLOAD\\*.REP";
  ASSERT_EQ(files_.FindFirst(upper.c_str(), &data), 0);
  EXPECT_STREQ(data.name, "DEMO.REP");
  files_.FindClose(&data);

  EXPECT_EQ(files_.FindFirst((dir_ + "none/*.*").c_str(), &data), -1);
  EXPECT_EQ(data.searchId, 0);
}

}  // namespace

// The message's work file, deleted after every reply, is looked for again
// only when something may have made it since a delete found it gone: the
// runtime's own create, a rename, a text put on disk, an outside program,
// the board's own work for the door.
TEST_F(DosFilesTest, AWorkFileFoundGoneIsLookedForAgainWhenItMayBeBack) {
  struct Case {
    const char* what;
    void (*makeIt)(board::FileRuntime& files, const std::string& dir);
  };
  const Case cases[] = {
      {"made through the runtime",
       [](board::FileRuntime& files, const std::string&) {
         files.Close(files.Open("MSGTMP.", kFileCreate));
       }},
      {"renamed to it",
       [](board::FileRuntime& files, const std::string& dir) {
         std::ofstream(dir + "msgtmp2.") << "cut";
         files.Rename("msgtmp2.", "msgtmp.");
       }},
      {"a text put on disk",
       [](board::FileRuntime& files, const std::string&) {
         files.WriteWorkText("msgtmp.", "text\r\n", true);
         files.CloseWorkFile();
       }},
      {"a text kept in memory",
       [](board::FileRuntime& files, const std::string&) { files.WriteWorkText("msgtmp.", "text\r\n", true); }},
      {"made by an outside program",
       [](board::FileRuntime&, const std::string& dir) {
         std::ofstream(dir + "msgtmp.") << "program";
         board::ForgetDirectoryIndexes();
       }},
      {"made by the board for the door",
       [](board::FileRuntime& files, const std::string& dir) {
         std::ofstream(dir + "msgtmp.") << "board";
         files.ForgetWhatIsGone();
       }},
  };
  std::string before = fs::current_path();
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board::FileRuntime files;
    std::string posted;
    files.WriteWorkText("msgtmp.", "posted\r\n", true);  // a reply's text, posted from memory
    ASSERT_TRUE(files.TakeWorkText(posted));
    EXPECT_EQ(files.Delete("msgtmp."), -1);
    EXPECT_EQ(files.Delete("msgtmp."), -1);
    c.makeIt(files, dir_);
    EXPECT_EQ(files.Delete("msgtmp."), 0);
    EXPECT_TRUE(fs::is_empty(dir_)) << "deleted, in whichever case it was named";
    std::string text;
    EXPECT_FALSE(files.TakeWorkText(text)) << "the text went with its file";
  }
  ASSERT_EQ(chdir(before.c_str()), 0);
}
