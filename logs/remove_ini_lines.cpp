#include "logs/remove_ini_lines.h"

#include <cstdio>
#include <cstring>

#include "host/door_file.h"
#include "host/host.h"

// MAILER.INI is written whole to a temporary file of this node (MAILR<node>.TMP,
// so nodes rewriting it at once never write into one file) and then renamed
// over it in one step, so a crash leaves either the old file or the new one,
// never none.
void RemoveIniLines(const char* text) {
  const HostDataBlock& data = HostData();
  char iniPath[300];
  char tmpPath[300];
  std::snprintf(iniPath, sizeof iniPath, "%sMAILER.INI", data.systemDirectory);
  std::snprintf(tmpPath, sizeof tmpPath, "%sMAILR%03d.TMP", data.systemDirectory, data.nodeNumber);

  DoorFile ini(iniPath, kFileReadText);
  if (!ini.IsOpen()) return;
  DoorFile tmp(tmpPath, kFileCreateText);
  if (!tmp.IsOpen()) return;
  bool written = true;
  char piece[250];  // lines are handled in pieces of at most 249 characters
  while (ini.ReadLine(piece, sizeof piece)) {
    if (std::strstr(piece, text) != nullptr) continue;
    int length = static_cast<int>(std::strlen(piece));
    if (tmp.Write(piece, length) != length) written = false;
  }
  ini.Close();
  tmp.Close();
  if (!written || HostFileRename(tmpPath, iniPath) != 0) HostFileDelete(tmpPath);
}
