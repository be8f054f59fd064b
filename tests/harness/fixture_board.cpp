/*
 * Keeps a board's settings and areas in memory and turns them into files under a temporary
 * directory when they are first needed. Setting() and Area() only change that memory and mark the
 * loaded configuration stale; Config() then writes board.cfg and loads it again. Message(),
 * ForeignMessage() and MessageCount() go through Config() first, so areas must be described before
 * they are used. The const readers look straight at the files and write no configuration.
 */
#include "tests/harness/fixture_board.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "board/jam/jam_crc.h"
#include "board/jam/jam_writer.h"
#include "board/msgbase/message_base.h"
#include "board/users/user_file.h"

namespace harness {

namespace fs = std::filesystem;

namespace {
// Bit 0 gives A and bit 25 gives Z, so flags 5 (bits 0 and 2) become "AC". Zero gives an empty
// string, and bits 26 to 31 have no letter and are dropped.
std::string FlagLetters(uint32_t flags) {
  std::string letters;
  for (int bit = 0; bit < 26; ++bit)
    if (flags & (1u << bit)) letters += static_cast<char>('A' + bit);
  return letters;
}
const char* YesNo(bool value) { return value ? "yes" : "no"; }
}  // namespace

FixtureBoard::FixtureBoard() {
  // mkdtemp replaces the X's in place, so this must be a writable array, and dir_ is taken from it
  // only after the call.
  char pattern[] = "/tmp/vq-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a temporary board directory");
  dir_ = std::string(pattern) + "/";
  for (const char* sub : {"system", "module", "node1", "node2", "display", "msgbase", "upload"})
    fs::create_directories(dir_ + sub);
  WriteFile("module/VELQUIN.INI", "");
  settings_ = {{"name", "Fixture Board"}, {"sysop", "Sam Sysop"},  {"system", "system/"},
               {"module", "module/"},     {"nodes", "node%d/"},    {"display", "display/"},
               {"users", "users.dat"},    {"log", "board.log"},    {"address", "2:280/464"}};
}

