#pragma once

#include <array>
#include <cstdint>

// One character cell of the 80x25 colour text screen, laid out as in text memory at B800h.
struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

// Text memory and the BIOS cursor of display page 0. Positions are 1-based.
struct TextScreen {
  static constexpr int columns = 80;
  static constexpr int rows = 25;

  std::array<Cell, columns * rows> cells{};
  uint8_t cursorColumn = 1;
  uint8_t cursorRow = 1;

  Cell& At(int column, int row) { return cells[(row - 1) * columns + (column - 1)]; }
  const Cell& At(int column, int row) const { return cells[(row - 1) * columns + (column - 1)]; }
  // Every cell becomes a blank in the given attribute.
  void Fill(uint8_t attribute) { cells.fill(Cell{' ', attribute}); }
};
