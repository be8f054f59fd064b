// Placeholder: replaced by the message base's own work.
#include "board/message_base.h"

namespace board {
struct MessageBase::Impl { std::string error; };
MessageBase::MessageBase(const BoardConfig&) : impl_(std::make_unique<Impl>()) {}
// Defaulted here, below Impl's definition, because destroying it through a unique_ptr needs the
// complete type.
MessageBase::~MessageBase() = default;
bool MessageBase::ReadArea(uint16_t, AreaRecord&) const { return false; }
uint32_t MessageBase::GetLastRead(uint16_t, uint32_t, const std::string&) { return 0; }
void MessageBase::SetLastRead(uint16_t, uint32_t, const std::string&, uint32_t) {}
// Both reads report no message and leave the caller's header as it was.
bool MessageBase::ReadMessage(MessageHeader&, uint16_t, uint32_t) { return false; }
bool MessageBase::ReadNextMessage(MessageHeader&, uint16_t) { return false; }
// Ends the text at once, whatever the size given, so text must point to at least one writable
// byte.
void MessageBase::MessageText(const MessageHeader&, char* text, int) { text[0] = 0; }
long MessageBase::PostMessage(const std::string&, const std::string&, const std::string&, uint16_t,
                              bool, const std::string&) { return -1; }
// The reference stays valid only as long as this object, which owns the string through impl_.
const std::string& MessageBase::LastError() const { return impl_->error; }
}  // namespace board
