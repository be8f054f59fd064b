// Texts that other callers typed (names, addressees, file names), as they
// may be shown: a byte the board would act on (a colour code, a clear
// screen, a back-space, a wait for Enter), or an escape sequence as a
// whole, is shown as ".", so such a text cannot drive anyone's screen.
#pragma once

#include <string>
#include <string_view>

#include "host/control_bytes.h"

inline std::string ShownText(std::string_view text) { return ReplaceControlBytes(text, '.'); }
