/*
 * Carries out one action on the user file, from the command line to the exit status.
 * RunUsersCommand checks the shape of the line before it loads the config, then hands one UserFile
 * to the function for the action. Options are parsed before a record is touched, and a caller
 * named on the line is looked up through FindUser. Usage ends a line that cannot be taken, Fail a
 * command that went wrong; both give the exit status, so the functions return their result
 * directly. Beside the user file, an action may write the offered areas, the password file or the
 * last-read pointers, and a step already stored is not undone when a later one fails.
 */
#include "board/users/users_command.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/config/board_config.h"
#include "board/config/board_text.h"
#include "board/config/command_usage.h"
#include "board/config/umask.h"
#include "board/jam/jam_reader.h"
#include "board/msgbase/message_base.h"
#include "board/users/areas_for_everyone.h"
#include "board/users/caller_rights.h"
#include "board/users/offered_areas.h"
#include "board/users/password_file.h"
#include "board/users/password_hash.h"
#include "board/users/typed_password.h"
#include "board/users/user_file.h"

namespace board {
namespace {

// Shared by UsersUsage and Usage. The parsers below match these words by hand, so a new option has
// to be added in both places.
constexpr const char* kUsage =
    "usage: velquin-board users BOARD.CFG list | add NAME [--level N] [--flags LETTERS] [--key N] [--password] |\n"
    "                     set USER [--level N] [--flags LETTERS] [--key N] [--password] |\n"
    "                     reset USER (--area AREA | --all) (--first | --last | --since YYYY-MM-DD) |\n"
    "                     select AREA (--all | USER...) | unselect AREA (--all | USER...)\n"
    "USER is a caller's name or number, AREA an area's number or tag.";

// Private-mail keys a caller may hold: 0 (none) up to the key of areas
// without one, which no caller may hold.
constexpr long kHighestKey = kNoPrivateMailKey - 1;

int Fail(const std::string& message) {
  std::fprintf(stderr, "velquin-board users: %s\n", message.c_str());
  return kExitFailed;
}

int Usage(const std::string& problem) { return UsageError("users", problem, kUsage); }

// The whole text has to be the number: "12x" stops at the x and is refused, as are an empty text
// and a leading blank or plus sign. A number out of range may still be left in value, so use it
// only after true.
bool ParseNumber(std::string_view text, long low, long high, long& value) {
  auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && fault == std::errc() && end == text.data() + text.size() &&
         value >= low && value <= high;
}

// A name that fills its array has no closing zero, so strnlen stops at the array's end. The result
// is in the stored form; ShownText makes it fit to print.
std::string Name(const UserRecord& user) {
  return std::string(user.name, strnlen(user.name, sizeof user.name));
}

// The options of add and set; those not given stay empty.
struct Changes {
  // Empty is not 0: --level 0 sets the level to 0, while no --level leaves it alone in set and
  // takes the config's newUserLevel in add.
  std::optional<uint16_t> level;
  std::optional<uint32_t> flags;
  std::optional<uint16_t> key;
  bool password = false;  // read from the terminal or stdin
};

// On false, error says why and changes may be half filled. An option given twice counts as given
// last.
bool ParseChanges(const std::vector<std::string>& words, Changes& changes, std::string& error) {
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--password") {
      changes.password = true;
      continue;
    }
    // Tested before the value, so a mistyped last word is reported as unknown and not as lacking a
    // value. The comma in these returns sets error and gives back false.
    if (word != "--level" && word != "--flags" && word != "--key")
      return error = "unknown option: " + word, false;
    if (i + 1 >= words.size()) return error = word + " needs a value", false;
    // Takes the next word whatever it looks like and steps over it: in "--level --key 5" the word
    // --key is refused as a level.
    const std::string& value = words[++i];
    long number = 0;
    uint32_t flags = 0;
    if (word == "--level") {
      if (!ParseNumber(value, 0, 65535, number))
        return error = "--level needs a number from 0 to 65535, not \"" + value + "\"", false;
      changes.level = static_cast<uint16_t>(number);
    } else if (word == "--flags") {
      if (!ParseFlagLetters(value == "-" ? "" : value, flags))
        return error = "--flags takes letters A to Z (or - for none), not \"" + value + "\"", false;
      changes.flags = flags;
    } else {
      if (!ParseNumber(value, 0, kHighestKey, number))
        return error = "--key needs a number from 0 (none) to " + std::to_string(kHighestKey) + ", not \"" +
                       value + "\"",
               false;
      changes.key = static_cast<uint16_t>(number);
    }
  }
  return true;
}

