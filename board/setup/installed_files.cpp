#include "board/setup/installed_files.h"

#include <filesystem>
#include <system_error>

namespace board {

namespace {

namespace fs = std::filesystem;

// The installed layout below the prefix (the build sets them from the
// install rules; both are relative).
#ifndef VELQUIN_MODULE_INSTALL_DIR
#define VELQUIN_MODULE_INSTALL_DIR "lib/velquin"
#endif
#ifndef VELQUIN_DATA_INSTALL_DIR
#define VELQUIN_DATA_INSTALL_DIR "share/velquin"
#endif
#ifndef VELQUIN_DOC_INSTALL_DIR
#define VELQUIN_DOC_INSTALL_DIR "share/doc/velquin"
#endif


// The installed place (below the prefix, the parent of bin/) when it
// exists, else the build tree's (beside the program); "" when neither does,
// with where it looked in looked.
std::string FirstThere(const fs::path& programDirectory, const fs::path& installed,
                       const fs::path& inBuildTree, std::string& looked) {
  std::error_code failure;
  const fs::path candidates[] = {(programDirectory.parent_path() / installed).lexically_normal(),
                                 (programDirectory / inBuildTree).lexically_normal()};
  for (const fs::path& candidate : candidates)
    if (fs::exists(candidate, failure)) return candidate.string();
  looked = candidates[0].string() + " and " + candidates[1].string();
  return "";
}

// The directory the running program stands in; "" when it cannot be told.
fs::path ProgramDirectory() {
  std::error_code failure;
  fs::path program = fs::read_symlink("/proc/self/exe", failure);
  return failure ? fs::path() : program.parent_path();
}

}  // namespace

std::string GuidePath(const std::string& name) {
  const fs::path directory = ProgramDirectory();
  std::error_code failure;
  const fs::path installed = (directory.parent_path() / VELQUIN_DOC_INSTALL_DIR).lexically_normal();
  if (!directory.empty() && fs::is_directory(installed, failure)) return (installed / name).string();
  // Run from the build tree: the source tree's docs/, named as the
  // repository names them (no place of the source tree is built in).
  return "docs/" + name;
}

namespace {

// The program's directory, or false with the error when it cannot be told.
bool FindProgramDirectory(fs::path& directory, std::string& error) {
  std::error_code failure;
  fs::path program = fs::read_symlink("/proc/self/exe", failure);
  if (failure) {
    error = "cannot tell where the program stands (/proc/self/exe: " + failure.message() + ")";
    return false;
  }
  directory = program.parent_path();
  return true;
}

bool FindModuleFrom(const fs::path& directory, std::string& module, std::string& error) {
  std::string looked;
  module = FirstThere(directory, fs::path(VELQUIN_MODULE_INSTALL_DIR) / "velquin.so",
                      fs::path("module") / "velquin.so", looked);
  if (module.empty()) error = "cannot find the door's module velquin.so: looked for " + looked;
  return !module.empty();
}

}  // namespace

bool FindInstalledModule(std::string& module, std::string& error) {
  fs::path directory;
  return FindProgramDirectory(directory, error) && FindModuleFrom(directory, module, error);
}

bool FindInstalledFiles(InstalledFiles& files, std::string& error) {
  fs::path directory;
  if (!FindProgramDirectory(directory, error) || !FindModuleFrom(directory, files.module, error)) return false;
  std::string looked;
  files.data = FirstThere(directory, VELQUIN_DATA_INSTALL_DIR, fs::path("share") / "velquin", looked);
  if (files.data.empty()) {
    error = "cannot find the board's data files: looked for " + looked;
    return false;
  }
  return true;
}

}  // namespace board
