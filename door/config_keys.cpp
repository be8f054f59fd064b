#include "door/config_keys.h"

#include <cstring>

#include "door/door_state.h"
#include "host/host.h"

bool ReadConfig(const ConfigKey& key, char* buffer, const char* name) {
  buffer[0] = '\0';
  bool found = HostIniRead(Door().iniBase, name ? name : key.name, buffer, key.bufferSize) != 0;
  if (!found) buffer[0] = '\0';
  return found;
}

bool ReadConfigUpper(const ConfigKey& key, char* buffer, const char* name) {
  bool found = ReadConfig(key, buffer, name);
  UpperCase(buffer);
  return found;
}

bool ConfigSaysYes(const ConfigKey& key) {
  char value[128];
  if (key.bufferSize > static_cast<int>(sizeof value)) return false;
  ReadConfigUpper(key, value);
  return std::strcmp(value, "YES") == 0;
}

void UpperCase(char* text) {
  for (; *text; ++text)
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}