// Reads the new password for name and makes its hash; the password itself
// is gone again when this returns.
jam::Status NewPasswordHash(const BoardConfig& config, const std::string& name, std::string& hash) {
  std::string password;
  jam::Status status = ReadNewPassword(config, name, password);
  if (status.ok()) status = HashPassword(password, hash);
  // Runs whether or not the steps above succeeded; a return placed before it would leave the
  // password in memory.
  ForgetPassword(password);
  return status;
}

std::string Describe(uint16_t number, const UserRecord& user, const BoardConfig& config) {
  std::string flags = FlagLetters(user.accessFlags);
  return "user " + std::to_string(number) + " " + ShownText(config, Name(user)) + ": level " +
         std::to_string(user.accessLevel) + ", flags " + (flags.empty() ? "-" : flags) +
         ", private-mail key " + std::to_string(user.privateMailKey);
}

// One bit stands for one area. Each turn of the inner loop clears the lowest bit still set: 44
// becomes 40, then 32, then 0, so that byte counts three.
int SelectedCount(const UserRecord& user) {
  int count = 0;
  for (uint8_t byte : user.combinedBoards)
    for (; byte; byte &= static_cast<uint8_t>(byte - 1)) ++count;
  return count;
}

int List(const BoardConfig& config, UserFile& users) {
  std::vector<UserRecord> all;
  std::string error;
  if (!users.LoadAll(all, error)) return Fail(error);
  // The widths have to match those of the row format below, where the name is a plain %s because
  // it is padded beforehand.
  std::printf("%5s  %-35s  %5s  %-6s  %5s  %4s  %5s  %9s  %7s  %6s\n", "User", "Name", "Level",
              "Flags", "Key", "ANSI", "Areas", "Downloads", "Uploads", "Posted");
  for (size_t i = 0; i < all.size(); ++i) {
    const UserRecord& user = all[i];
    std::string flags = FlagLetters(user.accessFlags);
    // Padded by characters, one a stored byte: shown in UTF-8 a name may take more bytes.
    const size_t characters = Name(user).size();
    // A name of 10 characters gets 25 blanks. The comparison keeps the unsigned subtraction from
    // wrapping when a name has more than 35.
    std::string name = ShownText(config, Name(user)) + std::string(characters < 35 ? 35 - characters : 0, ' ');
    std::printf("%5zu  %s  %5u  %-6s  %5u  %4s  %5d  %9u  %7u  %6u\n", i + 1, name.c_str(),
                user.accessLevel, flags.empty() ? "-" : flags.c_str(), user.privateMailKey,
                (user.userFlags & kUserFlagAnsi) ? "yes" : "no", SelectedCount(user),
                user.downloadCount, user.uploadCount, user.messagesPosted);
  }
  return 0;
}

// The order matters: whatever can be refused without a trace comes before users.Add. After it the
// caller exists, so the later failures say that he was added.
int Add(const BoardConfig& config, UserFile& users, const std::string& given,
        const std::vector<std::string>& options) {
  Changes changes;
  std::string error;
  if (!ParseChanges(options, changes, error)) return Usage(error);
  if (HasControlBytes(given)) return Fail("a name is one line of text without control characters");
  std::string name = StoredText(config, given);
  // The password is read and hashed first: a mistake in it adds nobody.
  std::string hash;
  if (changes.password) {
    if (jam::Status status = NewPasswordHash(config, name, hash); !status.ok()) return Fail(status.message());
  }
  NewUserDefaults defaults = NewUserDefaultsFor(config, name, changes.level.value_or(config.newUserLevel),
                                                changes.flags.value_or(config.newUserFlags));
  // The private-mail key has no default in the config: without --key a new caller gets 0, none.
  defaults.privateMailKey = changes.key.value_or(0);
  UserRecord user{};
  uint16_t number = 0;
  // From here on the record and number that this call hands back are used, not the words of the
  // command line.
  if (!users.Add(name, defaults, user, number, error)) return Fail(error);
  // His selection is made from the board's areas as they are now.
  jam::Status offered = OfferedAreasFile(OfferedAreasPath(config)).Update(number, [&](AreaBits& settled) {
    // Assigned and not merged, so anything noted earlier under this number is dropped.
    settled = FirstOffer(config, user.accessLevel, user.accessFlags);
    return jam::Status();
  });
  if (!offered.ok()) return Fail(offered.message() + "; the user was added");
  if (changes.password) {
    // The password is filed under the name as the record holds it, which is also how set files it.
    if (jam::Status status = PasswordFile(config.passwordFile).Set(Name(user), hash); !status.ok())
      return Fail(status.message() + "; the user was added without a password");
  }
  std::printf("Added %s; %d areas selected%s\n", Describe(number, user, config).c_str(),
              SelectedCount(user), changes.password ? "; password set" : "");
  return 0;
}

