#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class Console;

// A framed colour screen: 17 lines of up to 100 bytes with colour markup ("@X" and two hex digits
// set the attribute, "%" ends the block). Unused lines are empty.
using MarkupBlock = std::array<std::string, 17>;

// Writes the block at the cursor; the attribute last set stays in force (07h after a "%").
void WriteMarkupBlock(Console& console, const MarkupBlock& block);
// Writes s centred on the cursor's row, then ends the line.
void WriteCentered(Console& console, std::string_view s);
// 16 x digit(first) + digit(second); only "0"-"9" and upper-case "A"-"F" are digits, others 0.
uint8_t HexPairValue(std::string_view s);
// n copies of c.
std::string RepeatChar(char c, uint8_t n);
// "a"-"z" made upper case; every other byte kept.
std::string UpperCase(std::string_view s);
