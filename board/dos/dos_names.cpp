// DOS names and wildcards on a Linux file system.
#include "board/dos/dos_names.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "board/dos/directory_entries.h"
#include "board/wait/outside_news.h"

namespace board {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// DOS held "NAME." and "NAME" for one name: a trailing dot is an empty extension.
std::string_view WithoutTrailingDot(std::string_view name) {
  if (name.size() > 1 && name.back() == '.' && name != "..") name.remove_suffix(1);
  return name;
}

// A name as DOS compares it: without a trailing dot, letters in lower case.
// Two names with the same key are one file to DOS.
std::string DosKey(std::string_view name) {
  std::string key(WithoutTrailingDot(name));
  for (char& c : key) c = Lower(c);
  return key;
}

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The names of one directory by their DOS key, each key with the names on
// disk that have it in byte order (the first is the one a sorted listing
// meets first), and which directory, as of when, they are the names of.
//
// An index looked at (read, or its directory's stamp checked) since the
// call's last outside news (outside_news.h) is taken as it stands, the
// board's own changes applied, without a look at the directory: a change
// by another process since the look may as well have come after the next
// one. Once news has come, an index the board changed itself meanwhile is
// read again: the directory's new stamp then says nothing of whether
// another process changed it too.
struct DirectoryIndex {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  std::set<std::pair<std::string, std::string>> names;  // (key, name on disk)
  uint64_t lookedAt = 0;    // OutsideNewsCount() at the last look
  bool changedHere = false;  // the board's own changes applied since that look
};

// The indexes, by directory as ResolvePath spells it ("" is the current one).
constexpr size_t kMaxIndexes = 64;
std::map<std::string, DirectoryIndex>& Indexes() {
  static std::map<std::string, DirectoryIndex> indexes;
  return indexes;
}

bool Describes(const DirectoryIndex& index, const struct stat& info) {
  return index.device == info.st_dev && index.inode == info.st_ino &&
         index.modified.tv_sec == info.st_mtim.tv_sec &&
         index.modified.tv_nsec == info.st_mtim.tv_nsec;
}

bool StatDirectory(const std::string& directory, struct stat& info) {
  return stat(directory.empty() ? "." : directory.c_str(), &info) == 0;
}

// The index of a directory, read again when the directory changed; null
// when it cannot be looked at.
const DirectoryIndex* IndexOf(const std::string& directory) {
  std::map<std::string, DirectoryIndex>& indexes = Indexes();
  auto known = indexes.find(directory);
  const uint64_t news = OutsideNewsCount();
  if (known != indexes.end() && known->second.lookedAt == news) return &known->second;
  struct stat info;
  if (!StatDirectory(directory, info)) return nullptr;
  if (known != indexes.end() && !known->second.changedHere && Describes(known->second, info)) {
    known->second.lookedAt = news;
    return &known->second;
  }
  if (known == indexes.end() && indexes.size() >= kMaxIndexes) indexes.clear();
  DirectoryIndex& index = indexes[directory];
  index = DirectoryIndex{info.st_dev, info.st_ino, info.st_mtim, {}, news, false};
  for (const std::string& name : DirectoryNames(directory)) index.names.emplace(DosKey(name), name);
  return &index;
}

// The name on disk that DOS would take part for, in the directory of
// index; null when there is none.
const std::string* FindDosName(const DirectoryIndex& index, std::string_view part) {
  std::string key = DosKey(part);
  auto first = index.names.lower_bound({key, std::string()});
  if (first == index.names.end() || first->first != key) return nullptr;
  return &first->second;
}

// The same in directory; null also when the directory cannot be looked at.
const std::string* FindDosName(const std::string& directory, std::string_view part) {
  const DirectoryIndex* index = IndexOf(directory);
  return index ? FindDosName(*index, part) : nullptr;
}

// The board's change is applied under one spelling of its directory only:
// the indexes of that directory under other spellings (the same device and
// inode as of their looks) are read again before they are used. Where the
// directory has no index under the change's spelling, any other index may
// be of it: each is looked at again (its stamp shows the change).
void LookAgainAtOtherSpellings(const std::map<std::string, DirectoryIndex>::iterator& except) {
  std::map<std::string, DirectoryIndex>& indexes = Indexes();
  const uint64_t notNow = OutsideNewsCount() - 1;  // never the current count
  for (auto it = indexes.begin(); it != indexes.end(); ++it) {
    if (it == except) continue;
    if (except == indexes.end()) {
      it->second.lookedAt = notNow;
    } else if (it->second.device == except->second.device && it->second.inode == except->second.inode) {
      it->second.lookedAt = notNow;
      it->second.changedHere = true;
    }
  }
}

// Applies one of the board's own changes to the index of the directory it
// was made in, when there is one and it was up to date.
template <typename Change>
void NoteChange(const std::string& resolvedPath, Change&& change) {
  size_t slash = resolvedPath.rfind('/');
  std::string directory = slash == std::string::npos ? "" : resolvedPath.substr(0, slash + 1);
  std::string name = resolvedPath.substr(slash == std::string::npos ? 0 : slash + 1);
  std::map<std::string, DirectoryIndex>& indexes = Indexes();
  auto known = indexes.find(directory);
  if (name.empty()) return;
  LookAgainAtOtherSpellings(known);
  if (known == indexes.end()) return;
  DirectoryIndex& index = known->second;
  if (index.lookedAt == OutsideNewsCount()) {
    change(index.names, std::make_pair(DosKey(name), name));
    index.changedHere = true;
    return;
  }
  struct stat info;
  if (!StatDirectory(directory, info) || index.device != info.st_dev ||
      index.inode != info.st_ino) {
    indexes.erase(known);
    return;
  }
  index.modified = info.st_mtim;
  change(index.names, std::make_pair(DosKey(name), name));
}

// One part of a pattern (base or extension) against one part of a name.
// "*" matches any run; "?" one character, or nothing once the name's part
// has ended, as DOS matched "???" against a two-letter name. A table of
// (pattern position, name position) keeps every pattern to linear work per
// name character, however many stars it has; it is filled one pattern
// position at a time, so two rows of it are all it needs.
bool MatchesPart(std::string_view pattern, std::string_view name) {
  const size_t columns = name.size() + 1;
  constexpr size_t kRowsOnStack = 256;  // longer than any name on this system
  char onStack[2][kRowsOnStack];
  std::vector<char> onHeap;
  char* next = onStack[0];  // next[j]: the pattern after position i matches name from j
  char* here = onStack[1];  // here[j]: the pattern from position i matches name from j
  if (columns > kRowsOnStack) {
    onHeap.resize(2 * columns);
    next = onHeap.data();
    here = next + columns;
  }
  std::fill(next, next + columns, 0);
  next[name.size()] = 1;
  for (size_t i = pattern.size(); i-- > 0;) {
    const char p = pattern[i];
    for (size_t j = columns; j-- > 0;) {
      bool atEnd = j == name.size();
      bool match;
      if (p == '*')
        match = next[j] || (!atEnd && here[j + 1]);
      else if (p == '?')
        match = atEnd ? next[j] : next[j + 1];
      else
        match = !atEnd && Lower(p) == Lower(name[j]) && next[j + 1];
      here[j] = match;
    }
    std::swap(here, next);
  }
  return next[0] != 0;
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

// A pattern made ready once for many names: runs of "*" made one.
class Wildcard {
 public:
  explicit Wildcard(std::string_view pattern) {
    for (char c : pattern)
      if (!(c == '*' && !collapsed_.empty() && collapsed_.back() == '*')) collapsed_ += c;
    any_ = collapsed_ == "*";
    SplitExtension(collapsed_, base_, extension_);
  }
  Wildcard(const Wildcard&) = delete;
  Wildcard& operator=(const Wildcard&) = delete;

  // A pattern without "." has an empty extension: it matches only names
  // without one, as does "NAME." with its trailing dot.
  bool Matches(std::string_view name) const {
    if (any_) return true;
    std::string_view nameBase, nameExtension;
    SplitExtension(name, nameBase, nameExtension);
    return MatchesPart(base_, nameBase) && MatchesPart(extension_, nameExtension);
  }

 private:
  std::string collapsed_;
  std::string_view base_, extension_;  // parts of collapsed_
  bool any_ = false;
};

}  // namespace

std::vector<std::string> DirectoryNames(const std::string& directory) {
  std::vector<std::string> names;
  ReadDirectoryEntries(directory, [&names](const char* name, unsigned char) { names.emplace_back(name); });
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> MatchingNames(const std::string& directory, std::string_view pattern) {
  const Wildcard wildcard(pattern);
  std::vector<std::string> names;
  ReadDirectoryEntries(directory, [&](const char* name, unsigned char) {
    if (wildcard.Matches(name)) names.emplace_back(name);
  });
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> MatchingNamesIndexed(const std::string& directory, std::string_view pattern) {
  struct stat info;
  if (!StatDirectory(directory, info)) return MatchingNames(directory, pattern);
  std::map<std::string, DirectoryIndex>& indexes = Indexes();
  auto known = indexes.find(directory);
  if (known == indexes.end() && indexes.size() >= kMaxIndexes) indexes.clear();
  DirectoryIndex& index = indexes[directory];
  // The stamp is taken before the names: a change between the two shows as
  // a changed stamp at a later look, never as names kept that are gone.
  index = DirectoryIndex{info.st_dev, info.st_ino, info.st_mtim, {}, OutsideNewsCount(), false};
  const Wildcard wildcard(pattern);
  std::vector<std::string> names;
  ReadDirectoryEntries(directory, [&](const char* name, unsigned char) {
    index.names.emplace(DosKey(name), name);
    if (wildcard.Matches(name)) names.emplace_back(name);
  });
  std::sort(names.begin(), names.end());
  return names;
}

void NoteCreated(const std::string& resolvedPath) {
  NoteChange(resolvedPath, [](auto& names, auto&& entry) { names.insert(entry); });
}

void NoteRemoved(const std::string& resolvedPath) {
  NoteChange(resolvedPath, [](auto& names, auto&& entry) { names.erase(entry); });
}

void NoteRenamed(const std::string& source, const std::string& target) {
  size_t sourceSlash = source.rfind('/'), targetSlash = target.rfind('/');
  if (sourceSlash != targetSlash || source.compare(0, sourceSlash + 1, target, 0, targetSlash + 1) != 0) {
    NoteRemoved(source);
    NoteCreated(target);
    return;
  }
  // One directory: one look at it for both changes.
  NoteChange(source, [&](auto& names, auto&& entry) {
    names.erase(entry);
    std::string name = target.substr(targetSlash == std::string::npos ? 0 : targetSlash + 1);
    names.emplace(DosKey(name), name);
  });
}

namespace {
uint64_t forgotten = 0;
}  // namespace

void ForgetDirectoryIndexes() {
  Indexes().clear();
  ++forgotten;
  NoteOutsideNews();  // an outside program ran: any file may have changed
}

uint64_t DirectoryIndexesForgotten() { return forgotten; }

namespace {

// The path by its parts, each existing one matched without regard to case.
std::string ResolveEachPart(const std::string& path) {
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
      if (const std::string* found = FindDosName(resolved, part))
        chosen = *found;
      else
        searching = false;
    }
    resolved += chosen;
  }
  if (trailingSlash && !resolved.empty() && resolved.back() != '/') resolved += '/';
  return resolved;
}

// ResolvePath, and when found is given, what stands at the path it gives.
std::string Resolve(std::string_view dosPath, FoundEntry* found) {
  std::string path(dosPath);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.empty()) return path;
  const bool plain = path.find("//") == std::string::npos;  // no empty parts to drop
  struct stat info;
  // Spelled as it stands on disk.
  if (plain && lstat(path.c_str(), &info) == 0) {
    if (found) *found = FoundEntry{true, info};
    return path;
  }
  std::string resolved;
  // Mostly the directory is spelled as it stands and only the name is
  // missing, or spelled otherwise: then one look at the directory's index.
  size_t slash = path.rfind('/');
  std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  std::string directory = path.substr(0, slash == std::string::npos ? 0 : slash + 1);
  const DirectoryIndex* index = nullptr;
  if (plain && !name.empty() && name != "." && name != "..") index = IndexOf(directory);
  if (index) {
    const std::string* onDisk = FindDosName(*index, name);
    if (!onDisk) return path;  // not there: the name the door gives
    resolved = directory + *onDisk;
  } else {
    resolved = ResolveEachPart(path);
  }
  if (found) found->exists = lstat(resolved.c_str(), &found->info) == 0;
  return resolved;
}

}  // namespace

std::string ResolvePath(std::string_view dosPath) { return Resolve(dosPath, nullptr); }

std::string ResolvePathToWrite(std::string_view dosPath, FoundEntry& found) {
  found = FoundEntry{};
  std::string path(dosPath);
  std::replace(path.begin(), path.end(), '\\', '/');
  size_t slash = path.rfind('/');
  std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  std::string directory = path.substr(0, slash == std::string::npos ? 0 : slash + 1);
  const bool plain = !path.empty() && path.find("//") == std::string::npos;
  if (!plain || name.empty() || name == "." || name == ".." || !Indexes().contains(directory))
    return Resolve(dosPath, &found);
  const DirectoryIndex* index = IndexOf(directory);
  if (!index) return Resolve(dosPath, &found);
  const std::string* onDisk = FindDosName(*index, name);
  if (!onDisk) return path;  // not there: the name the door gives
  std::string resolved = directory + *onDisk;
  found.exists = lstat(resolved.c_str(), &found.info) == 0;
  return resolved;
}

std::string ResolvePath(std::string_view dosPath, FoundEntry& found) {
  found = FoundEntry{};
  return Resolve(dosPath, &found);
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  return Wildcard(pattern).Matches(name);
}

}  // namespace board
