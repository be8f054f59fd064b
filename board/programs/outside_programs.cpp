#include "board/programs/outside_programs.h"

#include <chrono>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "board/config/umask.h"
#include "board/dos/dos_names.h"
#include "board/dos/file_kinds.h"
#include "board/programs/command_line.h"
#include "board/programs/line_settle.h"
#include "board/programs/program_runner.h"
#include "board/programs/program_table.h"
#include "board/programs/safe_unpack.h"

namespace board {

namespace {

namespace fs = std::filesystem;

constexpr int kCannotStart = 127;

ProgramResult Refuse(const ProgramContext& context, const std::string& why) {
  ProgramResult refused{kCannotStart, false};
  AppendToLog(context.logFile, why + FailedStatus(refused));
  return refused;
}

// A run of an archiver or a transfer: its output to the board's log, and
// no longer than the board lets an outside program run.
ProgramRun BoundedRun(const ProgramContext& context) {
  ProgramRun run;
  run.logFile = context.logFile;
  run.mostSeconds = context.config ? context.config->programSeconds : 0;
  return run;
}

std::string JoinWords(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
  return line;
}

// The directory an extraction's last argument names: "C:\UP\*.*" or a
// plain directory.
std::string ExtractTarget(const std::string& word) {
  if (HasWildcard(NamePart(word))) {
    std::string directory = DirectoryPart(word);
    return AbsolutePath(directory.empty() ? std::string(".") : directory);
  }
  return AbsolutePath(word);
}

ProgramResult RunAdd(const ArchiverEntry& entry, const std::string& archive,
                     const std::vector<std::string>& arguments, const ProgramContext& context) {
  std::vector<std::string> files;
  for (const std::string& argument : arguments) {
    std::vector<std::string> found = ExpandFileArgument(argument);
    if (found.empty()) AppendToLog(context.logFile, "no file matches " + argument);
    files.insert(files.end(), found.begin(), found.end());
  }
  if (files.empty()) {
    // Files a packet may do without (screens, bulletins) can fill a whole
    // run: adding none of them to the archive made before is no failure.
    if (!IsRegularFile(archive)) return Refuse(context, "nothing to add to " + archive);
    AppendToLog(context.logFile, "nothing to add to " + archive + "; it stays as it is");
    return ProgramResult{0, true};
  }

  ProgramRun run = BoundedRun(context);
  if (!entry.runInFileDirectory) {
    run.argv = ArchiverArguments(entry, archive, files, "");
    AppendToLog(context.logFile, "run: " + JoinWords(run.argv));
    return RunProgramVector(run);
  }

  // One run per directory, in list order of the directories' first files.
  std::string backup = fs::path(archive).replace_extension(".bak").string();
  bool backupBefore = fs::exists(fs::symlink_status(backup));
  ProgramResult result{0, true};
  std::vector<bool> done(files.size(), false);
  for (size_t i = 0; i < files.size(); ++i) {
    if (done[i]) continue;
    std::string directory = fs::path(files[i]).parent_path().string();
    std::vector<std::string> names;
    for (size_t j = i; j < files.size(); ++j) {
      if (done[j] || fs::path(files[j]).parent_path().string() != directory) continue;
      std::string name = fs::path(files[j]).filename().string();
      names.push_back(name.front() == '-' ? "./" + name : name);
      done[j] = true;
    }
    run.argv = ArchiverArguments(entry, archive, names, "");
    run.workDirectory = directory;
    AppendToLog(context.logFile, "run in " + directory + ": " + JoinWords(run.argv));
    ProgramResult one = RunProgramVector(run);
    if (!one.ran || one.exitCode != 0) result = one;
  }
  if (entry.leavesBackup && !backupBefore) {
    std::error_code error;
    fs::remove(backup, error);
  }
  return result;
}

ProgramResult RunExtract(const ArchiverEntry& entry, const std::string& archive,
                         const std::vector<std::string>& arguments, const ProgramContext& context) {
  if (!IsRegularFile(archive)) return Refuse(context, "no archive " + archive);
  std::string target = arguments.empty() ? AbsolutePath(".") : ExtractTarget(arguments.back());
  if (!IsDirectory(target)) return Refuse(context, "no directory " + target + " to unpack into");
  std::string temp = MakeUnpackDirectory(target);
  if (temp.empty())
    return Refuse(context,
                  "cannot make a directory to unpack into in " + target + ": " + std::strerror(errno));

  ProgramRun run = BoundedRun(context);
  run.argv = ArchiverArguments(entry, archive, {}, temp);
  AppendToLog(context.logFile, "run: " + JoinWords(run.argv));
  return UnpackInto(run, temp, target);
}

// words[0] names an archiver of the table.
ProgramResult RunArchiver(const std::vector<std::string>& words, const ProgramContext& context) {
  size_t next = 1;
  const ArchiverEntry* entry = words.size() > 1 ? FindArchiver(words[0], words[1]) : nullptr;
  if (entry) next = 2;
  else entry = FindArchiver(words[0], "");
  if (!entry) return Refuse(context, "no program on this board for: " + JoinWords(words));

  std::vector<std::string> arguments;
  for (size_t i = next; i < words.size(); ++i) {
    if (words[i].front() == '-') continue;  // the DOS program's own switches
    arguments.push_back(words[i]);
  }
  if (arguments.empty()) return Refuse(context, "no archive in: " + JoinWords(words));
  std::string archive = AbsolutePath(arguments.front());
  arguments.erase(arguments.begin());
  return entry->action == ArchiveAction::kAdd ? RunAdd(*entry, archive, arguments, context)
                                              : RunExtract(*entry, archive, arguments, context);
}

// Gives run the caller's line: the line's own descriptors where it hands
// them over (raw, eight bits clean: a transfer protocol needs every byte,
// and none typed ahead may be thrown away), else a relay through the
// line's protocol (telnet). False when there is no line for a program.
bool OnTheLine(Connection* connection, ProgramRun& run) {
  if (!connection) return false;
  if (connection->InputFd() >= 0 && connection->OutputFd() >= 0) {
    run.streams = ProgramStreams::kConnection;
    run.inputFd = connection->InputFd();
    run.outputFd = connection->OutputFd();
    return true;
  }
  if (connection->RelayFd() < 0) return false;
  run.streams = ProgramStreams::kRelayed;
  run.relayLine = connection;
  return true;
}

// A transfer protocol: the first word is the program, the rest its
// arguments; a path among them is found without regard to case.
ProgramResult RunProtocol(const std::vector<std::string>& words, ProgramContext& context) {
  ProgramRun run = BoundedRun(context);
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    bool isPath = word.find_first_of("\\/") != std::string::npos && word.front() != '-';
    run.argv.push_back(isPath ? ResolvePath(word) : word);
  }
  Connection* connection = context.connection;
  AppendToLog(context.logFile, "run: " + JoinWords(run.argv));
  if (!OnTheLine(connection, run)) return RunProgramVector(run);
  ProgramResult result = RunProgramVector(run);
  SettleLine(*connection, CallerSide::kReceived);  // the door's protocols send
  return result;
}

// The sysop's shell: only on the local console, with a terminal there.
ProgramResult RunSysopShell(ProgramContext& context) {
  if (!context.localConsole || !::isatty(STDIN_FILENO)) {
    AppendToLog(context.logFile, "no shell here: the sysop's shell opens on the local console only");
    return ProgramResult{1, false};
  }
  ProgramRun run;
  run.logFile = context.logFile;  // the sysop's own shell: no bound
  run.streams = ProgramStreams::kConsole;
  const char* shell = std::getenv("SHELL");
  if (shell && *shell) run.argv = {shell};
  else run.argv = {"/bin/sh", "-i"};
  AppendToLog(context.logFile, "the sysop's shell: " + run.argv.front());
  if (context.connection) context.connection->Suspend();
  ProgramResult result = RunProgramVector(run);
  if (context.connection) context.connection->Resume();
  return result;
}

std::set<std::string> RegularFilesIn(const std::string& directory) {
  std::set<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    if (fs::is_regular_file(it->symlink_status(error)) && !error)
      names.insert(it->path().filename().string());
  }
  return names;
}

}  // namespace

