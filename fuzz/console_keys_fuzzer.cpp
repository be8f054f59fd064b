// The terminal's key decoding and output: the input is one byte of
// settings, then the caller's bytes, then a text to show, the last two
// parted by the piece mark. Settings: bit 0 UTF-8, bit 1 ANSI, bit 2 a
// pause after each ESC, bit 3 a pause after every byte (sequences cut
// short), the high nibble the line editor's length and the screen's lines.
// Each reader of the console (hot keys, polling, the line editor in its
// three modes, yes/no, Enter, the more prompt) reads the bytes until the
// line drops, each on a console of its own.
//
// Beyond the sanitizers: a hot key is one of its set; the line editor keeps
// to its length and mode; a plain caller never receives an escape; nothing
// but line ends, back-space and the bell goes out as a control byte; and a
// UTF-8 terminal gets UTF-8.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "board/terminal/connection.h"
#include "board/terminal/console.h"
#include "fuzz/fuzz_support.h"

namespace {

struct Settings {
  board::ConsoleOptions console;
  bool pauseAfterEscape = false;
  bool pauseAfterEveryByte = false;
  int lineLength = 0;
};

// The caller's line: the bytes in order, pauses as the settings ask, then
// the line drops. What the board writes is kept.
class FuzzedLine : public board::Connection {
 public:
  FuzzedLine(const std::string& bytes, const Settings& settings) : bytes_(bytes), settings_(settings) {}

  int ReadByte(int) override {
    if (pause_) {
      pause_ = false;
      return board::kNoByte;
    }
    if (next_ >= bytes_.size()) return board::kHungUp;
    uint8_t byte = static_cast<uint8_t>(bytes_[next_++]);
    pause_ = settings_.pauseAfterEveryByte || (settings_.pauseAfterEscape && byte == 0x1B);
    return byte;
  }
  bool Write(std::string_view bytes) override {
    written.append(bytes);
    return true;
  }

  std::string written;

 private:
  const std::string& bytes_;
  const Settings& settings_;
  size_t next_ = 0;
  bool pause_ = false;
};

struct LineDropped {};

// Runs read on a console of its own again and again until the line drops;
// returns what the console wrote.
std::string UntilTheLineDrops(const std::string& keys, const Settings& settings,
                              const std::function<void(board::Console&)>& read) {
  FuzzedLine line(keys, settings);
  board::Console console(line, settings.console);
  console.SetHangUp([] { throw LineDropped{}; });
  console.SetKeyHandler([](uint16_t key) { return key == kKeyAltJ; });
  try {
    for (;;) read(console);
  } catch (const LineDropped&) {
  }
  console.Flush();
  return line.written;
}

bool AcceptedInMode(int mode, unsigned char c) {
  if (mode == 3) return c >= '0' && c <= '9';
  if (mode == 2) return std::isalnum(c) || (c != 0 && std::strchr("!#$%&'()-@^_`{}~.:\\", c));
  return (c >= 0x20 && c < 0x7F) || c >= 0x80;
}

bool ValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    int extra = lead < 0x80 ? 0 : lead < 0xC0 ? -1 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : -1;
    if (extra < 0) return false;
    for (; extra > 0; --extra)
      if (++i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return false;
  }
  return true;
}

void RequireSoundOutput(const std::string& out, const Settings& settings) {
  for (unsigned char c : out) {
    bool allowedControl =
        c == '\r' || c == '\n' || c == '\b' || c == '\a' || (c == 0x1B && settings.console.ansi);
    fuzz::Require(c >= 0x20 || allowedControl,
                  "no control byte reaches the caller but line ends, back-space and the bell");
    fuzz::Require(c != 0x7F, "no DEL reaches the caller");
  }
  if (settings.console.utf8) fuzz::Require(ValidUtf8(out), "a UTF-8 terminal gets UTF-8");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Settings settings;
  settings.console.utf8 = data[0] & 1;
  settings.console.ansi = data[0] & 2;
  settings.pauseAfterEscape = data[0] & 4;
  settings.pauseAfterEveryByte = data[0] & 8;
  settings.lineLength = data[0] >> 4;
  settings.console.screenLines = settings.lineLength * 2;  // 0: no size given (24 lines)
  std::vector<std::string> pieces = fuzz::Pieces(data + 1, size - 1, 2);
  const std::string& keys = pieces[0];
  std::vector<std::string> outputs;

  for (const char* set : {"YN\r", "", "12346789\x1b-"}) {
    outputs.push_back(UntilTheLineDrops(keys, settings, [set](board::Console& console) {
      char key = console.Hotkey(set);
      fuzz::Require(*set == 0 || (key != 0 && std::strchr(set, key)), "a hot key is one of its set");
    }));
  }
  outputs.push_back(UntilTheLineDrops(keys, settings, [](board::Console& console) { console.GetKey(); }));
  for (int mode : {0, 2, 3}) {
    outputs.push_back(UntilTheLineDrops(keys, settings, [&](board::Console& console) {
      char buffer[17];
      std::memset(buffer, 0x55, sizeof buffer);
      console.Input(buffer, settings.lineLength, mode);
      size_t length = strnlen(buffer, sizeof buffer);
      fuzz::Require(length <= static_cast<size_t>(settings.lineLength), "a line typed keeps to its length");
      for (size_t i = 0; i < length; ++i)
        fuzz::Require(AcceptedInMode(mode, static_cast<unsigned char>(buffer[i])), "a line typed keeps to its mode");
    }));
  }
  outputs.push_back(UntilTheLineDrops(keys, settings, [](board::Console& console) {
    int answer = console.Ask(1);
    fuzz::Require(answer == 0 || answer == 1, "an answer is yes or no");
  }));
  outputs.push_back(UntilTheLineDrops(keys, settings, [](board::Console& console) { console.WaitForEnter(); }));
  outputs.push_back(UntilTheLineDrops(keys, settings, [](board::Console& console) {
    console.Print("line\n");
    console.MoreCheck();
  }));
  // The text to show goes out once (its tabs read keys); then the keys are
  // read as the main menu reads them.
  bool shown = false;
  outputs.push_back(UntilTheLineDrops(keys, settings, [&](board::Console& console) {
    if (!shown) console.Print(pieces[1]);
    shown = true;
    console.Hotkey("\r");
  }));
  for (const std::string& out : outputs) RequireSoundOutput(out, settings);
  return 0;
}
