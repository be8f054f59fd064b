#include "board/setup/setup_checks.h"

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

#include "board/config/door_settings.h"
#include "board/config/ini_file.h"
#include "board/dos/dos_names.h"
#include "board/dos/file_kinds.h"
#include "board/dos/whole_file.h"
#include "board/msgbase/posted_record.h"
#include "board/programs/program_table.h"
#include "board/programs/protocol_file.h"
#include "board/setup/installed_files.h"
#include "board/setup/service_user.h"
#include "board/users/offered_areas.h"
#include "board/users/password_file.h"
#include "board/users/user_file.h"
#include "host/records.h"

namespace board {

namespace {

namespace fs = std::filesystem;

// What one pass of the checks has found so far.
struct Checks {
  const BoardConfig& config;
  std::vector<SetupFault> faults;

  void Fault(std::string where, std::string what) {
    faults.push_back(SetupFault{std::move(where), std::move(what)});
  }
  const std::string& Cfg() const { return config.configFile; }
};

// "missing" for a file that is not there, else why it cannot be read.
std::string MissingOrWhy(int errorNumber) {
  return errorNumber == ENOENT ? "missing" : std::string("cannot be read: ") + std::strerror(errorNumber);
}

// Whose a path is, for a hint on a right the board's user lacks.
std::string OwnerOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? UserName(info.st_uid) : "nobody known";
}

// The highest node whose directory is checked: the last node --node takes (a
// drop file may name a higher one; its call finds that directory itself).
constexpr int kLastNode = 255;

constexpr const char* kNotReadable = "cannot be read by the user the board runs as";

// The Debian package that holds a program the board runs, for the hint.
std::string PackageOf(const std::string& program) {
  static const std::pair<const char*, const char*> packages[] = {
      {"zip", "zip"}, {"unzip", "unzip"}, {"arj", "arj"},     {"jlha", "jlha-utils"},
      {"lhasa", "lhasa"}, {"sz", "lrzsz"}, {"rz", "lrzsz"}};
  for (const auto& [name, package] : packages)
    if (program == name) return std::string(" (Debian: apt install ") + package + ")";
  return "";
}

// True when program (a name looked up on PATH, or a path) can be run.
bool FoundOnPath(const std::string& program) {
  auto runnable = [](const std::string& path) {
    return IsFileOrLinkToOne(path) && ::access(path.c_str(), X_OK) == 0;
  };
  if (program.find('/') != std::string::npos) return runnable(program);
  const char* path = std::getenv("PATH");
  std::stringstream directories(path && *path ? path : "/usr/bin:/bin");
  for (std::string directory; std::getline(directories, directory, ':');)
    if (runnable((directory.empty() ? "." : directory) + "/" + program)) return true;
  return false;
}

// A directory the board writes into: there, a directory, and writable.
void WritableDirectory(Checks& checks, const std::string& where, const std::string& what,
                       const std::string& directory) {
  if (!fs::exists(directory))
    checks.Fault(where, what + " " + directory + " is missing; make it (mkdir -p " + directory + ")");
  else if (!IsDirectory(directory))
    checks.Fault(where, what + " " + directory + " is no directory; make it one");
  else if (::access(directory.c_str(), W_OK | X_OK) != 0)
    checks.Fault(where, what + " " + directory + " is not writable; let the board's user write it (it is " +
                            OwnerOf(directory) + "'s)");
}

// A file the board rewrites, where it is there: the board's user must read
// and write it (one made by the sysop as another user often is not).
void WritableFile(Checks& checks, const std::string& path) {
  if (!IsFileOrLinkToOne(path)) return;
  if (::access(path.c_str(), R_OK | W_OK) != 0)
    checks.Fault(path, "the user the board runs as cannot write it; let him write it (it is " +
                           OwnerOf(path) + "'s)");
}

// The files of a directory whose names match a pattern (case-blind, as
// the door's DOS names are), each one the board rewrites.
void WritableFiles(Checks& checks, const std::string& directory, const char* pattern) {
  std::error_code failure;
  for (fs::directory_iterator it(directory, failure), end; !failure && it != end; it.increment(failure)) {
    const std::string name = it->path().filename().string();
    if (::fnmatch(pattern, name.c_str(), FNM_CASEFOLD) == 0) WritableFile(checks, it->path().string());
  }
}

// The directory a file of the board lies in.
std::string DirectoryOf(const std::string& path) {
  std::string directory = fs::path(path).parent_path().string();
  return directory.empty() || directory.back() == '/' ? directory : directory + "/";
}

void CheckDirectories(Checks& checks) {
  const BoardConfig& config = checks.config;
  const std::string& cfg = checks.Cfg();
  WritableDirectory(checks, cfg + " system", "the system directory", config.systemDirectory);
  WritableDirectory(checks, cfg + " module", "the module directory", config.moduleDirectory);
  WritableDirectory(checks, cfg + " display", "the display directory", config.displayDirectory);
  WritableDirectory(checks, cfg + " users", "the user file's directory", DirectoryOf(config.userFile));
  WritableDirectory(checks, cfg + " log", "the log's directory", DirectoryOf(config.logFile));
  if (DirectoryOf(config.passwordFile) != DirectoryOf(config.userFile))
    WritableDirectory(checks, cfg + " passwords", "the password file's directory",
                      DirectoryOf(config.passwordFile));
  if (!config.seqDirectory.empty())
    WritableDirectory(checks, cfg + " seqdir", "the MSGID sequencer directory", config.seqDirectory);
  // A call makes its node's directory; what lies above it must let it.
  fs::path node = fs::path(NodeDirectory(config, 1)).parent_path();
  while (!node.empty() && !fs::exists(node) && node != node.root_path()) node = node.parent_path();
  WritableDirectory(checks, cfg + " nodes", "the directory above the nodes' directories",
                    node.string() + (node.string().ends_with('/') ? "" : "/"));
  // Each node's directory that is there: a call makes its packets in it.
  std::set<std::string> nodes;
  for (int number = 1; number <= kLastNode; ++number) {
    const std::string directory = NodeDirectory(config, number);
    if (IsDirectory(directory) && nodes.insert(directory).second)
      WritableDirectory(checks, cfg + " nodes", "node " + std::to_string(number) + "'s directory", directory);
  }
  std::set<std::string> seen;
  for (const AreaConfig& area : config.areas) {
    std::string directory = DirectoryOf(area.basePath);
    if (seen.insert(directory).second)
      WritableDirectory(checks, cfg + " [area " + std::to_string(area.number) + "] base",
                        "the directory of its message base", directory);
  }
}

// The files a call writes, where they are there already.
void CheckWrittenFiles(Checks& checks) {
  const BoardConfig& config = checks.config;
  WritableFile(checks, config.userFile);
  WritableFile(checks, OfferedAreasPath(config));
  WritableFile(checks, config.logFile);
  for (const char* shared : {kPostedRecordFile, "msgserial.dat"})
    WritableFile(checks, config.boardDirectory + shared);
  for (const AreaConfig& area : config.areas)
    for (const char* part : {".jhr", ".jdt", ".jdx", ".jlr"})
      WritableFile(checks, area.basePath + part);
  // What the door keeps in its module directory: its activity log and
  // that log's lock, packet numbers and their lock, the packets' maps.
  for (const char* pattern : {"VELQUIN.DAT", "LOG.$$$", "SERIAL.$$$", "SER*.NUM", "PKT*.MAP", "PKT*.$$$"})
    WritableFiles(checks, config.moduleDirectory, pattern);
  // The nodes' locks and the reply processor's busy flag.
  for (const char* pattern : {"NODE*.LCK", "VELQUIN.BSY"}) WritableFiles(checks, config.systemDirectory, pattern);
}

// run/ beside board.cfg, where contrib/velquin-call keeps its node locks
// and drop files (VELQUIN_RUN may put them elsewhere): it, and everything
// in it, must be the board's user's to write, or he must be able to make it.
void CheckCallRunDirectory(Checks& checks) {
  const std::string where = checks.Cfg() + " run/";
  const std::string run = checks.config.boardDirectory + "run/";
  if (!fs::exists(run)) {
    if (::access(checks.config.boardDirectory.c_str(), W_OK | X_OK) != 0 &&
        DirectoryOf(checks.config.logFile) != checks.config.boardDirectory)
      checks.Fault(where, "velquin-call makes " + run + " for its drop files and node locks, but " +
                              checks.config.boardDirectory + " is not writable; make it (mkdir " + run +
                              ") for the board's user");
    return;
  }
  WritableDirectory(checks, where, "velquin-call's directory", run);
  std::error_code failure;
  for (fs::recursive_directory_iterator it(run, failure), end; !failure && it != end; it.increment(failure)) {
    if (it.depth() >= 1) it.disable_recursion_pending();  // run/nodeN/ holds files only
    const std::string path = it->path().string();
    if (it->is_directory(failure))
      WritableDirectory(checks, where, "velquin-call's node directory", path + "/");
    else
      WritableFile(checks, path);
  }
}

void CheckModule(Checks& checks, const DoorModule& module) {
  if (module.path.empty()) {
    checks.Fault(checks.Cfg() + " module_file",
                 "the board runs the installed door, but " + module.notFound +
                     "; install the package again, or name a copy of the board's own (module_file =)");
    return;
  }
  if (ModuleReadable(module)) return;
  if (IsUnreadableFile(module.path)) {
    checks.Fault(module.path, std::string("the door's module ") + kNotReadable +
                                  "; let it read the file (it is " + OwnerOf(module.path) + "'s)");
    return;
  }
  switch (module.source) {
    case ModuleSource::kOwn:
      checks.Fault(module.path, "the door's module named by module_file is missing; copy it there" +
                                    (module.installed.empty() ? std::string() : " from " + module.installed) +
                                    ", or take module_file out of board.cfg to run the installed door");
      break;
    case ModuleSource::kLeftOver:
      checks.Fault(module.path,
                   "is no file the board can load as the door; remove it to run the installed door");
      break;
    case ModuleSource::kInstalled:
      checks.Fault(module.path,
                   "the installed door is no file the board can read; install the package again");
      break;
  }
}

void CheckUserFile(Checks& checks) {
  long count = 0;
  std::string error;
  if (!UserFile(checks.config.userFile).CountRecords(count, error))
    checks.Fault(checks.config.userFile, error + "; mend or move the file, callers cannot be found");
}

// The password file, where there is one: only the board's user may read
// it, and he must be able to, or nobody logs in.
void CheckPasswordFile(Checks& checks) {
  const std::string& path = checks.config.passwordFile;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return;  // nobody has a password yet
  if (!S_ISREG(info.st_mode)) return checks.Fault(path, "is no regular file; callers cannot log in");
  if (IsUnreadableFile(path))
    return checks.Fault(path, std::string("the password file ") + kNotReadable +
                                  ", so nobody can log in; let him read it (it is " + OwnerOf(path) + "'s)");
  if (info.st_mode & 077)
    checks.Fault(path, "other users may read the callers' password hashes; chmod 600 " + path);
  StoredPassword stored;
  bool found = false;
  if (jam::Status status = PasswordFile(path).Find("", stored, found); !status.ok())
    checks.Fault(path, status.message() + "; callers cannot log in");
}

// The areas' tags: every area a packet can hold needs one of its own that
// a QWK reader can show, and its bit in the callers' selection.
void CheckAreas(Checks& checks) {
  const BoardConfig& config = checks.config;
  std::set<std::string> tags;
  for (const AreaConfig& area : config.areas) {
    std::string where = checks.Cfg() + " [area " + std::to_string(area.number) + "]";
    if (area.number > kCombinedBoardsAreas && !area.netmail)
      checks.Fault(where, "lies beyond area " + std::to_string(kCombinedBoardsAreas) +
                              ", the last a caller's selection holds: callers can never take it in a "
                              "packet; give it a lower number");
    if (area.network && !area.netmail && config.networkAddress.empty())
      checks.Fault(where, "is a network area, but board.cfg gives no 'address': its messages would "
                          "go out with a MSGID that names no board; set 'address =' to the board's "
                          "network address");
    if (area.qwkTag.empty()) {
      if (!area.netmail)
        checks.Fault(where, "has no tag; the door stops every packet that reaches it: give it 'tag ='");
      continue;
    }
    bool printable = true;
    for (char c : area.qwkTag) printable &= c >= 0x20 && c < 0x7F;
    if (!printable)
      checks.Fault(where, "its tag holds characters a QWK reader may not show; use letters, digits "
                          "and plain signs");
    if (!tags.insert(UpperCase(area.qwkTag)).second)
      checks.Fault(where, "its tag " + area.qwkTag + " is another area's too; give each area a tag of its own");
  }
  if (config.sysopArea != 0 && !FindArea(config, std::to_string(config.sysopArea)))
    checks.Fault(checks.Cfg() + " sysop_area", "area " + std::to_string(config.sysopArea) +
                                                    " does not exist; messages to the sysop could not be posted");
}

// One key of VELQUIN.INI against the door's table.
void CheckDoorSetting(Checks& checks, const std::string& where, const DoorSetting& setting,
                      const std::string& key, const std::string& value) {
  const size_t longest = static_cast<size_t>(setting.bufferSize - 1);
  if (value.size() > longest) {
    checks.Fault(where, key + " is longer than " + std::to_string(longest) +
                            " characters, and the door cuts it there; make it shorter");
    return;
  }
  switch (setting.kind) {
    case DoorSettingKind::kWord: {
      // An empty value means what a missing key means.
      std::string word = " " + UpperCase(value) + " ";
      if (!value.empty() && (" " + std::string(setting.words) + " ").find(word) == std::string::npos)
        checks.Fault(where, key + "=" + value + " is none of " + setting.words +
                                "; the door takes it as the default");
      break;
    }
    case DoorSettingKind::kNumber: {
      char* end = nullptr;
      long number = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || number < 0 || number > 65534)
        checks.Fault(where, key + "=" + value + " is no number from 0 to 65534");
      break;
    }
    case DoorSettingKind::kPacketId: {
      std::string_view stem = std::string_view(value).substr(0, 4);
      bool plain = !stem.empty();
      for (char c : stem) plain &= (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      if (!plain)
        checks.Fault(where, key + "=" + value + ": its first four characters name the packet file; "
                                "use letters and digits there");
      break;
    }
    case DoorSettingKind::kDirectory:
      if (value.empty() && !setting.required) break;
      if (value.back() != '/' && value.back() != '\\')
        checks.Fault(where, key + "=" + value + " must end with /, the door puts file names right after it");
      else if (!IsDirectory(ResolvePath(value)))
        checks.Fault(where, key + "=" + value + ": no such directory; make it");
      else if (setting.required && ::access(ResolvePath(value).c_str(), W_OK | X_OK) != 0)
        checks.Fault(where, key + "=" + value + ": the board cannot write there");
      break;
    case DoorSettingKind::kFile:
      if (!IsReadableFile(ResolvePath(value)))
        checks.Fault(where, key + "=" + value + ": no such file; callers who pick it get \"File not found\"");
      break;
    case DoorSettingKind::kText:
      break;
  }
}

// VELQUIN.INI: there, every key known and given once, every value one the
// door can use; returns the archiver it names.
std::string CheckDoorSettings(Checks& checks) {
  const std::string path = DoorSettingsPath(checks.config);
  std::vector<IniLine> lines;
  if (IsUnreadableFile(path)) {
    checks.Fault(path, std::string(kNotReadable) + ", and the door refuses every call without it; let it "
                       "read the file (it is " + OwnerOf(path) + "'s)");
    return "ZIP";
  }
  if (int reason = 0; !ReadIniLines(path, lines, reason)) {
    checks.Fault(path, MissingOrWhy(reason) +
                           ": the door refuses every call without it; write one (velquin-board "
                           "init makes it, " + GuidePath("velquin-ini.md") + " tells every key)");
    return "ZIP";
  }
  std::set<std::string> given;
  std::string archiver = "ZIP";
  for (const IniLine& line : lines) {
    std::string where = path + ":" + std::to_string(line.number);
    const DoorSetting* setting = FindDoorSetting(line.key);
    if (!line.hasEquals) {
      checks.Fault(where, "\"" + line.key + "\" is no key=value line; the door never reads it");
      continue;
    }
    if (!setting) {
      checks.Fault(where, "unknown key '" + line.key + "'; " + GuidePath("velquin-ini.md") +
                                  " tells the keys the door reads");
      continue;
    }
    if (!given.insert(UpperCase(line.key)).second) {
      checks.Fault(where, line.key + " is given again; the door reads only the first one");
      continue;
    }
    CheckDoorSetting(checks, where, *setting, line.key, line.value);
    if (UpperCase(line.key) == "ARCHIVER") archiver = UpperCase(line.value);
  }
  for (const DoorSetting& setting : DoorSettings())
    if (setting.required && !given.count(UpperCase(setting.key)))
      checks.Fault(path, std::string(setting.key) + " is missing; " + setting.comment);
  return archiver;
}

// The configured archiver: the programs that pack packets and unpack
// replies packed the same way.
void CheckArchiver(Checks& checks, const std::string& archiver) {
  static const std::pair<const char*, ArchiveFormat> formats[] = {
      {"ZIP", ArchiveFormat::kZip}, {"ARJ", ArchiveFormat::kArj}, {"LZH", ArchiveFormat::kLzh}};
  const auto* chosen = &formats[0];
  for (const auto& format : formats)
    if (archiver == format.first) chosen = &format;
  const std::vector<std::string> table = ArchiverPrograms(chosen->second);
  for (const std::string& program : std::set<std::string>(table.begin(), table.end()))
    if (!FoundOnPath(program))
      checks.Fault(DoorSettingsPath(checks.config) + " Archiver",
                   std::string(chosen->first) + " needs the program '" + program + "' on PATH; install it" +
                       PackageOf(program));
}

// PROTOCOL.PRO: readable whole records, at least one protocol offered, and
// the program of each offered one (and the board's own receiver) on PATH.
void CheckProtocols(Checks& checks) {
  const std::string path = ResolvePath(checks.config.systemDirectory + "PROTOCOL.PRO");
  const std::string text = checks.config.systemDirectory + "protocols.txt";
  const std::string remedy = "; write it with velquin-board protocols " +
                             (fs::exists(text) ? text : std::string("TEXT")) + " " + path +
                             " (" + GuidePath("protocols.md") + ")";
  if (IsUnreadableFile(path)) {
    checks.Fault(path, std::string(kNotReadable) + ": callers are offered no way to download; let it read "
                       "the file (it is " + OwnerOf(path) + "'s)");
    return;
  }
  std::string table, error;
  int reason = 0;
  if (!ReadWholeFile(path, table, error, reason)) {
    checks.Fault(path, MissingOrWhy(reason) +
                           ": callers are offered no way to download" + remedy);
    return;
  }
  if (table.size() % kProtocolRecordSize != 0) {
    checks.Fault(path, "damaged: not a whole number of " + std::to_string(kProtocolRecordSize) +
                           "-byte records" + remedy);
    return;
  }
  int offered = 0;
  for (size_t at = 0; at < table.size(); at += kProtocolRecordSize) {
    uint8_t flags = static_cast<uint8_t>(table[at + protocol_record::kFlags]);
    if (!(flags & kProtocolOffered) || (flags & (kProtocolDisabled | kProtocolHidden))) continue;
    ++offered;
    std::string name(table.c_str() + at + protocol_record::kName);
    std::string command(table.c_str() + at + protocol_record::kDownloadCommand);
    std::string program = command.substr(0, command.find(' '));
    if (!FoundOnPath(program))
      checks.Fault(path + " " + name, "its program '" + program + "' is not on PATH; install it" +
                                          PackageOf(program));
  }
  if (offered == 0) checks.Fault(path, "offers no protocol: callers can only go back" + remedy);
  if (!FoundOnPath("rz"))
    checks.Fault(path, "uploads need the program 'rz' on PATH; install it" + PackageOf("rz"));
}

}  // namespace

std::string FaultLine(const SetupFault& fault) { return fault.where + ": " + fault.what; }

std::vector<SetupFault> CheckSetup(const BoardConfig& config) {
  return CheckSetup(config, ChooseDoorModule(config));
}

std::vector<SetupFault> CheckSetup(const BoardConfig& config, const DoorModule& module) {
  Checks checks{config, {}};
  CheckDirectories(checks);
  CheckWrittenFiles(checks);
  CheckCallRunDirectory(checks);
  CheckModule(checks, module);
  CheckUserFile(checks);
  CheckPasswordFile(checks);
  CheckAreas(checks);
  CheckArchiver(checks, CheckDoorSettings(checks));
  CheckProtocols(checks);
  return checks.faults;
}

bool DoorSettingsReadable(const BoardConfig& config) {
  return IsReadableFile(DoorSettingsPath(config));
}

}  // namespace board
