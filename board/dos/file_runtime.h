// The runtime's files as DOS gave them to the door: the handles and
// directory searches of one call, over the DOS names of dos_names.h. A
// normal file is a regular file: no directory, no link.
//
// A file the door creates exclusively (a lock file such as VELQUIN.BSY or
// LOG.$$$) is owned by the call: the runtime keeps an open file description
// of its own with a write lock (an open-file-description lock, which no
// close of another descriptor of the file drops) until the door deletes the
// file through the runtime or the call ends. An exclusive create that finds
// such a file whose lock can be taken, so that its owner is gone, takes it
// over as a fresh create; one whose owner is alive is refused.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/dos/dos_names.h"
#include "host/services.h"

namespace board {

// A write lock on the whole file, held by the open file description fd
// itself (no close of another descriptor of the file drops it, and the
// process's end does); false when another description holds one.
bool LockWholeFile(int fd);

// The handles and searches of one call.
class FileRuntime {
 public:
  FileRuntime() = default;
  ~FileRuntime();
  FileRuntime(const FileRuntime&) = delete;
  FileRuntime& operator=(const FileRuntime&) = delete;

  int Open(const char* path, int mode);                 // FileMode; handle or -1
  int Read(int handle, void* buffer, int size);
  // size, or -1 once a write to the file has failed (every later one too).
  int Write(int handle, const void* buffer, int size);
  int ReadLine(int handle, char* buffer, int size);     // 1 a piece, 0 at the end
  // 0; -1 when a write to the file failed, the bytes held back for it and
  // written out at the close included.
  int Close(int handle);
  int Delete(const char* path);                         // 0 when deleted
  int Rename(const char* from, const char* to);         // 0 when renamed; replaces `to`
  int FindFirst(const char* pattern, FindData* found);  // 0 when found
  int FindNext(FindData* found);
  void FindClose(FindData* found);
  // Closes every handle and search still open and lets go of the files the
  // call owns (end of a call).
  void CloseAll();
  // Told, with the file's path, when an exclusive create took over a file
  // left by a call that has ended.
  void SetTakeOverNotice(std::function<void(const std::string& path)> notice);
  // Told, in a line for the board's log with the system's reason, when a
  // write, a delete or a rename the door asked for fails (a file to delete
  // or rename that is not there is no failure).
  void SetFailureNotice(std::function<void(const std::string& line)> notice);

  // The door's message work file, written a piece at a time (fresh: made
  // anew with this piece, which starts the text of a message). The text is
  // kept in memory and reaches the file only when something may look at
  // it: any other file service of the door, or a program the door runs
  // (CloseWorkFile); a text posted straight away never makes the file.
  // From then on each piece is written out at once, so the answer is
  // final: false when the file could not be made or a piece could not be
  // written, and from then on until a fresh text starts. A piece added to
  // no started text fails too.
  bool WriteWorkText(const char* path, const char* text, bool fresh);
  // Puts a text kept in memory into its file, whole, and closes the file,
  // so that whatever looks at the file after that finds every piece in it.
  void CloseWorkFile();
  // Hands over the text for posting (without making its file): true when a
  // text was started and written whole (a delete of the file through the
  // runtime since then forgets it), with the text in bytes: as it was
  // written, kept from the writes, or read back from the file where the door
  // opened the file for writing meanwhile. Either way the text is taken:
  // the next post needs a fresh one.
  bool TakeWorkText(std::string& bytes);
  // The board did work for the door that may make files in its
  // directories (a menu function, a DOS call): no file found gone before
  // is taken to be gone still.
  void ForgetWhatIsGone();

  // From now on a read of the file at dosPath (as ResolvePath finds it)
  // reads the file at replacement instead; writes, deletes and searches
  // are not changed. The board gives the door a table of its own this way
  // for a call it runs by itself (the protocols of a command).
  void ReadInstead(const std::string& dosPath, const std::string& replacement);

