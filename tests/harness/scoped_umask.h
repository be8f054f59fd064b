// The process umask set for one stretch of a test, and put back as it was
// when the object goes.
//
//   { harness::ScopedUmask usual(022); ... }  // the umask as it was
#pragma once

#include <sys/stat.h>

namespace harness {

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

}  // namespace harness
