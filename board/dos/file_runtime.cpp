// The runtime's files: handles and directory searches of one call.
#include "board/dos/file_runtime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "board/dos/dos_names.h"

namespace board {

namespace {

bool IsNormalFile(const std::string& path, uint32_t* size = nullptr) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (size) {
    constexpr auto kMax = std::numeric_limits<uint32_t>::max();
    *size = info.st_size > static_cast<off_t>(kMax) ? kMax : static_cast<uint32_t>(info.st_size);
  }
  return true;
}

// The directory part of a resolved path ("" for the current directory),
// ending with "/" when not empty.
std::string DirectoryPart(const std::string& path, std::string* name) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    if (name) *name = path;
    return "";
  }
  if (name) *name = path.substr(slash + 1);
  return path.substr(0, slash + 1);
}

void FillFound(FindData* found, const std::string& name, uint32_t size) {
  std::snprintf(found->name, sizeof found->name, "%s", name.c_str());
  found->size = size;
}

}  // namespace

FileRuntime::~FileRuntime() { CloseAll(); }

int FileRuntime::Open(const char* path, int mode) {
  if (!path) return -1;
  CloseWorkFile();
  std::string resolved = ResolvePath(path);
  std::FILE* file = nullptr;
  bool text = mode == kFileReadText || mode == kFileCreateText;
  switch (mode) {
    case kFileRead:
    case kFileReadText:
      {
        // A directory opens on Linux but reads as nothing: refuse it here.
        struct stat info;
        if (stat(resolved.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
      }
      file = std::fopen(resolved.c_str(), "rbe");
      break;
    case kFileCreate:
    case kFileCreateText:
      file = std::fopen(resolved.c_str(), "wbe");
      break;
    case kFileAppend:
      file = std::fopen(resolved.c_str(), "abe");
      break;
    case kFileCreateExclusive: {
      // One create that fails when the file exists: two nodes can never
      // both believe they made it.
      int fd = ::open(resolved.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0) return -1;
      file = fdopen(fd, "w+b");
      if (!file) ::close(fd);
      break;
    }
    default:
      return -1;
  }
  if (!file) return -1;
  if (mode != kFileRead && mode != kFileReadText) NoteCreated(resolved);
  int handle = nextHandle_++;
  files_[handle] = OpenFile{file, text};
  return handle;
}

int FileRuntime::Read(int handle, void* buffer, int size) {
  auto it = files_.find(handle);
  if (it == files_.end() || !buffer || size < 0) return -1;
  std::FILE* file = it->second.file;
  auto* bytes = static_cast<char*>(buffer);
  if (!it->second.text) {
    size_t got = std::fread(bytes, 1, static_cast<size_t>(size), file);
    return std::ferror(file) && got == 0 ? -1 : static_cast<int>(got);
  }
  int got = 0;
  while (got < size) {
    int c = std::getc(file);
    if (c == EOF) break;
    if (c == '\r') {
      int next = std::getc(file);
      if (next == '\n')
        c = '\n';
      else if (next != EOF)
        std::ungetc(next, file);
    }
    bytes[got++] = static_cast<char>(c);
  }
  return got;
}

int FileRuntime::Write(int handle, const void* buffer, int size) {
  auto it = files_.find(handle);
  if (it == files_.end() || !buffer || size < 0) return -1;
  std::FILE* file = it->second.file;
  const auto* bytes = static_cast<const char*>(buffer);
  if (!it->second.text) {
    size_t put = std::fwrite(bytes, 1, static_cast<size_t>(size), file);
    return put == static_cast<size_t>(size) ? size : -1;
  }
  for (int i = 0; i < size; ++i) {
    if (bytes[i] == '\n' && std::fputc('\r', file) == EOF) return -1;
    if (std::fputc(bytes[i], file) == EOF) return -1;
  }
  return size;
}

int FileRuntime::ReadLine(int handle, char* buffer, int size) {
  auto it = files_.find(handle);
  if (it == files_.end() || !buffer || size < 2) {
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  std::FILE* file = it->second.file;
  int got = 0;
  while (got < size - 1) {
    int c = std::getc(file);
    if (c == EOF) break;
    if (c == '\r' && it->second.text) {
      int next = std::getc(file);
      if (next == '\n')
        c = '\n';
      else if (next != EOF)
        std::ungetc(next, file);
    }
    buffer[got++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[got] = 0;
  return got > 0 ? 1 : 0;
}

void FileRuntime::Close(int handle) {
  auto it = files_.find(handle);
  if (it == files_.end()) return;
  std::fclose(it->second.file);
  files_.erase(it);
}

int FileRuntime::Delete(const char* path) {
  if (!path) return -1;
  CloseWorkFile();
  std::string resolved = ResolvePath(path);
  if (!IsNormalFile(resolved)) return -1;
  if (::unlink(resolved.c_str()) != 0) return -1;
  NoteRemoved(resolved);
  return 0;
}

int FileRuntime::Rename(const char* from, const char* to) {
  if (!from || !to) return -1;
  CloseWorkFile();
  std::string source = ResolvePath(from), target = ResolvePath(to);
  if (std::rename(source.c_str(), target.c_str()) != 0) return -1;
  NoteRemoved(source);
  NoteCreated(target);
  return 0;
}

int FileRuntime::FindFirst(const char* pattern, FindData* found) {
  if (!found) return -1;
  CloseWorkFile();
  found->searchId = 0;
  if (!pattern) return -1;
  std::string wildcard(pattern);
  std::replace(wildcard.begin(), wildcard.end(), '\\', '/');
  std::string namePattern;
  std::string directory = DirectoryPart(wildcard, &namePattern);
  if (!directory.empty()) directory = ResolvePath(directory);

  Search search;
  for (const std::string& name : DirectoryNames(directory)) {
    uint32_t size = 0;
    if (MatchesWildcard(namePattern, name) && IsNormalFile(directory + name, &size))
      search.entries.push_back(Entry{name, size});
  }
  if (search.entries.empty()) return -1;
  FillFound(found, search.entries[0].name, search.entries[0].size);
  search.next = 1;
  found->searchId = nextSearch_++;
  searches_[found->searchId] = std::move(search);
  return 0;
}

int FileRuntime::FindNext(FindData* found) {
  if (!found) return -1;
  auto it = searches_.find(found->searchId);
  if (it == searches_.end()) return -1;
  Search& search = it->second;
  if (search.next >= search.entries.size()) {
    // The search is spent; its entries go now, whether or not the door closes it.
    searches_.erase(it);
    found->searchId = 0;
    return -1;
  }
  const Entry& entry = search.entries[search.next++];
  FillFound(found, entry.name, entry.size);
  return 0;
}

void FileRuntime::FindClose(FindData* found) {
  if (!found) return;
  searches_.erase(found->searchId);
  found->searchId = 0;
}

void FileRuntime::CloseAll() {
  CloseWorkFile();
  for (auto& [handle, open] : files_) std::fclose(open.file);
  files_.clear();
  searches_.clear();
}

void FileRuntime::WriteWorkText(const char* path, const char* text, bool fresh) {
  if (fresh) CloseWorkFile();
  if (!workFile_) {
    std::string resolved = ResolvePath(path);
    workFile_ = std::fopen(resolved.c_str(), fresh ? "wbe" : "abe");
    if (!workFile_) return;
    NoteCreated(resolved);
  }
  std::fputs(text, workFile_);
}

void FileRuntime::CloseWorkFile() {
  if (workFile_) std::fclose(workFile_);
  workFile_ = nullptr;
}

}  // namespace board
