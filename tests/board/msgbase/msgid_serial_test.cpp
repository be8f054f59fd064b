// MSGID serials from a sequencer directory that other FidoNet programs of
// the machine take theirs from too: never one serial twice, whoever takes.
#include "board/msgbase/msgid_serial.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "board/jam/jam_reader.h"
#include "tests/harness/fixture_board.h"
#include "tests/harness/scratch_test.h"

namespace {

namespace fs = std::filesystem;

// The serial a file's name gives: 8 lower-case hex digits and ".seq".
bool SerialOfName(const std::string& name, uint32_t& value) {
  if (name.size() != 12 || !name.ends_with(".seq") ||
      name.find_first_not_of("0123456789abcdef") != 8)
    return false;
  value = static_cast<uint32_t>(std::stoul(name.substr(0, 8), nullptr, 16));
  return true;
}

// The other program's way of taking a serial, written from its description
// alone: the highest "<8 hex digits>.seq" n (lower ones removed), s = the
// larger of n and the Unix time, the file renamed to s + 1 with a plain
// rename; a lost race looks again, an empty directory gets its file. 0 when
// the directory fails it.
uint32_t OtherProgramTakes(const std::string& directory) {
  for (int attempt = 0; attempt < 100000; ++attempt) {
    DIR* listing = opendir(directory.c_str());
    if (!listing) return 0;
    std::vector<uint32_t> numbers;
    while (dirent* entry = readdir(listing)) {
      uint32_t value = 0;
      if (SerialOfName(entry->d_name, value)) numbers.push_back(value);
    }
    closedir(listing);
    char name[64];
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    if (numbers.empty()) {
      std::snprintf(name, sizeof name, "%s%08x.seq", directory.c_str(), now + 1);
      int fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0600);
      if (fd >= 0) close(fd);
      continue;
    }
    const uint32_t highest = *std::max_element(numbers.begin(), numbers.end());
    for (uint32_t number : numbers) {
      if (number == highest) continue;
      std::snprintf(name, sizeof name, "%s%08x.seq", directory.c_str(), number);
      unlink(name);
    }
    const uint32_t taken = std::max(highest, now);
    char from[64], to[64];
    std::snprintf(from, sizeof from, "%s%08x.seq", directory.c_str(), highest);
    std::snprintf(to, sizeof to, "%s%08x.seq", directory.c_str(), taken + 1);
    if (std::rename(from, to) == 0) return taken;
    if (errno != ENOENT && errno != EEXIST) return 0;
  }
  return 0;
}

// The sequencer files the directory holds, by number.
std::vector<uint32_t> SequencerFiles(const std::string& directory) {
  std::vector<uint32_t> numbers;
  for (const auto& entry : fs::directory_iterator(directory)) {
    uint32_t value = 0;
    if (SerialOfName(entry.path().filename().string(), value)) numbers.push_back(value);
  }
  return numbers;
}

class SequencerTest : public harness::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    seq_ = dir_ + "seq/";
    fs::create_directories(seq_);
  }
  std::string seq_;
};

// Two writers at once, each in a process of its own, as the board's nodes
// and the tosser run: the board's and the other program's way, 1,000
// serials each from one directory.
TEST_F(SequencerTest, TwoProgramsTakingAtOnceNeverShareASerial) {
  constexpr int kEach = 1000;
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  pid_t writers[2];
  for (int writer = 0; writer < 2; ++writer) {
    writers[writer] = fork();
    ASSERT_GE(writers[writer], 0);
    if (writers[writer] != 0) continue;
    close(start[1]);
    char go;
    (void)!read(start[0], &go, 1);  // both begin once the test lets them
    std::vector<uint32_t> taken;
    for (int i = 0; i < kEach; ++i) {
      uint32_t serial = 0;
      if (writer == 0) {
        if (!board::TakeSequencerSerial(seq_, serial).ok()) _exit(2);
      } else {
        serial = OtherProgramTakes(seq_);
        if (serial == 0) _exit(3);
      }
      taken.push_back(serial);
    }
    FILE* out = std::fopen((dir_ + "taken" + std::to_string(writer)).c_str(), "wb");
    bool written = out && std::fwrite(taken.data(), sizeof taken[0], taken.size(), out) == taken.size();
    _exit(out && std::fclose(out) == 0 && written ? 0 : 4);
  }
  close(start[0]);
  close(start[1]);  // go
  for (pid_t writer : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }

  std::set<uint32_t> serials;
  std::vector<uint32_t> each[2];
  for (int writer = 0; writer < 2; ++writer) {
    std::string bytes = Read("taken" + std::to_string(writer));
    ASSERT_EQ(bytes.size(), kEach * sizeof(uint32_t));
    each[writer].resize(kEach);
    std::memcpy(each[writer].data(), bytes.data(), bytes.size());
    serials.insert(each[writer].begin(), each[writer].end());
    EXPECT_TRUE(std::is_sorted(each[writer].begin(), each[writer].end())) << "writer " << writer;
  }
  EXPECT_EQ(serials.size(), 2u * kEach) << "a serial was taken twice";
  // The directory names the next serial, past every one taken.
  EXPECT_EQ(SequencerFiles(seq_), std::vector<uint32_t>{*serials.rbegin() + 1});
}

