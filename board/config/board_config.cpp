// board.cfg: the board's sections, keys and areas, checked line by line.
#include "board/config/board_config.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <functional>
#include <set>
#include <string_view>

#include "board/dos/whole_file.h"
#include "board/terminal/cp437.h"
#include "host/records.h"

namespace board {

namespace {

namespace fs = std::filesystem;

// Field sizes the board copies these texts into (the door's records).
constexpr size_t kBoardNameMax = 35;
constexpr size_t kSysopNameMax = 35;
constexpr size_t kAreaNameMax = 30;
constexpr size_t kQwkTagMax = 35;
constexpr size_t kModuleDirectoryMax = 52;
constexpr size_t kDisplayDirectoryMax = 79;
constexpr size_t kSystemDirectoryMax = 127;
constexpr size_t kNodeDirectoryMax = 127;
// NodeDirectory replaces exactly two characters where it finds this mark, so its length of 2 is
// relied on there. The pattern never goes through printf.
constexpr const char* kNodeMark = "%d";

// The result is a view into the caller's text, valid only as long as that text is. Dropping "\r"
// lets a file with CR LF line ends read like one with LF, since getline leaves the CR on the line.
// Text of blanks alone gives an empty view.
std::string_view Trim(std::string_view text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Changes ASCII letters only and ignores the locale, so the bytes of UTF-8 or CP437 characters
// come through unharmed.
std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// A name that callers see, measured against its field once the whole file
// is read: on a board in UTF-8 it is first turned into CP437, one byte a
// character, and only then is its length known.
struct ShownText {
  // Kept so that a name found too long after the last line was read is still reported at the line
  // it stood on.
  int line;
  std::string key;
  size_t longest;
  // An index and not a pointer, because the vector of areas grows while the file is read and may
  // move its elements.
  int area;  // index into the areas, or -1 for a setting of [board]
  // One of these two member pointers is set and the other is null; FinishTexts picks by the sign
  // of area.
  std::string BoardConfig::*boardField;
  std::string AreaConfig::*areaField;
};

// The reading of one file: where it is, which line, and the first fault.
struct Reader {
  std::string fileName;   // as given, for the messages
  // Must be set before the first key is applied, since Absolute resolves relative paths against
  // it.
  std::string directory;  // absolute, ends with "/"
  int line = 0;
  // Set at each [area N] header and left alone by [board]; the Text for board settings records -1
  // itself.
  int area = -1;          // index of the area whose section is being read
  std::string error;
  std::vector<ShownText> shownTexts;

  // Returns false in every case, so that a check can end with "return Fail(...)" or "ok ||
  // Fail(...)". The message comes out as "board.cfg:12: what", with the line that is current at
  // the time of the call.
  bool Fail(const std::string& what) {
    error = fileName + ":" + std::to_string(line) + ": " + what;
    return false;
  }

  // A relative path counts from the directory of the config file, not from the one the program was
  // started in. Normalizing works on the text alone, so the path need not exist: with directory
  // "/b/x/", "../mail" becomes "/b/mail". An empty value gives the config file's directory itself.
  std::string Absolute(std::string_view value) const {
    fs::path path(value);
    if (path.is_relative()) path = fs::path(directory) / path;
    return path.lexically_normal().string();
  }
  // Adds the closing slash only when it is missing: both "data" and "data/" give "/b/data/" for a
  // config file in "/b/".
  std::string Directory(std::string_view value) const {
    std::string path = Absolute(value);
    if (path.empty() || path.back() != '/') path += '/';
    return path;
  }

  // The number must take up the whole value: "12x", "+5" and an empty value are refused, and so is
  // a number too large for a long. out is written only on success, so a default in it survives a
  // failure.
  bool Number(std::string_view key, std::string_view value, long low, long high, long& out) {
    long number = 0;
    auto [end, fault] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || fault != std::errc() || end != value.data() + value.size())
      return Fail("'" + std::string(key) + "' needs a number, not \"" + std::string(value) + "\"");
    if (number < low || number > high)
      return Fail("'" + std::string(key) + "' must be from " + std::to_string(low) + " to " +
                  std::to_string(high));
    out = number;
    return true;
  }
  template <typename T>
  bool Number(std::string_view key, std::string_view value, long low, long high, T& out) {
    // The range is checked on a long before the value is narrowed. 70000 for a 16-bit level is
    // refused here, where a cast made first would have turned it into 4464. The caller's low and
    // high must therefore fit T.
    long number = 0;
    // number is a long, so this calls the plain overload above and not the template again.
    if (!Number(key, value, low, high, number)) return false;
    out = static_cast<T>(number);
    return true;
  }

  // Octal digits only, as chmod and umask write them ("007", "27").
  bool Octal(std::string_view key, std::string_view value, unsigned highest, unsigned& out) {
    unsigned number = 0;
    auto [end, fault] = std::from_chars(value.data(), value.data() + value.size(), number, 8);
    // from_chars reads past all the digits even when the number overflows, so the end position
    // tells bad characters from a number that is too large. "008" stops at the 8 and gets the
    // first message; "1000" is 512, above 0777 (511), and gets the second.
    if (value.empty() || end != value.data() + value.size() ||
        (fault != std::errc() && fault != std::errc::result_out_of_range))
      return Fail("'" + std::string(key) + "' needs an octal number such as 007, not \"" +
                  std::string(value) + "\"");
    if (fault == std::errc::result_out_of_range || number > highest)
      return Fail("'" + std::string(key) + "' must be from 000 to " + OctalText(highest));
    out = number;
    return true;
  }

  bool YesNo(std::string_view key, std::string_view value, bool& out) {
    std::string word = LowerCase(value);
    if (word != "yes" && word != "no")
      return Fail("'" + std::string(key) + "' must be yes or no, not \"" + std::string(value) + "\"");
    out = word == "yes";
    return true;
  }

  // An empty value is accepted and clears all flags, as ParseFlagLetters finds no bad letter in
  // it.
  bool Flags(std::string_view key, std::string_view value, uint32_t& out) {
    return ParseFlagLetters(value, out) ||
           Fail("'" + std::string(key) + "' takes letters A to Z, not \"" + std::string(value) + "\"");
  }

  // Stores the bytes as they stand and puts off the length check, because a 'utf8' line further
  // down may still decide how they are to be read.
  bool Text(std::string_view key, std::string_view value, size_t longest,
            std::string BoardConfig::*field, BoardConfig& config) {
    config.*field = std::string(value);
    shownTexts.push_back({line, std::string(key), longest, -1, field, nullptr});
    return true;
  }
  // config must be the area that the reader's index points to; FinishTexts finds the field again
  // through that index.
  bool Text(std::string_view key, std::string_view value, size_t longest,
            std::string AreaConfig::*field, AreaConfig& config) {
    config.*field = std::string(value);
    shownTexts.push_back({line, std::string(key), longest, area, nullptr, field});
    return true;
  }

  // Turns the names into CP437 on a board in UTF-8 and checks their length.
  bool FinishTexts(BoardConfig& config) {
    // Fail reports the current line, so the loop sets it to the line of each name. It is put back
    // at the end for the checks LoadBoardConfig makes afterwards.
    const int lastLine = line;
    for (const ShownText& text : shownTexts) {
      std::string& value = text.area < 0 ? config.*text.boardField
                                         : config.areas[static_cast<size_t>(text.area)].*text.areaField;
      // Converted before it is measured: 35 letters "é" are 70 bytes in UTF-8 but 35 in CP437, and
      // so just fit a board name.
      if (config.utf8) value = Utf8ToCp437(value);
      line = text.line;
      if (value.size() > text.longest)
        return Fail("'" + text.key + "' is longer than " + std::to_string(text.longest) +
                    " characters");
    }
    line = lastLine;
    return true;
  }
};

using BoardKey = std::function<bool(Reader&, std::string_view, BoardConfig&)>;
using AreaKey = std::function<bool(Reader&, std::string_view, AreaConfig&)>;

// The table is built at the first call and lives until the program ends. Each action parses one
// value into the config and returns false after a Fail. Keys must be in lower case here, since the
// file's keys are lowered before the lookup. A new key whose default depends on other settings
// also needs a "have" flag in LoadBoardConfig.
const std::vector<std::pair<std::string, BoardKey>>& BoardKeys() {
  static const std::vector<std::pair<std::string, BoardKey>> keys = {
      {"name", [](Reader& r, std::string_view v, BoardConfig& c) {
         return r.Text("name", v, kBoardNameMax, &BoardConfig::boardName, c); }},
      {"sysop", [](Reader& r, std::string_view v, BoardConfig& c) {
         return r.Text("sysop", v, kSysopNameMax, &BoardConfig::sysopName, c); }},
      {"system", [](Reader& r, std::string_view v, BoardConfig& c) {
         // The limit applies to the full path with its closing slash, so a short relative value
         // can still fail when the config file lies deep in the tree.
         c.systemDirectory = r.Directory(v);
         return c.systemDirectory.size() <= kSystemDirectoryMax ||
                r.Fail("'system' is longer than " + std::to_string(kSystemDirectoryMax) +
                       " characters as a full path"); }},
      {"module", [](Reader& r, std::string_view v, BoardConfig& c) {
         c.moduleDirectory = r.Directory(v);
         return c.moduleDirectory.size() <= kModuleDirectoryMax ||
                r.Fail("'module' is longer than " + std::to_string(kModuleDirectoryMax) +
                       " characters as a full path (" + c.moduleDirectory + ")"); }},
      {"module_file", [](Reader& r, std::string_view v, BoardConfig& c) {
         // An empty moduleFile means that the installed door is run; that choice is made by
         // leaving the key out.
         if (v.empty()) return r.Fail("'module_file' is empty");
         c.moduleFile = std::string(v);  // made absolute once 'module' is known
         return true; }},
      {"nodes", [](Reader& r, std::string_view v, BoardConfig& c) {
         // The three searches after the first refuse a second mark, any % behind it and any %
         // before it. "node%d" passes; "%x/node%d" and "node%d%%" do not.
         std::string_view mark(kNodeMark);
         size_t at = v.find(mark);
         if (at == std::string_view::npos || v.find(mark, at + 1) != std::string_view::npos ||
             v.find('%', at + 1) != std::string_view::npos || v.find('%') != at)
           return r.Fail("'nodes' needs one %d for the node number and no other %");
         c.nodeDirectory = r.Directory(v);
         // The 3 leaves room for a node number of five digits: it takes the place of the two
         // characters "%d", so the path grows by three.
         return c.nodeDirectory.size() + 3 <= kNodeDirectoryMax ||
                r.Fail("'nodes' is longer than " + std::to_string(kNodeDirectoryMax) +
                       " characters as a full path"); }},
      {"display", [](Reader& r, std::string_view v, BoardConfig& c) {
         c.displayDirectory = r.Directory(v);
         return c.displayDirectory.size() <= kDisplayDirectoryMax ||
                r.Fail("'display' is longer than " + std::to_string(kDisplayDirectoryMax) +
                       " characters as a full path"); }},
      {"users", [](Reader& r, std::string_view v, BoardConfig& c) {
         // An empty value would resolve to the config file's directory, which is no file. 'log'
         // and 'passwords' refuse it for the same reason.
         if (v.empty()) return r.Fail("'users' is empty");
         c.userFile = r.Absolute(v);
         return true; }},
      {"log", [](Reader& r, std::string_view v, BoardConfig& c) {
         if (v.empty()) return r.Fail("'log' is empty");
         c.logFile = r.Absolute(v);
         return true; }},
      {"passwords", [](Reader& r, std::string_view v, BoardConfig& c) {
         if (v.empty()) return r.Fail("'passwords' is empty");
         c.passwordFile = r.Absolute(v);
         return true; }},
      {"sign_up", [](Reader& r, std::string_view v, BoardConfig& c) {
         return r.YesNo("sign_up", v, c.signUp); }},
      {"login_seconds", [](Reader& r, std::string_view v, BoardConfig& c) {
         return r.Number("login_seconds", v, 1, 3600, c.loginSeconds); }},
      {"address", [](Reader&, std::string_view v, BoardConfig& c) {
         c.networkAddress = std::string(v);
         return true; }},
      {"seqdir", [](Reader& r, std::string_view v, BoardConfig& c) {
         // Directory would turn an empty value into the config file's directory, and seqDirectory
         // would then no longer be empty, which is the sign for the board's own serials.
         if (v.empty()) return r.Fail("'seqdir' is empty; leave it out to keep msgserial.dat");
         c.seqDirectory = r.Directory(v);
         return true; }},
      {"fidonet", [](Reader& r, std::string_view v, BoardConfig& c) {
         return r.YesNo("fidonet", v, c.fidonet); }},
      {"utf8", [](Reader& r, std::string_view v, BoardConfig& c) {
         return r.YesNo("utf8", v, c.utf8); }},
      {"minutes", [](Reader& r, std::string_view v, BoardConfig& c) {
         return r.Number("minutes", v, 1, 1440, c.minutesPerCall); }},
      {"program_seconds", [](Reader& r, std::string_view v, BoardConfig& c) {
         return r.Number("program_seconds", v, 1, 86400, c.programSeconds); }},
      {"new_user_level", [](Reader& r, std::string_view v, BoardConfig& c) {
         return r.Number("new_user_level", v, 0, 65535, c.newUserLevel); }},
      {"new_user_flags", [](Reader& r, std::string_view v, BoardConfig& c) {
         return r.Flags("new_user_flags", v, c.newUserFlags); }},
      {"new_user_areas", [](Reader& r, std::string_view v, BoardConfig& c) {
         std::string word = LowerCase(v);
         if (word != "all" && word != "none")
           return r.Fail("'new_user_areas' must be all or none, not \"" + std::string(v) + "\"");
         c.newUserAreas = word == "all";
         return true; }},
      {"sysop_level", [](Reader& r, std::string_view v, BoardConfig& c) {
         return r.Number("sysop_level", v, 0, 65535, c.sysopLevel); }},
      {"drop_file_level", [](Reader& r, std::string_view v, BoardConfig& c) {
         return r.YesNo("drop_file_level", v, c.dropFileLevel); }},
      {"drop_file_name", [](Reader& r, std::string_view v, BoardConfig& c) {
         std::string word = LowerCase(v);
         if (word != "real" && word != "alias")
           return r.Fail("'drop_file_name' must be real or alias, not \"" + std::string(v) + "\"");
         c.dropFileAlias = word == "alias";
         return true; }},
      {"sysop_area", [](Reader& r, std::string_view v, BoardConfig& c) {
         // 0, the default, is allowed although no [area N] section can have that number.
         return r.Number("sysop_area", v, 0, kMaxAreas, c.sysopArea); }},
      {"date_day_first", [](Reader& r, std::string_view v, BoardConfig& c) {
         return r.YesNo("date_day_first", v, c.dateDayFirst); }},
      {"hide_sysop", [](Reader& r, std::string_view v, BoardConfig& c) {
         return r.YesNo("hide_sysop", v, c.hideSysopActivity); }},
      {"umask", [](Reader& r, std::string_view v, BoardConfig& c) {
         // The value is read as octal with or without leading zeros: "27" and "027" both give 23
         // in decimal.
         return r.Octal("umask", v, 0777, c.umask); }},
  };
  return keys;
}

// Works as BoardKeys does, but the actions fill the area whose section is being read.
const std::vector<std::pair<std::string, AreaKey>>& AreaKeys() {
  static const std::vector<std::pair<std::string, AreaKey>> keys = {
      {"name", [](Reader& r, std::string_view v, AreaConfig& a) {
         return r.Text("name", v, kAreaNameMax, &AreaConfig::name, a); }},
      {"tag", [](Reader& r, std::string_view v, AreaConfig& a) {
         return r.Text("tag", v, kQwkTagMax, &AreaConfig::qwkTag, a); }},
      {"base", [](Reader& r, std::string_view v, AreaConfig& a) {
         // A value that ends in a slash names a directory and leaves no file name to serve as the
         // stem. Without this key the area keeps the path set at its header.
         if (v.empty() || v.back() == '/') return r.Fail("'base' needs a file path stem");
         a.basePath = r.Absolute(v);
         return true; }},
      {"kind", [](Reader& r, std::string_view v, AreaConfig& a) {
         return r.Number("kind", v, 0, 3, a.messageKind); }},
      {"netmail", [](Reader& r, std::string_view v, AreaConfig& a) {
         return r.YesNo("netmail", v, a.netmail); }},
      {"network", [](Reader& r, std::string_view v, AreaConfig& a) {
         return r.YesNo("network", v, a.network); }},
      {"level", [](Reader& r, std::string_view v, AreaConfig& a) {
         return r.Number("level", v, 0, 65535, a.accessLevel); }},
      {"flags", [](Reader& r, std::string_view v, AreaConfig& a) {
         return r.Flags("flags", v, a.accessFlags); }},
      {"key", [](Reader& r, std::string_view v, AreaConfig& a) {
         // The highest key accepted is one below kNoPrivateMailKey, so the file cannot set that
         // value itself.
         return r.Number("key", v, 0, kNoPrivateMailKey - 1, a.privateMailKey); }},
      {"selected", [](Reader& r, std::string_view v, AreaConfig& a) {
         std::string word = LowerCase(v);
         if (word != "new" && word != "all")
           return r.Fail("'selected' must be new or all, not \"" + std::string(v) + "\"");
         a.selectedForAll = word == "all";
         return true; }},
  };
  return keys;
}

// Serves both tables, taking the action's type from the table. name must already be in lower case.
// The pointer leads into the table itself, as the loop binds by reference, and stays good because
// both tables are static. Null means an unknown key.
template <typename Keys>
const typename Keys::value_type::second_type* FindKey(const Keys& keys, const std::string& name) {
  for (const auto& [key, apply] : keys)
    if (key == name) return &apply;
  return nullptr;
}

enum class Section { kNone, kBoard, kArea };

}  // namespace

// Applies the lines in order to a config of its own and stops at the first fault. Names are
// finished and missing settings filled in only after the last line, since keys may come in any
// order. The caller's config is replaced at the very end, so a failure leaves it as it was.
bool LoadBoardConfig(const std::string& path, BoardConfig& config, std::string& error) {
  Reader reader;
  reader.fileName = path;
  std::string bytes;
  // Returns without fail(), which would overwrite error with the reader's message, still empty at
  // this point.
  if (!ReadWholeFile(path, bytes, error)) return false;
  std::istringstream in(bytes);
  // With an error code given, fs::absolute reports a failing system call there and does not throw.
  std::error_code ignored;
  fs::path absolute = fs::absolute(path, ignored).lexically_normal();
  reader.directory = absolute.parent_path().string();
  if (reader.directory.empty() || reader.directory.back() != '/') reader.directory += '/';

  BoardConfig loaded;
  loaded.configFile = absolute.string();
  loaded.boardDirectory = reader.directory;
  // These note that a key was given, for settings that are required or whose default is worked out
  // after the loop.
  bool haveSystem = false, haveModule = false, haveNodes = false, haveDisplay = false;
  bool haveUsers = false, haveLog = false, havePasswords = false;
  std::set<int> areaNumbers;
  Section section = Section::kNone;
  std::string text;
  // Used as "return reader.Fail(...), fail();": the comma runs Fail first, so its message is there
  // to be copied.
  auto fail = [&] {
    error = reader.error;
    return false;
  };

  while (std::getline(in, text)) {
    ++reader.line;
    // A view into text, good until the next getline. An action that keeps a value has to copy it.
    std::string_view line = Trim(text);
    // A # starts a comment only at the front of a line; in "name = Board #1" it is part of the
    // name.
    if (line.empty() || line.front() == '#') continue;

    if (line.front() == '[') {
      if (line.back() != ']') return reader.Fail("a section needs a closing ]"), fail();
      // The length is at least 2 here, as a lone "[" has failed the check for the closing bracket,
      // so the subtraction cannot wrap.
      std::string name = LowerCase(Trim(line.substr(1, line.size() - 2)));
      if (name == "board") {
        section = Section::kBoard;
        continue;
      }
      // A blank must follow the word: "[Area 5]" is taken, while "[area]", "[area5]" and "[areas]"
      // fall through to the unknown section.
      if (name.rfind("area", 0) == 0 && name.size() > 4 && (name[4] == ' ' || name[4] == '\t')) {
        int number = 0;
        if (!reader.Number("area", Trim(std::string_view(name).substr(4)), 1, kMaxAreas, number))
          return fail();
        if (!areaNumbers.insert(number).second)
          return reader.Fail("area " + std::to_string(number) + " is given twice"), fail();
        AreaConfig area;
        area.number = number;
        // The default for an area without 'base': area 5 of a config file in "/b/" gets
        // "/b/msgbase/area5".
        area.basePath = reader.Absolute("msgbase/area" + std::to_string(number));
        loaded.areas.push_back(area);
        reader.area = static_cast<int>(loaded.areas.size()) - 1;
        section = Section::kArea;
        continue;
      }
      return reader.Fail("unknown section [" + std::string(Trim(line.substr(1, line.size() - 2))) +
                         "]"), fail();
    }

    // The first = divides the line, so a value may hold more of them.
    size_t equals = line.find('=');
    if (equals == std::string_view::npos)
      return reader.Fail("expected key = value, not \"" + std::string(line) + "\""), fail();
    std::string key = LowerCase(Trim(line.substr(0, equals)));
    std::string_view value = Trim(line.substr(equals + 1));

    if (section == Section::kNone)
      return reader.Fail("'" + key + "' stands before [board] or [area N]"), fail();
    if (section == Section::kBoard) {
      const BoardKey* apply = FindKey(BoardKeys(), key);
      if (!apply) return reader.Fail("unknown key '" + key + "' in [board]"), fail();
      if (!(*apply)(reader, value, loaded)) return fail();
      haveSystem |= key == "system";
      haveModule |= key == "module";
      haveNodes |= key == "nodes";
      haveDisplay |= key == "display";
      haveUsers |= key == "users";
      haveLog |= key == "log";
      havePasswords |= key == "passwords";
    } else {
      const AreaKey* apply = FindKey(AreaKeys(), key);
      if (!apply) return reader.Fail("unknown key '" + key + "' in [area]"), fail();
      // The last area is the one being read, because areas are added only at their own header and
      // that header switches the section.
      if (!(*apply)(reader, value, loaded.areas.back())) return fail();
    }
  }
  if (!reader.FinishTexts(loaded)) return fail();

  // The directories the board cannot run without; the rest have defaults.
  if (!haveSystem) return reader.Fail("[board] needs 'system', the system directory"), fail();
  // Failures from here on carry the number of the file's last line, as no single line is to blame.
  if (!haveModule) return reader.Fail("[board] needs 'module', the module directory"), fail();
  // The default goes through the key's own action and so gets the same full path and length check
  // as a value from the file.
  if (!haveNodes && !(*FindKey(BoardKeys(), "nodes"))(reader, "node%d/", loaded)) return fail();
  // The default needs a check of its own: a system directory of 100 characters is within its limit
  // of 127 but too long for the 79 of a display directory.
  if (!haveDisplay) {
    loaded.displayDirectory = loaded.systemDirectory;
    if (loaded.displayDirectory.size() > kDisplayDirectoryMax)
      return reader.Fail("the display directory (the system directory) is longer than " +
                         std::to_string(kDisplayDirectoryMax) + " characters"), fail();
  }
  if (!haveUsers) loaded.userFile = reader.Absolute("users.dat");
  if (!haveLog) loaded.logFile = reader.Absolute("board.log");
  // Waits until here because 'module' may stand below 'module_file'. A relative name is joined to
  // the module directory; an absolute one replaces it.
  if (!loaded.moduleFile.empty())
    loaded.moduleFile = (fs::path(loaded.moduleDirectory) / loaded.moduleFile).lexically_normal().string();
  // The default lies beside the user file, so userFile must be settled first: "/b/data/users.dat"
  // gives "/b/data/passwords.dat".
  if (!havePasswords)
    loaded.passwordFile = (fs::path(loaded.userFile).parent_path() / "passwords.dat").string();

  config = std::move(loaded);
  return true;
}

// Pads with zeros to three digits and never cuts: 7 gives "007", 511 gives "777". The buffer has
// room for the 11 digits of a 32-bit value.
std::string OctalText(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%03o", value);
  return text;
}

// "AC" gives bits 0 and 2, which is 5; order, case and repeats make no difference. Blanks or
// commas between letters are refused. flags is written only once all letters have passed.
bool ParseFlagLetters(std::string_view letters, uint32_t& flags) {
  uint32_t parsed = 0;
  for (char c : letters) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return false;
    parsed |= 1u << (c - 'A');
  }
  flags = parsed;
  return true;
}

