// DOS and interrupt calls. On this system there is no DOS: every call
// comes back with AX = "invalid function". Tests give other answers.
#pragma once

#include "host/services.h"

namespace board {

class DosAnswers {
 public:
  virtual ~DosAnswers() = default;
  virtual void DosCall(DosRegisters& registers) { registers.ax = kDosInvalidFunction; }
  virtual void Interrupt(uint8_t /*number*/, DosRegisters& registers) {
    registers.ax = kDosInvalidFunction;
  }
};

}  // namespace board
