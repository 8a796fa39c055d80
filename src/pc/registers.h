#pragma once

#include <cstdint>

// The registers of a software-interrupt call. ES:DI and ES:BP are plain pointers here: the
// emulated PC has no segmented memory of its own outside the display.
struct Registers {
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;
  uint8_t* esdi = nullptr;
  const uint8_t* esbp = nullptr;

  uint8_t ah() const { return ax >> 8; }
  uint8_t al() const { return ax & 0xFF; }
  uint8_t bh() const { return bx >> 8; }
  uint8_t bl() const { return bx & 0xFF; }
};