// A caller by name, or by number when no caller has that name.
bool FindUser(const BoardConfig& config, UserFile& users, const std::string& given,
              uint16_t& number, UserRecord& user, std::string& error) {
  bool found = false;
  std::string name = StoredText(config, given);
  // False means that the search itself failed, and then the number is not tried. A name that is
  // merely absent gives true with found left false.
  if (!users.Find(name, user, number, found, error)) return false;
  if (found) return true;
  long parsed = 0;
  // User numbers are 16 bits wide and start at 1, so 0 and 65536 end in the message below like an
  // unknown name.
  if (ParseNumber(given, 1, 65535, parsed)) {
    number = static_cast<uint16_t>(parsed);
    return users.Load(number, user, error);
  }
  error = "no user \"" + given + "\" in " + config.userFile;
  return false;
}

// The password and the record are stored separately, the password first. If the record's update
// then fails, the new password stays, which is why its success is printed at once.
int Set(const BoardConfig& config, UserFile& users, const std::string& who,
        const std::vector<std::string>& options) {
  Changes changes;
  std::string error;
  if (!ParseChanges(options, changes, error)) return Usage(error);
  // These test whether an option was given, not its value, so --level 0 or --flags - is change
  // enough.
  if (!changes.level && !changes.flags && !changes.key && !changes.password)
    return Usage("set needs --level, --flags, --key or --password");
  uint16_t number = 0;
  UserRecord changed{};
  if (!FindUser(config, users, who, number, changed, error)) return Fail(error);
  if (changes.password) {
    std::string hash;
    // Uses the name from the record, since who may be a number.
    jam::Status status = NewPasswordHash(config, Name(changed), hash);
    if (status.ok()) status = PasswordFile(config.passwordFile).Set(Name(changed), hash);
    if (!status.ok()) return Fail(status.message());
    std::printf("Set the password of user %u %s\n", number, ShownText(config, Name(changed)).c_str());
    if (!changes.level && !changes.flags && !changes.key) return 0;
  }
  // The callback changes the record Update hands it, not the copy FindUser read before a password
  // may have been typed. Only the fields given are set, so what another process stored meanwhile
  // in the others is kept.
  bool stored = users.Update(number, [&](UserRecord& user, std::string&) {
    if (changes.level) user.accessLevel = *changes.level;
    if (changes.flags) user.accessFlags = *changes.flags;
    if (changes.key) user.privateMailKey = *changes.key;
    // Brings the stored state out of the callback for the line printed below.
    changed = user;
    return true;
  }, error);
  if (!stored) return Fail(error);
  std::printf("Changed %s\n", Describe(number, changed, config).c_str());
  return 0;
}

// Where reset puts the pointers.
enum class Reset { kFirst, kLast, kSince };

