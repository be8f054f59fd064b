// The door's configuration keys in VELQUIN.INI, each with the buffer size
// it is read with. Every part of the door reads its keys through this table.
#pragma once

#include <cstddef>

struct ConfigKey {
  const char* name;
  int bufferSize;
};

inline constexpr ConfigKey kKeyArchiver{"Archiver", 5};
inline constexpr ConfigKey kKeyIntro{"Intro", 5};
inline constexpr ConfigKey kKeyEnd{"End", 5};
inline constexpr ConfigKey kKeyReader{"Reader%d", 70};        // formatted with 1 to 9
inline constexpr ConfigKey kKeyReaderDes{"Reader%dDes", 70};  // formatted with 1 to 9
inline constexpr ConfigKey kKeyDownload{"Download", 4};
inline constexpr ConfigKey kKeyUploadPath{"UploadPath", 99};
inline constexpr ConfigKey kKeyCut{"Cut", 5};
inline constexpr ConfigKey kKeyId{"Id", 19};
inline constexpr ConfigKey kKeySerial{"Serial", 10};
inline constexpr ConfigKey kKeyWhere{"Where", 70};
inline constexpr ConfigKey kKeyPhone{"Phone", 70};
inline constexpr ConfigKey kKeyAllAreas{"AllAreas", 70};
inline constexpr ConfigKey kKeyNewFiles{"NewFiles", 5};
inline constexpr ConfigKey kKeyBulletins{"Bulletins", 5};
inline constexpr ConfigKey kKeyAnsi{"ANSI", 60};
inline constexpr ConfigKey kKeyCount{"Count", 5};
// "YES": packets and replies carry long subjects, full names, area changes
// and threads as QWKE readers write them.
inline constexpr ConfigKey kKeyQwke{"QWKE", 5};

// Reads a key of VELQUIN.INI (on iniBase) into buffer, which must hold
// key.bufferSize bytes; name may be a formatted name such as "Reader3".
// False when the key is missing (buffer then empty).
bool ReadConfig(const ConfigKey& key, char* buffer, const char* name = nullptr);

// The same, with the value turned to upper case for a comparison with a word.
bool ReadConfigUpper(const ConfigKey& key, char* buffer, const char* name = nullptr);

// True when the key is there and says "YES" (in any case).
bool ConfigSaysYes(const ConfigKey& key);

// Upper-cases the letters a to z of text in place.
void UpperCase(char* text);
