// DOS names and wildcards on a Linux file system.
#include "board/dos/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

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

}  // namespace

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

}  // namespace board