// Midnight of a YYYY-MM-DD date as JAM keeps dates: local seconds since 1970.
bool ParseDate(const std::string& text, uint32_t& localSeconds) {
  std::tm fields{};
  long year = 0, month = 0, day = 0;
  // The length is tested first, which makes the fixed positions below exist. The last year is 2105
  // because 32-bit seconds run out in February 2106.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' ||
      !ParseNumber(std::string_view(text).substr(0, 4), 1970, 2105, year) ||
      !ParseNumber(std::string_view(text).substr(5, 2), 1, 12, month) ||
      !ParseNumber(std::string_view(text).substr(8, 2), 1, 31, day))
    return false;
  // A tm counts years from 1900 and months from 0: 2024-03-05 becomes 124, 2 and 5.
  fields.tm_year = static_cast<int>(year - 1900);
  fields.tm_mon = static_cast<int>(month - 1);
  fields.tm_mday = static_cast<int>(day);
  // timegm applies no time zone, so the result is the local clock reading that JAM dates hold:
  // 1970-01-02 gives 86400 wherever the board runs. mktime would shift it by the zone.
  std::time_t seconds = timegm(&fields);
  // timegm also carries impossible days over: 2024-02-31 comes back as 2 March, and 2 is not the
  // 31 that was asked for.
  if (fields.tm_mday != day) return false;  // 2024-02-31 and the like
  localSeconds = static_cast<uint32_t>(seconds);
  return true;
}

// The pointer for an area's base: before its first message, at its last,
// or just before the first message written on or after the date.
bool PointerFor(const AreaConfig& area, Reset reset, uint32_t since, uint32_t& pointer,
                std::string& error) {
  jam::Reader reader;
  jam::Status status = reader.Open(area.basePath);
  if (!status.ok()) return error = status.message(), false;
  // A base that starts at message 101 and has 20 slots ends at 120. An empty base gives 0, the
  // same as before the first message.
  uint32_t highest = reader.SlotCount() == 0 ? 0 : reader.Base().baseMsgNum + reader.SlotCount() - 1;
  pointer = reset == Reset::kLast ? highest : 0;
  if (reset != Reset::kSince) return true;
  // Stays when no message is new enough: the whole area then counts as read.
  pointer = highest;
  // Walks upward by message number and stops at the first date that fits. Later messages are not
  // looked at, so one with an older date beyond that point counts as unread too.
  for (uint32_t above = 0;;) {
    jam::Message message;
    bool found = false;
    if (status = reader.FindAbove(above, message, found); !status.ok()) return error = status.message(), false;
    if (!found) return true;
    if (message.fixed.dateWritten >= since) {
      // With message 5 written before the date and message 8 after it, the pointer is 7. It need
      // not be the number of a message that exists.
      pointer = message.fixed.messageNumber - 1;
      return true;
    }
    above = message.fixed.messageNumber;
  }
}

// Areas are handled one after another. An error ends the command there, and the areas already
// printed keep their new pointers.
int ResetPointers(const BoardConfig& config, UserFile& users, const std::string& who,
                  const std::vector<std::string>& options) {
  const AreaConfig* only = nullptr;
  bool all = false;
  std::optional<Reset> reset;
  uint32_t since = 0;
  for (size_t i = 0; i < options.size(); ++i) {
    const std::string& word = options[i];
    if (word == "--all") {
      all = true;
    } else if (word == "--first" || word == "--last") {
      // Of several among --first, --last and --since, the last on the line stands.
      reset = word == "--first" ? Reset::kFirst : Reset::kLast;
    } else if (word == "--area" || word == "--since") {
      if (i + 1 >= options.size()) return Usage(word + " needs a value");
      const std::string& value = options[++i];
      if (word == "--since") {
        if (!ParseDate(value, since)) return Usage("--since needs a date YYYY-MM-DD, not \"" + value + "\"");
        reset = Reset::kSince;
      } else if (!(only = FindArea(config, StoredText(config, value)))) {
        // The line itself is well formed, so this is a failure and not a usage error.
        return Fail("no area " + value + " (give its number or its tag)");
      }
    } else {
      return Usage("unknown option: " + word);
    }
  }
  // Exactly one of the two must be given: the sides are equal both when neither is there and when
  // both are.
  if (all == (only != nullptr)) return Usage("reset needs --area AREA or --all");
  if (!reset) return Usage("reset needs --first, --last or --since YYYY-MM-DD");

  std::string error;
  uint16_t number = 0;
  UserRecord user{};
  if (!FindUser(config, users, who, number, user, error)) return Fail(error);
  MessageBase base(config);
  for (const AreaConfig& area : config.areas) {
    // Compares addresses, which needs FindArea to return a pointer into config.areas itself; a
    // pointer to a copy would match nothing.
    if (!all && &area != only) continue;
    uint32_t pointer = 0;
    if (!PointerFor(area, *reset, since, pointer, error)) return Fail(error);
    if (!base.SetLastRead(static_cast<uint16_t>(area.number), number, Name(user), pointer))
      return Fail(base.LastError());
    std::printf("User %u, area %d (%s): last read %u\n", number, area.number,
                ShownText(config, area.qwkTag).c_str(), pointer);
  }
  return 0;
}

