#include "board/config/board_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace board {

void AppendToLog(const std::string& logFile, const std::string& line, std::time_t when) {
  if (logFile.empty()) return;
  char stamp[32] = "";
  std::tm local{};
  if (localtime_r(&when, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  const std::string text = std::string(stamp) + " " + line + "\n";
  const int fd = ::open(logFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  // One write keeps the line whole among other nodes' lines; a short one
  // (a full disk) writes the rest after it.
  for (size_t written = 0; written < text.size();) {
    ssize_t step = ::write(fd, text.data() + written, text.size() - written);
    if (step < 0 && errno == EINTR) continue;
    if (step <= 0) break;
    written += static_cast<size_t>(step);
  }
  ::close(fd);
}

void AppendToLog(const std::string& logFile, const std::string& line) {
  AppendToLog(logFile, line, std::time(nullptr));
}

}  // namespace board
