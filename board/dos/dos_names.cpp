// The runtime's files: DOS names and wildcards on a Linux file system.
#include "board/dos/dos_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace board {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// DOS held "NAME." and "NAME" for one name: a trailing dot is an empty extension.
std::string_view WithoutTrailingDot(std::string_view name) {
  if (name.size() > 1 && name.back() == '.' && name != "..") name.remove_suffix(1);
  return name;
}

// Two names DOS would take for the same file.
bool SameDosName(std::string_view a, std::string_view b) {
  return SameIgnoringCase(WithoutTrailingDot(a), WithoutTrailingDot(b));
}

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

bool IsNormalFile(const std::string& path, uint32_t* size = nullptr) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (size) {
    constexpr auto kMax = std::numeric_limits<uint32_t>::max();
    *size = info.st_size > static_cast<off_t>(kMax) ? kMax : static_cast<uint32_t>(info.st_size);
  }
  return true;
}

// The names in a directory, sorted; empty when it cannot be read.
std::vector<std::string> DirectoryNames(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return names;
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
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

// One part of a pattern (base or extension) against one part of a name.
// "*" matches any run; "?" one character, or nothing once the name's part
// has ended, as DOS matched "???" against a two-letter name. A table of
// (pattern position, name position) keeps every pattern to linear work per
// name character, however many stars it has.
bool MatchesPart(std::string_view pattern, std::string_view name) {
  const size_t columns = name.size() + 1;
  // matches[i * columns + j]: pattern from i matches name from j.
  std::vector<char> matches((pattern.size() + 1) * columns, 0);
  matches[pattern.size() * columns + name.size()] = 1;
  for (size_t i = pattern.size(); i-- > 0;) {
    for (size_t j = name.size() + 1; j-- > 0;) {
      bool atEnd = j == name.size();
      char p = pattern[i];
      bool match;
      if (p == '*')
        match = matches[(i + 1) * columns + j] || (!atEnd && matches[i * columns + j + 1]);
      else if (p == '?')
        match = atEnd ? matches[(i + 1) * columns + j] : matches[(i + 1) * columns + j + 1];
      else
        match = !atEnd && Lower(p) == Lower(name[j]) && matches[(i + 1) * columns + j + 1];
      matches[i * columns + j] = match;
    }
  }
  return matches[0] != 0;
}

// Splits at the last "." into base and extension; false when there is none.
bool SplitExtension(std::string_view text, std::string_view& base, std::string_view& extension) {
  size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) {
    base = text;
    extension = {};
    return false;
  }
  base = text.substr(0, dot);
  extension = text.substr(dot + 1);
  return true;
}

void FillFound(FindData* found, const std::string& name, uint32_t size) {
  std::snprintf(found->name, sizeof found->name, "%s", name.c_str());
  found->size = size;
}

}  // namespace

std::string ResolvePath(std::string_view dosPath) {
  std::string path(dosPath);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.empty()) return path;

  std::string resolved = path.front() == '/' ? "/" : "";
  bool trailingSlash = path.back() == '/';
  bool searching = true;  // false once a part does not exist: nothing below it can
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;

    if (!resolved.empty() && resolved.back() != '/') resolved += '/';
    std::string chosen = part;
    if (searching && part != "." && part != ".." && !Exists(resolved + part)) {
      chosen.clear();
      for (const std::string& name : DirectoryNames(resolved))
        if (SameDosName(name, part)) {
          chosen = name;
          break;
        }
      if (chosen.empty()) {
        chosen = part;
        searching = false;
      }
    }
    resolved += chosen;
  }
  if (trailingSlash && !resolved.empty() && resolved.back() != '/') resolved += '/';
  return resolved;
}

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  std::string collapsed;
  for (char c : pattern)
    if (!(c == '*' && !collapsed.empty() && collapsed.back() == '*')) collapsed += c;
  if (collapsed == "*") return true;

  std::string_view patternBase, patternExtension, nameBase, nameExtension;
  SplitExtension(collapsed, patternBase, patternExtension);
  SplitExtension(name, nameBase, nameExtension);
  // A pattern without "." has an empty extension: it matches only names
  // without one, as does "NAME." with its trailing dot.
  return MatchesPart(patternBase, nameBase) && MatchesPart(patternExtension, nameExtension);
}

FileRuntime::~FileRuntime() { CloseAll(); }

int FileRuntime::Open(const char* path, int mode) {
  if (!path) return -1;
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
  std::string resolved = ResolvePath(path);
  if (!IsNormalFile(resolved)) return -1;
  return ::unlink(resolved.c_str()) == 0 ? 0 : -1;
}

int FileRuntime::Rename(const char* from, const char* to) {
  if (!from || !to) return -1;
  return std::rename(ResolvePath(from).c_str(), ResolvePath(to).c_str()) == 0 ? 0 : -1;
}

int FileRuntime::FindFirst(const char* pattern, FindData* found) {
  if (!found) return -1;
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
  for (auto& [handle, open] : files_) std::fclose(open.file);
  files_.clear();
  searches_.clear();
}

}  // namespace board