// The reverse of ParseFlagLetters: 5 gives "AC". Bits 26 and up have no letter and are left out.
std::string FlagLetters(uint32_t flags) {
  std::string letters;
  for (int bit = 0; bit < 26; ++bit)
    if (flags & (1u << bit)) letters += static_cast<char>('A' + bit);
  return letters;
}

// Text that is a number as a whole is looked up by number alone, so a tag made only of digits is
// not found by it; "12a" is compared as a tag. Of several areas with the same tag the first in the
// file wins. Case is ignored for ASCII letters only. The pointer leads into config.areas and is
// good only while that vector stays unchanged.
const AreaConfig* FindArea(const BoardConfig& config, std::string_view numberOrTag) {
  int number = 0;
  auto [end, fault] = std::from_chars(numberOrTag.data(), numberOrTag.data() + numberOrTag.size(), number);
  bool byNumber = !numberOrTag.empty() && fault == std::errc() &&
                  end == numberOrTag.data() + numberOrTag.size();
  std::string tag = LowerCase(numberOrTag);
  for (const AreaConfig& area : config.areas)
    if (byNumber ? area.number == number : LowerCase(area.qwkTag) == tag) return &area;
  return nullptr;
}

// For node 3, "/b/node%d/" becomes "/b/node3/". Only the text is made, no directory is created,
// and a pattern without the mark comes back unchanged.
std::string NodeDirectory(const BoardConfig& config, int node) {
  std::string directory = config.nodeDirectory;
  size_t at = directory.find(kNodeMark);
  if (at != std::string::npos) directory.replace(at, 2, std::to_string(node));
  return directory;
}

}  // namespace board
