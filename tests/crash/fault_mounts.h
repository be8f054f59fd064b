// The mounts that put a fault under a board directory: a small tmpfs (a
// disk that fills) and a read-only bind mount (a directory nothing can be
// written to, not even by root, who passes over file modes). Each is
// undone by its destructor. The trials make them in a mount namespace of
// their own, so none outlives the program, however it ends.
#pragma once

#include <cstdint>
#include <string>

namespace crash {

// Gives this process a mount namespace of its own whose mounts reach no
// other; false (with the reason) when the system refuses.
bool PrivateMounts(std::string& error);

class Mount {
 public:
  // A tmpfs of bytes over directory.
  static Mount Tmpfs(const std::string& directory, uint64_t bytes);
  // directory again over itself, read-only.
  static Mount ReadOnly(const std::string& directory);

  Mount(Mount&& other) noexcept : directory_(std::move(other.directory_)), error_(std::move(other.error_)) {
    other.directory_.clear();
  }
  Mount& operator=(Mount&&) = delete;
  ~Mount();

  bool Made() const { return error_.empty(); }
  const std::string& Error() const { return error_; }

 private:
  Mount() = default;
  std::string directory_;  // mounted on; empty when nothing is
  std::string error_;
};

// Fills the file system of directory with a file of its own until only
// about roomBytes are left; its path ("" with error set when it cannot).
std::string FillDisk(const std::string& directory, uint64_t roomBytes, std::string& error);

}  // namespace crash
