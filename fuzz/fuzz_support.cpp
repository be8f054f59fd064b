#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "board/call/call.h"
#include "board/jam/jam_reader.h"
#include "board/programs/command_line.h"
#include "board/programs/program_table.h"

namespace fuzz {

namespace fs = std::filesystem;

std::vector<std::string> Pieces(const uint8_t* data, size_t size, size_t count) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> pieces;
  // Stops one short of count, so the last piece keeps any further marks. With count 3, "a", mark,
  // "b" gives "a" and "b" here, and the resize below adds an empty third piece.
  while (pieces.size() + 1 < count) {
    size_t mark = rest.find(kPieceMark);
    if (mark == std::string_view::npos) break;
    pieces.emplace_back(rest.substr(0, mark));
    rest.remove_prefix(mark + kPieceMark.size());
  }
  pieces.emplace_back(rest);
  pieces.resize(count);
  return pieces;
}

// Without a zero, find gives npos and substr returns the whole text.
std::string AsPassed(const std::string& text) { return text.substr(0, text.find('\0')); }

std::string Flipped(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

namespace {
// The scratch directory, made on first use and removed with the process.
struct Scratch {
  std::string directory;
  Scratch() {
    // A writable array, because mkdtemp puts the name it chose over the X's.
    char pattern[] = "/tmp/vq-fuzz-XXXXXX";
    Require(mkdtemp(pattern) != nullptr, "a scratch directory can be made");
    directory = std::string(pattern) + "/";
  }
  ~Scratch() {
    // Taking an error code keeps remove_all from throwing a filesystem error out of a destructor.
    std::error_code ignored;
    fs::remove_all(directory, ignored);
  }
};
}  // namespace

const std::string& ScratchDirectory() {
  static const Scratch scratch;
  return scratch.directory;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  // A new file rather than the old one cut to nothing: ext4 writes a file
  // cut to nothing through to the disk when it is closed, which would slow
  // every run.
  RemoveFile(path);
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Require(static_cast<bool>(out), "the harness can write its files");
}

void RemoveFile(const std::string& path) {
  // A file that isn't there is no error: callers remove files without knowing whether they exist.
  std::error_code ignored;
  fs::remove(path, ignored);
}

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz: expected %s\n", what);
  std::abort();
}

harness::Script Enters(int count) { return harness::Script(std::string(static_cast<size_t>(count), '\r').c_str()); }

namespace {

OutsidePrograms* standIn = nullptr;
SvcMenuFunction boardMenuFunction = nullptr;

int StandInMenuFunction(int function, const char* data) {
  board::Call& call = *board::CurrentCall();
  std::string text = data ? data : "";
  if (function == kMenuRunProgram) {
    board::CommandLine line = board::ParseDataText(text);
    // The empty test comes first, since front() needs at least one word. A command without words
    // is thus answered here too, while an archiver's falls through to the board's function.
    if (line.words.empty() || !board::IsArchiverProgram(line.words.front())) {
      call.lastExitCode = standIn->protocolExitCode;
      return 1;
    }
  } else if (function == kMenuUpload) {
    // Adds a slash only where none ends the text: "upload" becomes "upload/", and an empty text
    // stays empty.
    std::string directory = text.empty() || text.back() == '/' || text.back() == '\\' ? text : text + "/";
    for (const auto& [name, bytes] : standIn->uploads) WriteFile(directory + name, bytes);
    call.user.uploadCount = static_cast<uint16_t>(call.user.uploadCount + standIn->uploads.size());
    return 1;
  }
  return boardMenuFunction(function, data);
}

}  // namespace

void StandInForOutsidePrograms(OutsidePrograms& programs) {
  board::Call& call = *board::CurrentCall();
  void*& entry = call.serviceTable[kSvcMenuFunction];
  if (entry != reinterpret_cast<void*>(&StandInMenuFunction))
    boardMenuFunction = reinterpret_cast<SvcMenuFunction>(entry);
  standIn = &programs;
  entry = reinterpret_cast<void*>(&StandInMenuFunction);
}

void AddAreasOfEveryKind(harness::FixtureBoard& board) {
  board.Area({.number = 1, .name = "General", .qwkTag = "GENERAL", .messageKind = 0});
  board.Area({.number = 2, .name = "Private", .qwkTag = "PRIV", .messageKind = 1});
  board.Area({.number = 3, .name = "Public", .qwkTag = "PUB", .messageKind = 2});
  board.Area({.number = 4, .name = "Echo", .qwkTag = "ECHO", .network = true});
  board.Area({.number = 5, .name = "Netmail", .qwkTag = "NET", .netmail = true});
  board.Area({.number = 6, .name = "Staff", .qwkTag = "STAFF", .accessLevel = 100});
  board.Area({.number = 8192, .name = "Last", .qwkTag = "LAST"});
}

// Base files go whole, including messages put there during setup, so this suits boards whose areas
// start out empty.
void ClearPostings(harness::FixtureBoard& board) {
  for (const board::AreaConfig& area : board.Config().areas)
    for (const char* extension : {".jhr", ".jdt", ".jdx", ".jlr"}) RemoveFile(area.basePath + extension);
  for (const char* file : {"node1/msgtmp.", "node1/msgtmp2.", "module/CR1.$$$", "module/VELQUIN.DAT"})
    RemoveFile(board.Dir() + file);
}

// The total is returned only if every area passes, as the first failure aborts: areas with 3, 0
// and 2 messages give 5.
long CheckBasesSound(const board::BoardConfig& config) {
  long messages = 0;
  for (const board::AreaConfig& area : config.areas) {
    board::jam::Reader reader;
    Require(reader.Open(area.basePath).ok(), "every base opens");
    uint32_t present = 0;
    Require(reader.ReadEveryMessage(present).ok(), "every message of a base reads whole");
    messages += present;
  }
  return messages;
}

}  // namespace fuzz