// The board's own takes: a file made for an empty directory, the
// directory's number when it runs ahead of the clock, the clock when the
// number lags, lower files that another program left removed, and other
// files left alone.
TEST_F(SequencerTest, TheBoardTakesAsEveryProgramOfTheDirectoryDoes) {
  auto clear = [this] {
    for (const auto& entry : fs::directory_iterator(seq_)) fs::remove(entry.path());
  };
  auto file = [this](uint32_t number) {
    char name[16];
    std::snprintf(name, sizeof name, "%08x.seq", number);
    Write("seq/" + std::string(name), "");
  };
  const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
  uint32_t serial = 0;
  ASSERT_TRUE(board::TakeSequencerSerial(seq_, serial).ok());
  EXPECT_GE(serial, now + 1) << "an empty directory starts from the clock";
  EXPECT_LE(serial, now + 60);
  EXPECT_EQ(SequencerFiles(seq_), std::vector<uint32_t>{serial + 1});

  clear();
  const uint32_t ahead = now + 5000000;
  file(0x10);
  file(ahead);
  Write("seq/notes.txt", "a file of its own");
  Write("seq/ABCDEF01.seq", "upper case: no serial file");
  ASSERT_TRUE(board::TakeSequencerSerial(seq_, serial).ok());
  EXPECT_EQ(serial, ahead);
  EXPECT_EQ(SequencerFiles(seq_), std::vector<uint32_t>{ahead + 1}) << "the lower file is removed";
  EXPECT_TRUE(fs::exists(seq_ + "notes.txt"));
  EXPECT_TRUE(fs::exists(seq_ + "ABCDEF01.seq"));

  clear();
  file(0x10);
  ASSERT_TRUE(board::TakeSequencerSerial(seq_, serial).ok());
  EXPECT_GE(serial, now) << "a number behind the clock gives the clock";
  EXPECT_LE(serial, now + 60);

  // Failures name the directory.
  clear();
  file(0xFFFFFFFFu);
  board::jam::Status runOut = board::TakeSequencerSerial(seq_, serial);
  EXPECT_FALSE(runOut.ok());
  EXPECT_NE(runOut.message().find(seq_ + ": MSGID sequencer: its serials have run out"),
            std::string::npos)
      << runOut.message();
  board::jam::Status missing = board::TakeSequencerSerial(dir_ + "no-such-dir/", serial);
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.message().find(dir_ + "no-such-dir/"), std::string::npos) << missing.message();
}

// A board whose board.cfg names the directory stamps its MSGIDs with the
// serials it takes there and keeps no msgserial.dat; a directory it cannot
// take from fails the post whole.
TEST(SequencedMsgIds, ABoardWithASeqdirTakesItsMsgIdsFromIt) {
  harness::FixtureBoard fixture;
  fixture.Area({.number = 1, .name = "Echo", .qwkTag = "ECHO", .network = true});
  fixture.Setting("address", "2:280/464").Setting("seqdir", "seq/");
  fixture.WriteFile("seq/7a000000.seq", "");
  EXPECT_EQ(fixture.Message(1, {}), 1);
  EXPECT_EQ(fixture.Message(1, {}), 2);
  EXPECT_EQ(fixture.StoredMessage(1, 1).Find(board::jam::kMsgId), "2:280/464 7a000000");
  EXPECT_EQ(fixture.StoredMessage(1, 2).Find(board::jam::kMsgId), "2:280/464 7a000001");
  EXPECT_TRUE(fixture.Exists("seq/7a000002.seq"));
  EXPECT_FALSE(fixture.Exists("msgserial.dat"));

  harness::FixtureBoard broken;
  broken.Area({.number = 1, .name = "Echo", .qwkTag = "ECHO", .network = true});
  broken.Setting("address", "2:280/464").Setting("seqdir", "no-such-dir/");
  EXPECT_THROW(broken.Message(1, {}), std::runtime_error);
  EXPECT_EQ(broken.MessageCount(1), 0u);
}

}  // namespace
