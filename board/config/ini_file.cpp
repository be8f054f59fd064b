// Configuration files: "key=value" lines read by key, rewritten in one rename.
#include "board/config/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "board/dos/dos_names.h"
#include "board/dos/file_runtime.h"
#include "board/dos/whole_file.h"

namespace board {

namespace {

std::string_view Trim(std::string_view text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// One line of the file without its line end, and the line end it had.
struct Line {
  std::string text;
  std::string end;  // "\r\n", "\n" or "" for a last line without one
};

std::vector<Line> SplitLines(const std::string& bytes) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t newline = bytes.find('\n', start);
    if (newline == std::string::npos) {
      // A CR at the very end is a DOS line end cut short: it ends the line
      // and is made whole when the file is written again.
      bool cutShort = bytes.back() == '\r';
      lines.push_back(Line{bytes.substr(start, bytes.size() - start - (cutShort ? 1 : 0)),
                           cutShort ? "\r\n" : ""});
      break;
    }
    size_t textEnd = newline;
    std::string end = "\n";
    if (textEnd > start && bytes[textEnd - 1] == '\r') {
      --textEnd;
      end = "\r\n";
    }
    lines.push_back(Line{bytes.substr(start, textEnd - start), end});
    start = newline + 1;
  }
  return lines;
}

// Where the value of a "key=value" line for key starts, or npos when the
// line is a comment, a section, a blank or another key's.
size_t ValueStart(std::string_view line, std::string_view key) {
  std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#' ||
      trimmed.front() == '[')
    return std::string_view::npos;
  size_t equals = line.find('=');
  if (equals == std::string_view::npos || !SameIniKey(Trim(line.substr(0, equals)), key))
    return std::string_view::npos;
  size_t value = line.find_first_not_of(" \t", equals + 1);
  return value == std::string_view::npos ? line.size() : value;
}

// The key as the file holds it: without blanks around it. Empty when no
// line could hold it as a key: a line that starts with a comment or section
// mark is no key's, and "=" or a line break would end it early.
std::string_view KeyOf(std::string_view key) {
  std::string_view trimmed = Trim(key);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#' || trimmed.front() == '[' ||
      trimmed.find_first_of("=\r\n") != std::string_view::npos)
    return {};
  return trimmed;
}

bool ReadWhole(const std::string& path, std::string& bytes, int& errorNumber) {
  std::string error;
  return ReadWholeFile(path, bytes, error, errorNumber);
}
bool ReadWhole(const std::string& path, std::string& bytes) {
  int errorNumber = 0;
  return ReadWhole(path, bytes, errorNumber);
}

