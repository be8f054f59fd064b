// A temporary directory for one test, removed afterwards, and the few file
// helpers the outside-program tests share.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/config/board_config.h"
#include "board/programs/outside_programs.h"

namespace programs_test {

namespace fs = std::filesystem;

// Owns one directory from mkdtemp for as long as the object lives. Copying is deleted because two
// owners would both remove the same tree.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (fs::temp_directory_path() / "velquin-programs-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X's, so it needs a writable buffer that ends in
    // NUL.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // If mkdtemp fails the path stays empty, and the destructor then removes nothing.
    path_ = ::mkdtemp(buffer.data()) ? std::string(buffer.data()) + "/" : "";
  }
  ~ScratchDirectory() {
    // The error_code form keeps remove_all from throwing a filesystem error out of the destructor.
    std::error_code error;
    if (!path_.empty()) fs::remove_all(path_, error);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // Ends with "/".
  const std::string& Path() const { return path_; }
  std::string Sub(const std::string& name) const {
    // Makes missing parents too, and a directory that is already there is no error, so the same
    // name may be asked for twice.
    fs::create_directories(path_ + name);
    return path_ + name + "/";
  }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  // A file that cannot be opened reads as "", the same as an empty one.
  text << in.rdbuf();
  return text.str();
}

// Every entry below directory (relative names, "/" after directories),
// sorted; links are listed, not followed.
inline std::vector<std::string> Tree(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(directory, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::string name = fs::relative(it->path(), directory).string();
    // is_directory follows links, so a link to a directory needs the second test to be listed
    // without "/".
    if (it->is_directory() && !it->is_symlink()) name += "/";
    names.push_back(name);
  }
  // Directory iteration has no set order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

// A call's program context with the board's log in scratch.
struct TestContext {
  board::BoardConfig config;
  board::ProgramContext context;
  explicit TestContext(const ScratchDirectory& scratch, board::Connection* connection = nullptr,
                       bool local = true) {
    // The context points at this object's own config, so a copied TestContext would still point
    // into the first one.
    config.logFile = scratch.Path() + "board.log";
    context.config = &config;
    context.connection = connection;
    context.localConsole = local;
    context.logFile = config.logFile;
  }
};

}  // namespace programs_test