ProgramResult RunProgram(const std::string& dataText, ProgramContext& context) {
  CommandLine line = ParseDataText(dataText);
  if (line.words.empty()) return RunSysopShell(context);
  if (IsArchiverProgram(line.words.front())) return RunArchiver(line.words, context);
  if (line.options.commandShell)
    return Refuse(context, "no program on this board for: " + JoinWords(line.words));
  if (context.ownProtocol) return context.ownProtocol(line.words);
  return RunProtocol(line.words, context);
}

int ReceiveUpload(const std::string& directory, ProgramContext& context) {
  if (context.ownUpload) return context.ownUpload(directory);
  Connection* connection = context.connection;
  ProgramRun run = BoundedRun(context);
  if (!OnTheLine(connection, run)) return 0;
  std::string target = AbsolutePath(directory);
  if (!IsDirectory(target)) {
    AppendToLog(context.logFile, "no upload directory " + target);
    return 0;
  }
  std::set<std::string> before = RegularFilesIn(target);

  // Restricted mode: no absolute names, no "..", nothing outside the
  // directory; a file that exists already is kept and the new one renamed.
  run.argv = {"rz", "--restricted", "--rename", "--binary"};
  run.workDirectory = target;
  AppendToLog(context.logFile, "receive into " + target + ": " + JoinWords(run.argv));
  ProgramResult result = RunProgramVector(run);
  SettleLine(*connection, CallerSide::kSent);
  if (!result.ran) return 0;

  int arrived = 0;
  for (const std::string& name : RegularFilesIn(target)) {
    if (before.count(name)) continue;
    ++arrived;
    std::string safe = RenameToSafeName(target, name);
    if (safe != name) AppendToLog(context.logFile, "received file renamed to " + safe);
    // rz gives a file the rights the sender sent, whatever the umask.
    if (!MaskFileMode(target + "/" + safe))
      AppendToLog(context.logFile, "received file keeps the rights it came with: " + safe);
  }
  return arrived;
}

}  // namespace board
