// Placeholder until the screen toolkit lands.
#include "screen/wait_key_with_clock.h"

#include "host/host.h"

char WaitKeyWithClock(const char* keys, uint8_t, int16_t, int16_t, uint8_t, int16_t) {
  return HostHotkey(keys);
}
