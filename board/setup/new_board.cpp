/*
 * Builds a board's directory tree and files so that board.cfg gets its name only at the end. The
 * configuration is written under a temporary name and loaded from there, and the loaded paths then
 * decide where the protocol files and VELQUIN.INI go. The caller's fill step follows, and the
 * final rename marks the board as complete.
 */
#include "board/setup/new_board.h"

#include <filesystem>

#include "board/config/door_settings.h"
#include "board/dos/whole_file.h"
#include "board/programs/protocol_file.h"
#include "board/setup/copy_under_umask.h"

namespace board {

namespace {

namespace fs = std::filesystem;

bool WriteText(const fs::path& path, const std::string& text, std::string& error) {
  return WriteWholeFile(path.string(), text, error);
}

// Turns the copy's status into the bool and error line used here; error is left alone on success.
bool Copy(const fs::path& from, const fs::path& to, std::string& error) {
  const jam::Status copied = CopyUnderUmask(from.string(), to.string());
  if (!copied.ok()) error = copied.message();
  return copied.ok();
}

// Keys are compared exactly, so one spelled in another case counts as missing.
bool HasValue(const std::vector<std::pair<std::string, std::string>>& values, const std::string& key) {
  for (const auto& [name, value] : values)
    if (name == key) return true;
  return false;
}

}  // namespace

bool MakeBoard(const NewBoard& board, std::string& error) {
  std::error_code failure;
  const fs::path root = fs::absolute(board.directory, failure).lexically_normal();
  // Must be asked before create_directories, or the clean-up below couldn't tell a directory made
  // here from the caller's.
  const bool madeRoot = !fs::exists(root, failure);
  fs::create_directories(root, failure);
  // board.cfg is read first: a fault in it (a directory too long for the
  // door's records, say) stops everything before the rest is made.
  const fs::path pending = root / "board.cfg.new";
  BoardConfig config;
  if (failure || !WriteText(pending, board.boardConfig, error) ||
      !LoadBoardConfig(pending.string(), config, error)) {
    // The message is built before the removals, which overwrite failure.
    if (failure) error = root.string() + ": cannot make the board's directory (" + failure.message() + ")";
    fs::remove(pending, failure);
    // fs::remove takes a directory only when it is empty.
    if (madeRoot) fs::remove(root, failure);
    return false;
  }
  for (const char* sub : {"system", "module", "msgbase", "upload", "screens", "readers", "node1"})
    fs::create_directories(root / sub, failure);
  if (failure) {
    error = root.string() + ": cannot make the board's directories (" + failure.message() + ")";
    return false;
  }

  std::vector<std::pair<std::string, std::string>> settings = board.doorSettings;
  std::string directory = root.string();
  if (directory.back() != '/') directory += '/';
  // A path the caller gave wins; the default is added only when the key is absent.
  if (!HasValue(settings, "UploadPath")) settings.emplace_back("UploadPath", directory + "upload/");
  if (!HasValue(settings, "ANSI")) settings.emplace_back("ANSI", directory + "screens/");
  const fs::path protocols = fs::path(config.systemDirectory) / "protocols.txt";
  // The order counts: PROTOCOL.PRO is made from the copy in the board, so the copy comes first,
  // and the chain stops at the first failure.
  if (!Copy(fs::path(board.data) / "protocols.txt", protocols, error) ||
      !WriteProtocolFile(protocols.string(), config.systemDirectory + "PROTOCOL.PRO", error) ||
      !WriteText(fs::path(config.moduleDirectory) / "VELQUIN.INI", DoorSettingsText(settings), error))
    return false;
  if (board.fill && !board.fill(config, error)) return false;

  // The rename would replace an existing board.cfg, so a caller that must keep one has to look
  // beforehand, as init does.
  fs::rename(pending, root / "board.cfg", failure);
  if (failure) error = root.string() + ": cannot finish the board (" + failure.message() + ")";
  return !failure;
}

}  // namespace board
