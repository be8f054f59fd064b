// Configuration files such as VELQUIN.INI: "key=value" lines, no sections
// needed, key names matched without regard to case.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace board {

// True when two keys are the same, without regard to case, as every key of
// an INI file is matched.
bool SameIniKey(std::string_view a, std::string_view b);

// One line of an INI file that is neither blank, a comment (";" or "#")
// nor a section: its key and value as IniRead takes them, or, for a line
// without "=", the whole line as key and no value.
struct IniLine {
  int number = 0;  // from 1
  std::string key;
  std::string value;
  bool hasEquals = true;
};

// The settings of the file at path (the full name, resolved without regard
// to case), in file order; false when it cannot be read, with the errno
// that said why.
bool ReadIniLines(const std::string& path, std::vector<IniLine>& lines);
bool ReadIniLines(const std::string& path, std::vector<IniLine>& lines, int& errorNumber);

// path is the file's name without ".INI" (resolved without regard to case).
// Copies the value of key into buffer, cut to size - 1 bytes and
// zero-ended; false (buffer empty) when the file or the key is missing.
bool IniRead(const std::string& path, const std::string& key, char* buffer, int size);

// Sets key to value, adding the key (and the file) when missing. The file is
// replaced in one rename, so no crash leaves half a file. False on failure.
bool IniWrite(const std::string& path, const std::string& key, const std::string& value);

// The INI files one call reads, as IniRead and IniWrite with each file read
// whole once and kept: read again only when it changed (its size, times or
// inode, as another node's rewrite changes them) or when it was written
// through Write.
class IniFiles {
 public:
  bool Read(const std::string& path, const std::string& key, char* buffer, int size);
  bool Write(const std::string& path, const std::string& key, const std::string& value);
  // How many times a file was read whole.
  int FileReads() const { return fileReads_; }

 private:
  struct Stamp {
    dev_t device;
    ino_t inode;
    off_t size;
    time_t modified;
    long modifiedNs;
    time_t changed;
    long changedNs;
    bool operator==(const Stamp&) const = default;
  };
  struct Cached {
    Stamp stamp;
    std::string bytes;
  };
  std::map<std::string, Cached> files_;  // by resolved path
  int fileReads_ = 0;
};

}  // namespace board
