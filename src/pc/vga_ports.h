#pragma once

#include <cstdint>

// The adapter's I/O ports, as the program addresses them and the adapter decodes them. A 16-bit
// write to an index port sets the index from its low byte and the register from its high byte.
constexpr uint16_t sequencerIndexPort = 0x3C4;
constexpr uint16_t sequencerDataPort = 0x3C5;
constexpr uint16_t dacReadIndexPort = 0x3C7;
constexpr uint16_t dacWriteIndexPort = 0x3C8;
constexpr uint16_t dacDataPort = 0x3C9;
constexpr uint16_t graphicsIndexPort = 0x3CE;
constexpr uint16_t graphicsDataPort = 0x3CF;
