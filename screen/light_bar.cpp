// Placeholder until the light-bar list lands.
#include "screen/light_bar.h"

#include "host/host.h"

char RunLightBar(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {
  return HostHotkey("-!");
}
