#include "board/programs/command_line.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "board/dos/directory_entries.h"
#include "board/dos/dos_names.h"
#include "board/dos/file_kinds.h"

namespace board {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Takes one option code off the front of text; false when it starts with none.
bool TakeOptionCode(std::string_view& text, OptionCodes& options) {
  if (text.size() < 2 || text[0] != '*') return false;
  switch (text[1]) {
    case 'C': case 'c': options.commandShell = true; break;
    case 'Q': case 'q': options.quiet = true; break;
    case 'N': case 'n': options.noPause = true; break;
    case 'X': case 'x': options.swapOut = true; break;
    default: return false;
  }
  text.remove_prefix(2);
  return true;
}

// The names of a directory's regular files (not links, nor anything else)
// that match the wildcard, as read. The kind comes with each entry of the
// listing on the disks the board runs on; only an entry of unknown kind is
// looked at by itself, as a lookup of each name would cost one system call
// per file (a packet of many areas has thousands of index files).
std::vector<std::string> MatchingRegularFiles(const std::string& directory, std::string_view wildcard) {
  std::vector<std::string> names;
  ReadDirectoryEntries(directory, [&](const char* name, unsigned char kind) {
    if (!MatchesWildcard(wildcard, name)) return;
    const bool regular = kind == DT_UNKNOWN ? IsRegularFile(directory + name) : kind == DT_REG;
    if (regular) names.emplace_back(name);
  });
  return names;
}

}  // namespace

CommandLine ParseDataText(std::string_view text) {
  CommandLine line;
  while (TakeOptionCode(text, line.options)) {
  }
  std::string word;
  bool inWord = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (IsBlank(c)) {
      if (inWord) line.words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    word += c;
    if (c == '*' && i + 1 < text.size() && text[i + 1] == '*') ++i;  // "**" is "*"
  }
  if (inWord) line.words.push_back(word);
  if (line.options.commandShell && !line.words.empty()) {
    const std::string& first = line.words.front();
    if (first.size() == 2 && first[0] == '/' && (first[1] == 'c' || first[1] == 'C'))
      line.words.erase(line.words.begin());
  }
  return line;
}

bool HasWildcard(std::string_view word) {
  return word.find_first_of("*?") != std::string_view::npos;
}

std::string DirectoryPart(std::string_view dosPath) {
  size_t cut = dosPath.find_last_of("\\/");
  return cut == std::string_view::npos ? std::string() : std::string(dosPath.substr(0, cut + 1));
}

std::string NamePart(std::string_view dosPath) {
  size_t cut = dosPath.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? dosPath : dosPath.substr(cut + 1));
}

std::string AbsolutePath(std::string_view dosPath) {
  std::filesystem::path resolved(dosPath.empty() ? std::string(".") : ResolvePath(dosPath));
  if (resolved.empty()) resolved = std::filesystem::path(".");
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(resolved, error);
  if (error) return (std::filesystem::path(".") / resolved).string();
  return absolute.lexically_normal().string();
}

std::vector<std::string> ExpandFileArgument(std::string_view dosPath) {
  std::vector<std::string> files;
  std::string name = NamePart(dosPath);
  if (name.empty()) return files;
  if (!HasWildcard(name)) {
    std::string path = AbsolutePath(dosPath);
    if (IsRegularFile(path)) files.push_back(path);
    return files;
  }
  std::string directory = DirectoryPart(dosPath);
  std::string base = AbsolutePath(directory.empty() ? std::string_view(".") : std::string_view(directory));
  if (!base.empty() && base.back() != '/') base += '/';
  std::vector<std::string> names = MatchingRegularFiles(base, name);
  std::sort(names.begin(), names.end());
  for (const std::string& entry : names) files.push_back(base + entry);
  return files;
}

}  // namespace board
