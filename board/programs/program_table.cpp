/*
 * Turns a DOS archiver command into the argument vector of a program on this system. One constant
 * table drives it: a lookup reduces the DOS program's path to its bare upper-case name and matches
 * that, with the verb, against the rows. The row found is then passed back in to have its marks
 * filled with the real archive, files and directory. Nothing is run here, and the table never
 * changes.
 */
#include "board/programs/program_table.h"

#include <algorithm>
#include <string_view>

#include "board/dos/dos_names.h"

namespace board {

namespace {

// zip -j and arj -e store no paths; jlha (the LHA creator of this system)
// stores what it is given, so it runs in each file's directory. unzip -j,
// arj e and lhasa's "i" drop the paths when extracting; every extractor runs
// in the directory it extracts into.
const ArchiverEntry kArchivers[] = {
    {"PKZIP", "", ArchiveFormat::kZip, ArchiveAction::kAdd,
     {"zip", "-j", "-q", "@ARCHIVE", "@FILES"}, false, false},
    {"PKUNZIP", "", ArchiveFormat::kZip, ArchiveAction::kExtract,
     {"unzip", "-o", "-j", "-qq", "@ARCHIVE", "-d", "@DIR"}, false, false},
    {"ARJ", "A", ArchiveFormat::kArj, ArchiveAction::kAdd,
     {"arj", "a", "-e", "-y", "@ARCHIVE", "@FILES"}, false, false},
    {"ARJ", "E", ArchiveFormat::kArj, ArchiveAction::kExtract,
     {"arj", "e", "-y", "@ARCHIVE", "@DIR/"}, false, false},
    {"LHA", "A", ArchiveFormat::kLzh, ArchiveAction::kAdd,
     {"jlha", "a", "@ARCHIVE", "@FILES"}, true, true},
    {"LHA", "E", ArchiveFormat::kLzh, ArchiveAction::kExtract,
     {"lhasa", "eifq", "@ARCHIVE"}, false, false},
};

// "C:\UTIL\PKZIP.EXE" -> "PKZIP".
std::string ProgramStem(const std::string& dosProgram) {
  std::string name = UpperCase(dosProgram);
  size_t cut = name.find_last_of("\\/:");
  if (cut != std::string::npos) name.erase(0, cut + 1);
  // The name must be longer than the suffix, so a bare ".EXE" stays as it is rather than becoming
  // empty.
  for (std::string_view suffix : {".EXE", ".COM"}) {
    if (name.size() > suffix.size() && name.ends_with(suffix)) name.resize(name.size() - suffix.size());
  }
  return name;
}

}  // namespace

// Both parts must match exactly once upper-cased: "arj.exe" with "a" finds the adding row, while
// PKZIP with any verb but "" finds none. The pointer is into the static table, so callers must not
// free it.
const ArchiverEntry* FindArchiver(const std::string& dosProgram, const std::string& dosVerb) {
  std::string stem = ProgramStem(dosProgram);
  std::string verb = UpperCase(dosVerb);
  for (const ArchiverEntry& entry : kArchivers) {
    if (stem == entry.dosProgram && verb == entry.dosVerb) return &entry;
  }
  return nullptr;
}

bool IsArchiverProgram(const std::string& dosProgram) {
  std::string stem = ProgramStem(dosProgram);
  return std::any_of(std::begin(kArchivers), std::end(kArchivers),
                     [&](const ArchiverEntry& entry) { return stem == entry.dosProgram; });
}

// For kZip this gives "zip", then "unzip".
std::vector<std::string> ArchiverPrograms(ArchiveFormat format) {
  std::vector<std::string> programs;
  for (const ArchiverEntry& entry : kArchivers)
    if (entry.format == format) programs.emplace_back(entry.arguments.front());
  return programs;
}

std::vector<std::string> ArchiverArguments(const ArchiverEntry& entry, const std::string& archive,
                                           const std::vector<std::string>& files,
                                           const std::string& directory) {
  std::vector<std::string> argv;
  for (std::string_view piece : entry.arguments) {
    // Only a piece that is exactly "@FILES" expands, to one word per file, so a name with spaces
    // stays a single argument; an empty list adds nothing.
    if (piece == "@FILES") {
      argv.insert(argv.end(), files.begin(), files.end());
      continue;
    }
    std::string word(piece);
    for (auto [mark, value] : {std::pair<std::string_view, const std::string&>{"@ARCHIVE", archive},
                               {"@DIR", directory}}) {
      // A mark may be part of a word: with directory "/tmp/in", "@DIR/" becomes "/tmp/in/".
      size_t at = word.find(mark);
      if (at != std::string::npos) word.replace(at, mark.size(), value);
    }
    argv.push_back(word);
  }
  return argv;
}

}  // namespace board