// The value of key in the bytes of a file, into buffer as IniRead gives it.
bool FindValue(const std::string& bytes, std::string_view name, char* buffer, int size) {
  for (const Line& line : SplitLines(bytes)) {
    size_t start = ValueStart(line.text, name);
    if (start == std::string::npos) continue;
    std::string_view value = Trim(std::string_view(line.text).substr(start));
    size_t length = std::min(value.size(), static_cast<size_t>(size - 1));
    if (length > 0) std::memcpy(buffer, value.data(), length);
    buffer[length] = 0;
    return true;
  }
  return false;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

// The temporary file of a rewrite: "<name>.tmp<pid>-<count>" beside the
// file. Its writer holds a lock on it (an open-file-description lock, which
// ends with the writer however it ends) from its creation to its rename.
constexpr std::string_view kTemporaryMark = ".tmp";

bool IsTemporaryOf(std::string_view name, std::string_view file) {
  if (name.size() <= file.size() + kTemporaryMark.size() || name.substr(0, file.size()) != file ||
      name.substr(file.size(), kTemporaryMark.size()) != kTemporaryMark)
    return false;
  std::string_view number = name.substr(file.size() + kTemporaryMark.size());
  size_t dash = number.find('-');
  auto digits = [](std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  return dash != std::string_view::npos && digits(number.substr(0, dash)) && digits(number.substr(dash + 1));
}

// Removes the temporary files of path that writers killed before their
// rename left behind: those whose lock can be taken. A live writer's file
// is locked, and stays.
void RemoveDeadTemporaries(const std::string& path) {
  size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string file = path.substr(slash == std::string::npos ? 0 : slash + 1);
  for (const std::string& name : DirectoryNames(directory)) {
    if (!IsTemporaryOf(name, file)) continue;
    const std::string temporary = directory + name;
    int fd = ::open(temporary.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, named;
    // Still the file locked, not one renamed away meanwhile.
    if (LockWholeFile(fd) && ::fstat(fd, &held) == 0 && ::stat(temporary.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
      ::unlink(temporary.c_str());
    ::close(fd);
  }
}

// Writes bytes to a new file beside path and renames it over path, so the
// file is either the old one or the new one, never half of either; what a
// writer killed before its rename left is removed first.
bool ReplaceFile(const std::string& path, const std::string& bytes) {
  static std::atomic<unsigned> counter{0};
  RemoveDeadTemporaries(path);
  struct stat old;
  bool hadFile = ::stat(path.c_str(), &old) == 0;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = path + std::string(kTemporaryMark) + std::to_string(::getpid()) + "-" +
           std::to_string(counter++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
    // Another writer removing dead temporaries took this one for dead
    // before its lock was had: a new name.
    struct stat made;
    if (fd >= 0 && (!LockWholeFile(fd) || ::fstat(fd, &made) != 0 || made.st_nlink == 0)) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) return false;
  bool written = WriteAll(fd, bytes);
  if (written && hadFile) written = ::fchmod(fd, old.st_mode & 07777) == 0;
  if (written) written = ::fsync(fd) == 0;
  if (!written || std::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    written = false;
  }
  // Closed only now: the lock stays until the temporary has its final name.
  ::close(fd);
  return written;
}

}  // namespace

bool IniRead(const std::string& path, const std::string& key, char* buffer, int size) {
  if (!buffer || size <= 0) return false;
  buffer[0] = 0;
  std::string_view name = KeyOf(key);
  if (name.empty()) return false;
  std::string bytes;
  if (!ReadWhole(ResolvePath(path + ".INI"), bytes)) return false;
  return FindValue(bytes, name, buffer, size);
}

bool IniFiles::Read(const std::string& path, const std::string& key, char* buffer, int size) {
  if (!buffer || size <= 0) return false;
  buffer[0] = 0;
  std::string_view name = KeyOf(key);
  if (name.empty()) return false;
  FoundEntry onDisk;
  const std::string file = ResolvePath(path + ".INI", onDisk);
  // The stamp is taken before the bytes: a rewrite between the two shows
  // as a changed stamp at the next read, never as old bytes kept. The look
  // that found the file gives it, unless the name is a link (whose file's
  // stamp counts).
  struct stat info = onDisk.info;
  if (!onDisk.exists || (!S_ISREG(info.st_mode) && ::stat(file.c_str(), &info) != 0)) {
    files_.erase(file);
    return false;
  }
  const Stamp stamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec,
                    info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
  auto found = files_.find(file);
  if (found == files_.end() || !(found->second.stamp == stamp)) {
    std::string bytes;
    ++fileReads_;
    if (!ReadWhole(file, bytes)) {
      files_.erase(file);
      return false;
    }
    found = files_.insert_or_assign(file, Cached{stamp, std::move(bytes)}).first;
  }
  return FindValue(found->second.bytes, name, buffer, size);
}

bool IniFiles::Write(const std::string& path, const std::string& key, const std::string& value) {
  files_.erase(ResolvePath(path + ".INI"));
  return IniWrite(path, key, value);
}

bool SameIniKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

bool ReadIniLines(const std::string& path, std::vector<IniLine>& lines) {
  int errorNumber = 0;
  return ReadIniLines(path, lines, errorNumber);
}

bool ReadIniLines(const std::string& path, std::vector<IniLine>& lines, int& errorNumber) {
  lines.clear();
  std::string bytes;
  if (!ReadWhole(ResolvePath(path), bytes, errorNumber)) return false;
  int number = 0;
  for (const Line& line : SplitLines(bytes)) {
    ++number;
    std::string_view text = Trim(line.text);
    if (text.empty() || text.front() == ';' || text.front() == '#' || text.front() == '[') continue;
    size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
      lines.push_back(IniLine{number, std::string(text), "", false});
      continue;
    }
    lines.push_back(IniLine{number, std::string(Trim(text.substr(0, equals))),
                            std::string(Trim(text.substr(equals + 1))), true});
  }
  return true;
}

bool IniWrite(const std::string& path, const std::string& key, const std::string& value) {
  // A line break in the value would make lines of its own.
  std::string_view name = KeyOf(key);
  if (name.empty() || value.find_first_of("\r\n") != std::string::npos) return false;

  std::string file = ResolvePath(path + ".INI");
  std::string bytes;
  bool exists = ReadWhole(file, bytes);
  if (!exists && ::access(file.c_str(), F_OK) == 0) return false;  // there but unreadable

  std::vector<Line> lines = SplitLines(bytes);
  bool replaced = false;
  for (Line& line : lines) {
    size_t start = ValueStart(line.text, name);
    if (start == std::string::npos) continue;
    line.text = line.text.substr(0, start) + value;
    replaced = true;
    break;
  }
  if (!replaced) {
    std::string end = "\r\n";  // a new file gets the line ends of its DOS kind
    for (const Line& line : lines)
      if (!line.end.empty()) {
        end = line.end;
        break;
      }
    if (!lines.empty() && lines.back().end.empty()) lines.back().end = end;
    lines.push_back(Line{std::string(name) + "=" + value, end});
  }

  std::string out;
  for (const Line& line : lines) out += line.text + line.end;
  return ReplaceFile(file, out);
}

}  // namespace board
