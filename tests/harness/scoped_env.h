// An environment variable set for one stretch of a test: what it was (or
// its absence) comes back when the object goes, whatever the test did.
//
//   { harness::ScopedEnv path("PATH", emptyDir); ... }  // PATH as it was
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

namespace harness {

class ScopedEnv {
 public:
  ScopedEnv(const std::string& name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name.c_str())) old_ = old;
    setenv(name.c_str(), value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace harness