FixtureBoard::~FixtureBoard() {
  // The error_code overload reports a failed removal here instead of throwing, which in a
  // destructor would end the test program.
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

// Appends without looking for the key: the same key given twice leaves two lines, in call order.
// After NoIni() the file reads as empty, so this brings it back with the new key alone.
FixtureBoard& FixtureBoard::Ini(const std::string& key, const std::string& value) {
  std::string ini = ReadFile("module/VELQUIN.INI");
  ini += key + "=" + value + "\r\n";
  WriteFile("module/VELQUIN.INI", ini);
  return *this;
}

FixtureBoard& FixtureBoard::NoIni() {
  std::error_code ignored;
  fs::remove(dir_ + "module/VELQUIN.INI", ignored);
  return *this;
}

FixtureBoard& FixtureBoard::Area(const AreaSpec& area) {
  areas_.push_back(area);
  // A reference obtained from Config() earlier still names the same object, but shows the new area
  // only after Config() runs again.
  configLoaded_ = false;
  return *this;
}

FixtureBoard& FixtureBoard::Setting(const std::string& key, const std::string& value) {
  settings_[key] = value;
  configLoaded_ = false;
  return *this;
}

// settings_ is a map, so the [board] keys come out sorted by name, while areas keep the order in
// which they were added.
void FixtureBoard::WriteConfigFile() {
  std::ostringstream out;
  out << "[board]\n";
  for (const auto& [key, value] : settings_) out << key << " = " << value << "\n";
  for (const AreaSpec& area : areas_) {
    out << "\n[area " << area.number << "]\n"
        << "name = " << area.name << "\n"
        << "tag = " << area.qwkTag << "\n"
        << "base = msgbase/area" << area.number << "\n"
        << "kind = " << static_cast<int>(area.messageKind) << "\n"
        << "netmail = " << YesNo(area.netmail) << "\n"
        << "network = " << YesNo(area.network) << "\n"
        << "level = " << area.accessLevel << "\n"
        << "flags = " << FlagLetters(area.accessFlags) << "\n"
        << "key = " << area.privateMailKey << "\n";
    // Written only when it is not the default, so that a board of an
    // earlier build, which knows no such key, reads the file too.
    if (area.selectedForAll) out << "selected = all\n";
  }
  WriteFile("board.cfg", out.str());
}

const board::BoardConfig& FixtureBoard::Config() {
  if (!configLoaded_) {
    WriteConfigFile();
    std::string error;
    // Starts from a blank configuration so that nothing of an earlier load stays. configLoaded_ is
    // set only after a load succeeds, so a failed one is tried again at the next call.
    config_ = board::BoardConfig{};
    if (!board::LoadBoardConfig(ConfigPath(), config_, error))
      throw std::runtime_error("fixture board config: " + error);
    configLoaded_ = true;
  }
  return config_;
}

long FixtureBoard::Message(int area, const MessageSpec& message) {
  // PostMessage below is given no reply number, so a replyTo would be lost without notice.
  if (message.replyTo != 0) throw std::logic_error("a fixture reply is a ForeignMessage");
  board::MessageBase base(Config());
  // PostMessage takes the text as a file's path. The file is removed before the result is checked,
  // so a failed post does not leave it behind either.
  std::string work = dir_ + "fixture-msgtmp";
  WriteFile("fixture-msgtmp", message.text);
  long number = base.PostMessage(message.from, message.to, message.subject,
                                 static_cast<uint16_t>(area), message.isPrivate, work);
  std::error_code ignored;
  fs::remove(work, ignored);
  if (number < 0) throw std::runtime_error("fixture message not posted: " + base.LastError());
  return number;
}

long FixtureBoard::ForeignMessage(int area, const MessageSpec& message) {
  namespace jam = board::jam;
  jam::NewMessage stored;
  stored.subfields = {{jam::kSenderName, 0, message.from},
                      {jam::kReceiverName, 0, message.to},
                      {jam::kSubject, 0, message.subject}};
  // JAM programs look for a receiver by the CRC of the lower-cased name, so this must be made from
  // the same name as the receiver subfield.
  stored.toCrc = jam::LowerCaseCrc(message.to);
  stored.attribute = jam::kAttrLocal | jam::kAttrTypeLocal | (message.isPrivate ? jam::kAttrPrivate : 0);
  stored.replyTo = message.replyTo;
  // "Hi\r\n" is stored as "Hi\r". A text with bare LF line ends would lose its line breaks: "a\nb"
  // becomes "ab".
  for (char c : message.text)
    if (c != '\n') stored.text += c;  // JAM ends lines with CR alone
  // Called for its effect alone: board.cfg is written and loaded if it is stale, and a bad one
  // throws before the base is touched.
  Config();
  fs::create_directories(dir_ + "msgbase");
  uint32_t number = 0;
  const std::string stem = dir_ + "msgbase/area" + std::to_string(area);
  if (jam::Status status = jam::AddMessages(stem, {stored}, 0, number); !status.ok())
    throw std::runtime_error("fixture message not added: " + status.message());
  return number;
}

std::string FixtureBoard::ReadFile(const std::string& relativePath) const {
  std::ifstream in(dir_ + relativePath, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void FixtureBoard::WriteFile(const std::string& relativePath, const std::string& bytes) const {
  fs::path path = dir_ + relativePath;
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool FixtureBoard::Exists(const std::string& relativePath) const {
  return fs::exists(dir_ + relativePath);
}

// Opens the base anew for each count and walks it from the first message found until a read fails,
// passing the same header along from one read to the next.
size_t FixtureBoard::MessageCount(int area) {
  board::MessageBase base(Config());
  MessageHeader header{};
  size_t count = 0;
  for (bool found = base.ReadMessage(header, static_cast<uint16_t>(area), 0); found;
       found = base.ReadNextMessage(header, static_cast<uint16_t>(area)))
    ++count;
  return count;
}

std::vector<ActivityRecord> FixtureBoard::ActivityLog() const {
  std::string bytes = ReadFile(std::string("module/") + kActivityLogFile);
  // The division drops a partial record at the end, so two records and a few bytes give two. A
  // missing or empty log gives an empty vector, for which the copy is skipped.
  std::vector<ActivityRecord> records(bytes.size() / sizeof(ActivityRecord));
  if (!records.empty()) std::memcpy(records.data(), bytes.data(), records.size() * sizeof(ActivityRecord));
  return records;
}

// EXPECT is used since gtest's ASSERT macros need a void function. After a failure the test goes
// on with what user then holds, zeroed at the start. The path stays users.dat whatever
// Setting("users") says.
UserRecord FixtureBoard::StoredUser(uint16_t number) const {
  board::UserFile users(dir_ + "users.dat");
  UserRecord user{};
  std::string error;
  EXPECT_TRUE(users.Load(number, user, error)) << error;
  return user;
}

// present is checked apart from the status, because a read may succeed without finding the number.
board::jam::Message FixtureBoard::StoredMessage(int area, uint32_t number) const {
  board::jam::Reader reader;
  board::jam::Message message;
  bool present = false;
  EXPECT_TRUE(reader.Open(dir_ + "msgbase/area" + std::to_string(area)).ok());
  EXPECT_TRUE(reader.ReadNumber(number, message, present).ok());
  EXPECT_TRUE(present) << "message " << number << " of area " << area;
  return message;
}

void FixtureBoard::InstallModule() const {
  // Without overwrite_existing a second call on the same board would throw.
  fs::copy_file(VELQUIN_MODULE_FILE, ModuleDir() + "velquin.so", fs::copy_options::overwrite_existing);
}

std::string Door32Sys(const std::string& name, int level, int node, const std::string& alias) {
  return "2\r\n0\r\n38400\r\nTest BBS\r\n1\r\n" + name + "\r\n" + alias + "\r\n" + std::to_string(level) +
         "\r\n60\r\n1\r\n" + std::to_string(node) + "\r\n";
}

}  // namespace harness
