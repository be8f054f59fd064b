/*
 * Looks for the sequencer directories that the environment and one fidoconfig tree name, and turns
 * those that differ from the board's own into warning lines. OtherProgramsSequencers gathers the
 * entries into one vector, which the recursive reader of the configuration appends to as it meets
 * them. SequencerWarnings then compares each entry with the board's setting in a canonical form.
 * Nothing is kept between calls: the environment and the files are read again each time.
 */
#include "board/setup/fidonet_sequencer.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace board {
namespace {

namespace fs = std::filesystem;

// fidoconfig's files, where $FIDOCONFIG names none.
constexpr const char* kFidoconfigFiles[] = {"/etc/fido/config", "/usr/local/etc/fido/config"};
// Includes followed, at most this deep (a file that includes itself ends).
constexpr int kMostIncludeDepth = 8;

// The carriage return is in the set so that a file with CRLF line ends gives the same words as one
// with LF.
std::string_view Trim(std::string_view text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Only word is lowered, so lowerCase must already be lower case or nothing matches. The cast
// matters because tolower is undefined for negative char values.
bool SameWordAs(std::string_view word, std::string_view lowerCase) {
  if (word.size() != lowerCase.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(word[i])) != lowerCase[i]) return false;
  return true;
}

// A keyword's value: the first word after it, or what a pair of quotes holds.
std::string ValueOf(std::string_view rest) {
  rest = Trim(rest);
  if (!rest.empty() && rest.front() == '"') {
    // For "/a b" x the closing quote is at 5, so 4 characters from position 1 give /a b. Without a
    // closing quote the rest of the line is the value.
    size_t close = rest.find('"', 1);
    return std::string(rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  }
  return std::string(rest.substr(0, rest.find_first_of(" \t")));
}

// The SeqDir lines of a fidoconfig file and of the files it includes.
void ReadFidoconfig(const std::string& path, int depth, std::vector<NamedSequencer>& found) {
  std::ifstream in(path);
  // A file that can't be opened adds nothing and raises no error. The first file has depth 0, so
  // includes are read down to depth 8.
  if (!in || depth > kMostIncludeDepth) return;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::string_view text = Trim(line);
    if (text.empty() || text.front() == '#') continue;
    size_t end = text.find_first_of(" \t");
    std::string_view keyword = text.substr(0, end);
    // A keyword standing alone has no separator, and substr(npos) would throw, so the rest is set
    // empty here.
    std::string_view rest = end == std::string_view::npos ? std::string_view() : text.substr(end);
    // An include's path is joined to the directory of the file that names it; an absolute one
    // replaces that directory. Its entries land in found at the place of the include line.
    if (SameWordAs(keyword, "seqdir") && !ValueOf(rest).empty())
      found.push_back({path + ":" + std::to_string(number), ValueOf(rest)});
    else if (SameWordAs(keyword, "include") && !ValueOf(rest).empty())
      ReadFidoconfig((fs::path(path).parent_path() / ValueOf(rest)).string(), depth + 1, found);
  }
}

// A directory's path, made comparable: absolute, normal, no closing "/".
std::string Comparable(const std::string& directory) {
  std::error_code ignored;
  // weakly_canonical resolves links in the part of the path that exists and normalises the rest,
  // so a directory not made yet can still be compared.
  std::string path = fs::weakly_canonical(fs::absolute(directory, ignored), ignored).string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::vector<NamedSequencer> OtherProgramsSequencers() {
  std::vector<NamedSequencer> found;
  // A variable that is set but empty counts as unset, here and for FIDOCONFIG.
  if (const char* seqDir = std::getenv("SEQDIR"); seqDir && *seqDir) found.push_back({"$SEQDIR", seqDir});
  if (const char* config = std::getenv("FIDOCONFIG"); config && *config) {
    ReadFidoconfig(config, 0, found);
  } else {
    for (const char* path : kFidoconfigFiles) {
      std::error_code ignored;
      if (!fs::exists(path, ignored)) continue;
      ReadFidoconfig(path, 0, found);
      // Only the first file that exists is read, so the second is no addition to it.
      break;
    }
  }
  return found;
}

std::vector<std::string> SequencerWarnings(const BoardConfig& config) {
  bool writesMsgIds = false;
  for (const AreaConfig& area : config.areas) writesMsgIds |= area.network && !area.netmail;
  std::vector<std::string> warnings;
  if (!writesMsgIds) return warnings;
  const std::string ours = config.seqDirectory.empty() ? "" : Comparable(config.seqDirectory);
  for (const NamedSequencer& named : OtherProgramsSequencers()) {
    // An empty ours means the board numbers its messages itself, so no named directory can match
    // and each gives a warning.
    if (!ours.empty() && Comparable(named.directory) == ours) continue;
    const std::string takes = config.seqDirectory.empty()
                                  ? "its own in " + config.boardDirectory + "msgserial.dat"
                                  : "them from " + config.seqDirectory;
    warnings.push_back(named.where + " names SeqDir " + named.directory +
                       ", where other FidoNet programs of this machine take their MSGID serials, "
                       "but the board takes " + takes +
                       ": two messages can get one MSGID; set 'seqdir = " + named.directory +
                       "' in " + config.configFile);
  }
  return warnings;
}

}  // namespace board
