// Placeholder: replaced by the console's own work.
#include "board/console.h"

namespace board {
// State behind the console. The connection is kept as a plain pointer and not owned here, so it
// must outlive the last Print, which writes through it.
struct Console::Impl {
  Connection* connection;
  ConsoleOptions options;
  std::function<void()> hangUp, idle;
  std::function<bool(uint16_t)> keyHandler;
};
uint8_t ColourOfCode(uint8_t) { return 0; }
Console::Console(Connection& connection, ConsoleOptions options)
    : impl_(std::make_shared<Impl>(Impl{&connection, options, {}, {}, {}})) {}
void Console::SetHangUp(std::function<void()> f) { impl_->hangUp = std::move(f); }
void Console::SetIdle(std::function<void()> f) { impl_->idle = std::move(f); }
void Console::SetKeyHandler(std::function<bool(uint16_t)> f) { impl_->keyHandler = std::move(f); }
const ConsoleOptions& Console::Options() const { return impl_->options; }
void Console::Print(std::string_view text) { impl_->connection->Write(text); }
void Console::SetColor(uint8_t) {}
void Console::GotoXY(int, int) {}
void Console::ClearEol() {}
void Console::MoreReset() {}
bool Console::MoreCheck() { return true; }
void Console::Flush() {}
// Answers at once with the first of the accepted keys, without reading input: "YN" gives 'Y', and
// an empty string gives 0.
char Console::Hotkey(const char* keys) { return keys[0]; }
char Console::GetKey() { return 0; }
// Stores an empty string whatever the two sizes say, so buffer needs room for at least one byte.
void Console::Input(char* buffer, int, int) { buffer[0] = 0; }
int Console::Ask(int defaultYes) { return defaultYes; }
void Console::WaitForEnter() {}
// Gives null, so the result cannot be dereferenced to build a Console.
std::unique_ptr<Connection> MakeStdioConnection() { return nullptr; }
}  // namespace board
