/*
 * Reads the door's settings through the host, as they stand, in capitals, or as a yes or no.
 */
#include "door/config_keys.h"

#include <cstring>
#include <string>

#include "door/door_state.h"
#include "host/host.h"

bool ReadConfig(const ConfigKey& key, char* buffer, const char* name) {
  buffer[0] = '\0';
  bool found = HostIniRead(Door().iniBase, name ? name : key.name, buffer, key.bufferSize) != 0;
  // Drops whatever a failed read left, so a missing key is empty text and ConfigSaysYes takes it
  // as no.
  if (!found) buffer[0] = '\0';
  return found;
}

bool ReadConfigUpper(const ConfigKey& key, char* buffer, const char* name) {
  bool found = ReadConfig(key, buffer, name);
  UpperCase(buffer);
  return found;
}

bool ConfigSaysYes(const ConfigKey& key) {
  std::string value(static_cast<size_t>(key.bufferSize), '\0');
  ReadConfigUpper(key, value.data());
  return std::strcmp(value.c_str(), "YES") == 0;
}

void UpperCase(char* text) {
  for (; *text; ++text)
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}
