/*
 * Keeps one table of the door's settings and uses it in two directions: to find the entry for a
 * key, and to produce the text of a settings file. An entry whose key holds "%d" stands for a run
 * of numbered keys, so both directions branch on IsNumbered and spell out the keys from
 * kFirstReader to kLastReader through NumberedKey. No settings file is read or written here;
 * callers get a path or a text.
 */
#include "board/config/door_settings.h"

#include "board/config/ini_file.h"
#include "board/dos/dos_names.h"

namespace board {

namespace {

using Kind = DoorSettingKind;

// "Reader3Des" for the pattern "Reader%dDes" and n 3.
std::string NumberedKey(std::string_view pattern, int n) {
  std::string key(pattern);
  // The pattern must hold "%d": without it find gives npos and replace throws std::out_of_range.
  return key.replace(key.find("%d"), 2, std::to_string(n));
}

bool IsNumbered(const DoorSetting& setting) {
  return std::string_view(setting.key).find("%d") != std::string_view::npos;
}

// The first pair with a matching key wins. given is what tells a key set to an empty value from a
// key that is absent, as both return "".
std::string ValueOf(const std::vector<std::pair<std::string, std::string>>& values,
                    std::string_view key, bool& given) {
  for (const auto& [name, value] : values)
    if (SameIniKey(name, key)) {
      given = true;
      return value;
    }
  given = false;
  return "";
}

}  // namespace

const std::vector<DoorSetting>& DoorSettings() {
  // Built at the first call and kept until the program ends, so the pointers FindDoorSetting
  // returns into it stay valid.
  static const std::vector<DoorSetting> settings = {
      {"Id", 19, Kind::kPacketId, "", nullptr, true,
       "the board's QWK name; its first four letters or digits name each packet (VQDEMO: VQDE1.QWK)"},
      {"Serial", 10, Kind::kNumber, "", "0", false,
       "the number of the last packet delivered; the door raises it after each delivery"},
      {"Archiver", 5, Kind::kWord, "ZIP ARJ LZH", "ZIP", false,
       "what packets are packed with: ZIP (zip), ARJ (arj) or LZH (jlha)"},
      {"Intro", 5, Kind::kWord, "YES NO", "YES", false,
       "NO skips the intro screen and the selection summary when a call starts"},
      {"End", 5, Kind::kWord, "YES NO", "NO", false,
       "YES shows the farewell screen when the caller leaves by Back"},
      {"Where", 70, Kind::kText, "", "", false,
       "the board's location, the second line of each packet's CONTROL.DAT"},
      {"Phone", 70, Kind::kText, "", "", false,
       "the board's telephone number, the third line of CONTROL.DAT"},
      {"AllAreas", 70, Kind::kWord, "YES NO", "NO", false,
       "YES lists every area the caller may read in CONTROL.DAT, NO only the selected ones"},
      {"NewFiles", 5, Kind::kWord, "YES NO ASK", "YES", false,
       "NEWFILES.DAT from the ANSI directory goes into packets: YES, NO, or ASK the caller"},
      {"Bulletins", 5, Kind::kWord, "YES NO ASK", "YES", false,
       "the bulletins BLT-0.* from the ANSI directory go into packets: YES, NO, or ASK"},
      {"ANSI", 60, Kind::kDirectory, "", "", false,
       "the directory of INTRO.ANS, NEWS.ANS, GOODBYE.ANS, NEWFILES.DAT and BLT-0.*; empty: the node's"},
      {"Count", 5, Kind::kWord, "YES NO", "NO", false,
       "YES counts a packet against the caller's downloads, NO gives its kilobytes back"},
      {"Download", 4, Kind::kWord, "LOG", "", false,
       "LOG judges a sent file by the protocol's log file; empty, by the protocol's exit status"},
      {"UploadPath", 99, Kind::kDirectory, "", nullptr, true,
       "where the callers' reply packets are received and unpacked (ends with /)"},
      {"Cut", 5, Kind::kWord, "YES NO", "NO", false,
       "YES cuts each posted reply before its tagline"},
      {"QWKE", 5, Kind::kWord, "YES NO", "YES", false,
       "YES: full subjects and names, area changes and threads as QWKE readers send them"},
      {"Reader%d", 70, Kind::kFile, "", nullptr, false,
       "Reader1 to Reader9: the full path of a QWK reader that callers may download"},
      {"Reader%dDes", 70, Kind::kText, "", nullptr, false,
       "Reader1Des to Reader9Des: the line shown beside that reader"},
  };
  return settings;
}

const DoorSetting* FindDoorSetting(std::string_view key) {
  for (const DoorSetting& setting : DoorSettings()) {
    if (!IsNumbered(setting)) {
      if (SameIniKey(key, setting.key)) return &setting;
      continue;
    }
    // Whole keys are compared, so "Reader3Des" does not stop at the "Reader%d" entry, and
    // "Reader0" or "Reader10" matches nothing.
    for (int n = kFirstReader; n <= kLastReader; ++n)
      if (SameIniKey(key, NumberedKey(setting.key, n))) return &setting;
  }
  return nullptr;
}

std::string DoorSettingsPath(const BoardConfig& config) {
  // The name is appended without a separator, so moduleDirectory has to end with one.
  return ResolvePath(config.moduleDirectory + "VELQUIN.INI");
}

std::string DoorSettingsText(const std::vector<std::pair<std::string, std::string>>& values) {
  std::string text =
      "; VELQUIN.INI: the door's settings (velquin-ini.md of Velquin's guides tells\n"
      "; every key; man velquin-board says where the guides are).\n"
      "; Keys are read without regard to case; a line starting with ; is a comment.\n";
  // The table sets the order, whatever the order of values; a pair whose key no entry matches is
  // not written.
  for (const DoorSetting& setting : DoorSettings()) {
    text += "\n; " + std::string(setting.comment) + "\n";
    bool given = false;
    if (!IsNumbered(setting)) {
      std::string value = ValueOf(values, setting.key, given);
      // A null start value leaves the key commented out, an empty one does not: without values, Id
      // gives ";Id=", Where gives "Where=" and Archiver gives "Archiver=ZIP".
      if (!given && setting.startValue) value = setting.startValue, given = true;
      text += (given ? "" : ";") + std::string(setting.key) + "=" + value + "\n";
      continue;
    }
    bool anyGiven = false;
    for (int n = kFirstReader; n <= kLastReader; ++n) {
      std::string key = NumberedKey(setting.key, n);
      std::string value = ValueOf(values, key, given);
      // Numbers not given are skipped without closing the gap: Reader1 and Reader4 alone give just
      // those two lines.
      if (given) text += key + "=" + value + "\n";
      anyGiven |= given;
    }
    // Only the first number serves as the example, so with no readers given the two entries leave
    // ";Reader1=" and ";Reader1Des=".
    if (!anyGiven) text += ";" + NumberedKey(setting.key, kFirstReader) + "=\n";
  }
  return text;
}

}  // namespace board