 private:
  // The file a read of resolved opens.
  std::string ReadPathOf(const std::string& resolved) const;
  std::map<std::string, std::string> readInstead_;  // normalised resolved path to replacement
  // Each file is buffered in a buffer of its own, given before its first
  // read or write (so the C library need not look at the file for one).
  static constexpr size_t kBufferBytes = 32768;
  struct OpenFile {
    std::FILE* file;
    bool text;
    std::unique_ptr<char[]> buffer;
    std::string path;     // resolved, for the failure notice
    bool failed = false;  // a write failed: the file is not what the door wrote
    // Opened for appending (the shared logs, a record at a time): each
    // write goes to the file at once, so every record the door wrote is in
    // the file for other nodes and whatever ends the call.
    bool append = false;
  };
  struct Entry {
    std::string name;
    uint32_t size;
    dev_t device;  // the file the search found, for a delete of it
    ino_t inode;
    bool deleted = false;  // deleted through the runtime since
  };
  // The matching normal files of one search, taken at FindFirst, in order
  // of their names, and where and when they were found.
  struct Search {
    std::vector<Entry> entries;
    size_t next = 0;
    std::string given;      // the directory as the pattern gave it, "/" for "\\"
    std::string directory;  // resolved
    uint64_t news = 0;      // OutsideNewsCount() when found
    uint64_t made = 0;      // made_ when found
  };
  // A delete of a file a search of this call has just found: the entry,
  // whose look still stands; null otherwise.
  Entry* FoundBySearch(const std::string& path, std::string& resolved, FoundEntry& found);
  uint64_t made_ = 0;  // files opened to be written, and renames, through the runtime
  // A file the call created exclusively: the runtime's own descriptor, which
  // holds the lock, and the file it names.
  struct OwnedFile {
    int fd;
    dev_t device;
    ino_t inode;
  };
  OwnedFile TakeExclusive(const std::string& path, bool& takenOver);
  void Release(size_t owned);
  // Notes the failure of a write to open (told once a file) from errno.
  void WriteFailed(OpenFile& open);
  void Notice(const std::string& path, const char* what, int error);

  // A message text: none started (or posted, or its file deleted), being
  // written whole, or one whose file is not what the door wrote.
  enum class WorkText { kNone, kWritten, kFailed };
  std::FILE* workFile_ = nullptr;
  std::unique_ptr<char[]> workBuffer_;
  std::string workGiven_;  // the work file's name as the service gave it
  std::string workPath_;   // resolved, once the text is on disk
  std::string workBytes_;  // what was written of the text
  bool workBytesKept_ = false;  // false once the door opened the file to write it
  bool workOnDisk_ = false;     // the text has been put into its file
  void PutWorkTextOnDisk();
  void CloseWorkStream();
  bool OpenWorkStream(const char* mode, bool existed);
  bool WriteToWorkStream(const char* text);
  WorkText workText_ = WorkText::kNone;
  // The name the text services last wrote a message's text under, and
  // the same name once a delete found it naming no file, with the count of
  // forgotten indexes then (dos_names.h): a delete of it again (the door
  // deletes it after every reply) answers at once while the call has made
  // and renamed nothing, and neither an outside program nor the board's
  // own work for the door (ForgetWhatIsGone) may have, since.
  std::string workName_;
  std::string goneName_;
  uint64_t goneSince_ = 0;
  void NoteGone(const char* path);
  bool KnownGone(const char* path) const;
  std::vector<std::pair<int, OpenFile>> files_;  // by handle, in the order opened
  std::vector<std::pair<int, OpenFile>>::iterator FindFile(int handle);
  std::map<int, Search> searches_;
  std::vector<OwnedFile> owned_;
  std::function<void(const std::string&)> takeOverNotice_;
  std::function<void(const std::string&)> failureNotice_;
  int nextHandle_ = 1;
  int nextSearch_ = 1;
};

}  // namespace board
