#include "board/programs/safe_unpack.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <system_error>
#include <vector>

#include "board/config/umask.h"
#include "board/dos/file_kinds.h"

namespace board {

namespace {

namespace fs = std::filesystem;

// What DOS let a file name hold: letters, digits, these marks and the bytes
// above 0x7F. None of them splits, widens or redirects an argument vector.
bool IsSafeByte(unsigned char c) {
  return std::isalnum(c) || c >= 0x80 || (c != 0 && std::strchr("._-!#$%&'()@^`{}~", c) != nullptr);
}

// The name of an entry of directory equal to name without regard to case,
// or "" when there is none.
std::string FindWithoutCase(const std::string& directory, const std::string& name) {
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    std::string entry = it->path().filename().string();
    if (::strcasecmp(entry.c_str(), name.c_str()) == 0) return entry;
  }
  return "";
}

std::string WithSuffix(const std::string& name, int number) {
  size_t dot = name.rfind('.');
  std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  return stem + "_" + std::to_string(number) + extension;
}

// The regular files below directory, links never followed, until there are
// more than most.
void CollectRegularFiles(const fs::path& directory, std::vector<fs::path>& files, int depth,
                         size_t most) {
  if (depth > 32) return;
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end;
       !error && it != end && files.size() <= most; it.increment(error)) {
    fs::file_status status = it->symlink_status(error);
    if (error) continue;
    if (fs::is_regular_file(status)) files.push_back(it->path());
    else if (fs::is_directory(status)) CollectRegularFiles(it->path(), files, depth + 1, most);
  }
}

}  // namespace

std::string SafeDosName(std::string_view name) {
  std::string safe(name);
  for (char& c : safe) {
    if (!IsSafeByte(static_cast<unsigned char>(c))) c = '_';
  }
  if (!safe.empty() && (safe.front() == '.' || safe.front() == '-')) safe.front() = '_';
  if (safe.empty()) safe = "UNNAMED";
  return safe;
}

std::string RenameToSafeName(const std::string& directory, const std::string& name) {
  std::string safe = SafeDosName(name);
  if (safe == name) return name;
  std::string dir = directory.empty() || directory.back() == '/' ? directory : directory + "/";
  std::string chosen = safe;
  for (int number = 1; !FindWithoutCase(dir, chosen).empty() && number < 10000; ++number)
    chosen = WithSuffix(safe, number);
  if (!FindWithoutCase(dir, chosen).empty()) return name;
  if (::rename((dir + name).c_str(), (dir + chosen).c_str()) != 0) return name;
  return chosen;
}

std::string MakeUnpackDirectory(const std::string& target) {
  std::string dir = target.empty() || target.back() == '/' ? target : target + "/";
  std::string pattern = dir + ".unpack-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) return "";
  return buffer.data();
}

namespace {
// The unpack directory goes on every way out, a call that ends while the
// archiver runs included.
struct RemovedAtEnd {
  const std::string& directory;
  ~RemovedAtEnd() {
    std::error_code error;
    fs::remove_all(directory, error);
  }
};
}  // namespace

ProgramResult UnpackInto(ProgramRun run, const std::string& tempDirectory, const std::string& target) {
  RemovedAtEnd removed{tempDirectory};
  run.workDirectory = tempDirectory;
  ProgramResult result = RunProgramVector(run);

  std::string dir = target.back() == '/' ? target : target + "/";
  std::vector<fs::path> files;
  CollectRegularFiles(tempDirectory, files, 0, kMostUnpackedFiles);
  if (files.size() > kMostUnpackedFiles) {
    AppendToLog(run.logFile, "more than " + std::to_string(kMostUnpackedFiles) +
                                 " files unpacked, the rest are dropped");
    files.resize(kMostUnpackedFiles);
  }
  for (const fs::path& file : files) {
    std::string name = SafeDosName(file.filename().string());
    if (name != file.filename().string()) {
      AppendToLog(run.logFile, "unpacked file renamed to " + name);
    }
    std::string existing = FindWithoutCase(dir, name);
    std::string destination = dir + (existing.empty() ? name : existing);
    if (!existing.empty() && IsDirectoryItself(destination)) {
      AppendToLog(run.logFile, "unpacked file dropped, a directory has its name: " + name);
      continue;
    }
    if (::rename(file.c_str(), destination.c_str()) != 0) {
      AppendToLog(run.logFile, "unpacked file could not be moved: " + name);
      continue;
    }
    // Unpackers give a file the rights the archive stored, whatever the
    // umask: the board's own umask holds instead.
    if (!MaskFileMode(destination))
      AppendToLog(run.logFile, "unpacked file keeps the rights it came with: " + name);
  }
  return result;
}

}  // namespace board