// What select or unselect did for one caller.
enum class SelectionChange { kChanged, kAlready, kClosed };

// Selects area for the caller (or unselects it) in his record and marks it
// offered to him, under the offered record's lock and then his record's,
// so no call of his that starts meanwhile offers it again. A selection
// needs a level and flags that open the area.
bool ChangeOneSelection(const BoardConfig& config, UserFile& users, const AreaConfig& area,
                        bool select, uint16_t number, UserRecord& user, SelectionChange& outcome,
                        std::string& error) {
  OfferedAreasFile offered(OfferedAreasPath(config));
  jam::Status status = offered.Update(number, [&](AreaBits& settled) -> jam::Status {
    bool stored = users.Update(number, [&](UserRecord& record, std::string&) {
      // Copied before the access test, so the caller of this function has the name, level and
      // flags for its message even when the area is closed to him.
      user = record;
      const uint16_t level = BoardLevel(config, Name(record), record.accessLevel);
      // Only selecting is tested; an area that no longer opens to him can still be unselected.
      if (select && !HasAccess(level, record.accessFlags, area.accessLevel, area.accessFlags)) {
        outcome = SelectionChange::kClosed;
        return true;  // written back as it was
      }
      // Has to be read before the bit is put, or the answer would be kAlready each time. With the
      // bit clear, select gives kChanged and unselect gives kAlready.
      outcome = HasAreaBit(record.combinedBoards, area.number) == select ? SelectionChange::kAlready
                                                                         : SelectionChange::kChanged;
      PutAreaBit(record.combinedBoards, area.number, select);
      return true;
    }, error);
    if (!stored) return jam::Status::Error(error);
    // True for unselect as well, since the mark means offered and not selected. A closed area is
    // left unmarked.
    if (outcome != SelectionChange::kClosed) PutAreaBit(settled, area.number, true);
    return {};
  });
  if (!status.ok()) error = status.message();
  return status.ok();
}

std::string AreaName(const BoardConfig& config, const AreaConfig& area) {
  return "area " + std::to_string(area.number) +
         (area.qwkTag.empty() ? "" : " (" + ShownText(config, area.qwkTag) + ")");
}

