// The lock waits of the programs it is preloaded into (LD_PRELOAD), timed
// without stopping them: every exclusive create of a lock file (a name
// ending in ".$$$") is watched, and each take of a lock appends a line
//
//   take NAME WAITED-MS     from the first refused create to the one that took it
//   hold NAME HELD-MS       from that create to the lock file's unlink
//
// to the file VELQUIN_LOCK_PROBE names. A tracer that stops a program at
// each of these calls (strace) makes the holder keep the lock longer on a
// busy processor, and so makes the waits it measures; this costs a clock
// read a call.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

namespace {

enum { kLocks = 8, kNameSize = 64 };

struct Lock {
  char name[kNameSize];
  double refusedAt; /* the first refused create of this wait, 0 when none */
  double takenAt;   /* when it was taken, 0 while not held */
};
struct Lock locks[kLocks];
int report = -1;

using OpenFunction = int (*)(const char*, int, ...);
using UnlinkFunction = int (*)(const char*);

double NowMs(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

/* The lock file's own name when path names one, else NULL. */
const char* LockName(const char* path) {
  size_t length = strlen(path);
  if (length < 4 || strcmp(path + length - 4, ".$$$") != 0) return nullptr;
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

Lock* Find(const char* name) {
  Lock* free_entry = nullptr;
  for (int i = 0; i < kLocks; ++i) {
    if (strcmp(locks[i].name, name) == 0) return &locks[i];
    if (!free_entry && locks[i].name[0] == '\0') free_entry = &locks[i];
  }
  if (free_entry) snprintf(free_entry->name, kNameSize, "%s", name);
  return free_entry;
}

void Report(const char* what, const char* name, double ms) {
  if (report < 0) {
    const char* file = getenv("VELQUIN_LOCK_PROBE");
    if (!file) return;
    auto real_open = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "open"));
    report = real_open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (report < 0) return;
  }
  char line[160];
  int length = snprintf(line, sizeof line, "%s %s %.3f\n", what, name, ms);
  if (length > 0 && write(report, line, static_cast<size_t>(length)) < 0) report = -1;
}

void Opened(const char* path, int flags, int fd, double now) {
  if (!(flags & O_CREAT) || !(flags & O_EXCL)) return;
  const char* name = LockName(path);
  Lock* lock = name ? Find(name) : nullptr;
  if (!lock) return;
  if (fd < 0) {
    if (lock->refusedAt == 0) lock->refusedAt = now;
    return;
  }
  Report("take", name, lock->refusedAt ? now - lock->refusedAt : 0);
  lock->refusedAt = 0;
  lock->takenAt = now;
}

int OpenWith(const char* symbol, const char* path, int flags, mode_t mode) {
  auto real = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, symbol));
  int fd = real(path, flags, mode);
  Opened(path, flags, fd, NowMs());
  return fd;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(rest, int)) : 0;
  va_end(rest);
  return OpenWith("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(rest, int)) : 0;
  va_end(rest);
  return OpenWith("open64", path, flags, mode);
}

int unlink(const char* path) {
  auto real = reinterpret_cast<UnlinkFunction>(dlsym(RTLD_NEXT, "unlink"));
  int result = real(path);
  const char* name = LockName(path);
  Lock* lock = name ? Find(name) : nullptr;
  if (result == 0 && lock && lock->takenAt) {
    Report("hold", name, NowMs() - lock->takenAt);
    lock->takenAt = 0;
  }
  return result;
}

}  // extern "C"