// All users are looked up before the first record is changed, so a mistyped name changes nobody.
// An error during the changes stops the run, and those already made stay.
int ChangeSelection(const BoardConfig& config, UserFile& users, bool select,
                    const std::string& areaGiven, const std::vector<std::string>& who) {
  const char* done = select ? "selected" : "unselected";
  const std::string command = select ? "select" : "unselect";
  const AreaConfig* area = FindArea(config, StoredText(config, areaGiven));
  if (!area) return Fail("no area " + areaGiven + " (give its number or its tag)");
  const std::string shownArea = AreaName(config, *area);
  if (area->netmail) return Fail(shownArea + " is a netmail area: it is never listed, so never selected");
  // A selection is a bit map of fixed size; a higher area has no bit in it for ChangeOneSelection
  // to set.
  if (area->number > kCombinedBoardsAreas)
    return Fail(shownArea + ": a caller's selection holds areas 1 to " +
                std::to_string(kCombinedBoardsAreas) + " only");
  // --all counts only as the sole word. Beside users it falls to the check below, which refuses
  // it.
  const bool everyone = who.size() == 1 && who.front() == "--all";
  for (const std::string& word : who)
    if (!everyone && word.starts_with("--"))
      return Usage(word == "--all" ? command + " takes --all or users, not both"
                                   : "unknown option: " + word);

  std::vector<uint16_t> numbers;
  std::string error;
  if (everyone) {
    long count = 0;
    if (!users.CountRecords(count, error)) return Fail(error);
    // Covers the callers counted just now; one added while the changes run is not among them.
    for (long number = 1; number <= count; ++number) numbers.push_back(static_cast<uint16_t>(number));
  } else {
    for (const std::string& given : who) {
      uint16_t number = 0;
      UserRecord user{};
      if (!FindUser(config, users, given, number, user, error)) return Fail(error);
      // A caller given twice, say by name and by number, stays in twice; if the area opens to him,
      // the second turn reports it as already done.
      numbers.push_back(number);
    }
  }

  int changed = 0, already = 0, closed = 0;
  for (uint16_t number : numbers) {
    UserRecord user{};
    SelectionChange outcome = SelectionChange::kChanged;
    if (!ChangeOneSelection(config, users, *area, select, number, user, outcome, error))
      return Fail(error);
    const std::string caller = "user " + std::to_string(number) + " " + ShownText(config, Name(user));
    if (outcome == SelectionChange::kClosed) {
      ++closed;
      // With --all, callers the area does not open to are expected and appear only in the total
      // below.
      if (!everyone)
        std::fprintf(stderr, "velquin-board users: %s: level %u and flags %s do not open %s "
                     "(level %u, flags %s): not selected\n", caller.c_str(), BoardLevel(config, Name(user), user.accessLevel),
                     FlagLetters(user.accessFlags).empty() ? "-" : FlagLetters(user.accessFlags).c_str(),
                     shownArea.c_str(), area->accessLevel,
                     FlagLetters(area->accessFlags).empty() ? "-" : FlagLetters(area->accessFlags).c_str());
      continue;
    }
    // The conditional yields one of the two counters itself, and the increment goes to that one.
    ++(outcome == SelectionChange::kChanged ? changed : already);
    if (!everyone)
      std::printf("%s: %s %s%s\n", caller.c_str(), shownArea.c_str(), done,
                  outcome == SelectionChange::kAlready ? " already" : "");
  }
  if (everyone) {
    std::printf("%s %s for %d of %zu callers", shownArea.c_str(), done, changed, numbers.size());
    if (already > 0) std::printf("; %d had it %s already", already, done);
    if (closed > 0) std::printf("; %d whose level or flags do not open it are left as they were", closed);
    std::printf("\n");
  }
  // One named caller refused makes the status 1, though the others were still handled. With --all
  // refusals leave it at 0.
  return !everyone && closed > 0 ? 1 : 0;
}

}  // namespace

const char* UsersUsage() { return kUsage; }

// The checks on argc stand before each use of argv, and all of them before the config is loaded,
// so a wrong line is answered without reading any file.
int RunUsersCommand(int argc, char** argv) {
  if (argc < 3) return Usage("give the board's board.cfg and what to do");
  if (IsOptionLike(argv[1])) return Usage("unknown option: " + std::string(argv[1]));
  const std::string command = argv[2];
  if (command != "list" && command != "add" && command != "set" && command != "reset" &&
      command != "select" && command != "unselect")
    return Usage("no action '" + command + "'");
  // Ensures that ChangeSelection gets at least one word after the area.
  if ((command == "select" || command == "unselect") && argc < 5)
    return Usage(command + " needs --all or the users");
  if (command == "list" && argc != 3) return Usage("list takes nothing more");
  if (command != "list" && (argc < 4 || IsOptionLike(argv[3])))
    return Usage(command + (command == "add" ? " needs a name" : command == "set" || command == "reset" ? " needs a user" : " needs an area"));
  BoardConfig config;
  std::string error;
  if (!LoadBoardConfig(argv[1], config, error)) return Fail(error);
  ApplyUmask(config.umask);  // before the command makes any file
  UserFile users(config.userFile);
  if (command == "list") return List(config, users);
  // list has returned by now and the other actions have at least four words, so the range cannot
  // start beyond its end; it is empty when nothing follows the name.
  std::vector<std::string> options(argv + 4, argv + argc);
  if (command == "add") return Add(config, users, argv[3], options);
  if (command == "set") return Set(config, users, argv[3], options);
  if (command == "reset") return ResetPointers(config, users, argv[3], options);
  return ChangeSelection(config, users, command == "select", argv[3], options);
}

}  // namespace board
