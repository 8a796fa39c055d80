#include "display/vesa_screen.h"

#include <algorithm>
#include <array>

#include "console/console.h"
#include "display/display_modes.h"
#include "pc/registers.h"

namespace {

constexpr uint16_t firstVesaMode = 0x100;
constexpr size_t controllerInfoSize = 512;

}  // namespace

bool VesaScreen::VesaPresent() {
  std::array<uint8_t, controllerInfoSize> controllerInfo{};
  Registers registers;
  registers.ax = 0x4F00;
  registers.esdi = controllerInfo.data();
  video_.Int10(registers);
  return registers.al() == 0x4F;
}

void VesaScreen::InitMode(uint16_t mode) {
  const DisplayMode* entry = FindDisplayMode(mode);
  if (entry == nullptr) return;
  width = entry->width;
  height = entry->height;
}

// The mode number goes to the BIOS without the keep-memory flag, so the adapter clears the
// screen to colour 0, loads its default palette and shows bank 0.
void VesaScreen::SetMode(uint16_t mode, Console& console) {
  currentBank = 0;
  InitMode(mode);
  Registers registers;
  if (mode < firstVesaMode) {
    registers.ax = mode;  // AH = 00h, AL = mode
  } else {
    registers.ax = 0x4F02;
    registers.bx = mode;
  }
  video_.Int10(registers);
  console.NotifyModeChanged();
}

void VesaScreen::MoveWindow(uint16_t bank) {
  currentBank = bank;
  Registers registers;
  registers.ax = 0x4F05;
  registers.bx = 0x0000;  // BH = 00h set, BL = 00h window A
  registers.dx = bank;
  video_.Int10(registers);
}

uint32_t VesaScreen::RunOffset(uint16_t x, uint16_t y, uint32_t count) const {
  const uint32_t left = static_cast<uint16_t>(x + layout_.originX);
  const uint32_t row = static_cast<uint16_t>(y + layout_.originY);
  if (row >= height || left >= width || count > width - left) return noRun;
  const uint32_t first = row * width + left;
  const uint32_t last = first + count - 1;
  return first >> 16 == last >> 16 ? first : noRun;
}

void VesaScreen::PutImagePixels(uint16_t x, uint16_t y, const uint8_t* colours, uint32_t count) {
  if (count == 0) return;
  const uint32_t offset = RunOffset(x, y, count);
  if (offset == noRun) {
    for (uint32_t i = 0; i < count; ++i) PutImagePixel(static_cast<uint16_t>(x + i), y, colours[i]);
    return;
  }
  SelectBank(offset >> 16);
  std::copy_n(colours, count, video_.writeWindow() + (offset & 0xFFFF));
}

void VesaScreen::GetImagePixels(uint16_t x, uint16_t y, uint8_t* colours, uint32_t count) {
  if (count == 0) return;
  const uint32_t offset = RunOffset(x, y, count);
  if (offset == noRun) {
    for (uint32_t i = 0; i < count; ++i)
      colours[i] = GetImagePixel(static_cast<uint16_t>(x + i), y);
    return;
  }
  SelectBank(offset >> 16);
  std::copy_n(video_.readWindow() + (offset & 0xFFFF), count, colours);
}

// Source and target in one bank: the first read moves the window there, if anything does, and no
// access after it moves it again. Otherwise the window may move twice a pixel, as it does pixel
// by pixel.
void VesaScreen::CopyImagePixels(uint16_t fromX, uint16_t toX, uint16_t y, uint32_t count) {
  if (count == 0) return;
  const uint32_t from = RunOffset(fromX, y, count);
  const uint32_t to = RunOffset(toX, y, count);
  if (from == noRun || to == noRun || from >> 16 != to >> 16) {
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t colour = GetImagePixel(static_cast<uint16_t>(fromX + i), y);
      PutImagePixel(static_cast<uint16_t>(toX + i), y, colour);
    }
    return;
  }
  SelectBank(to >> 16);
  const uint8_t* source = video_.readWindow() + (from & 0xFFFF);
  uint8_t* target = video_.writeWindow() + (to & 0xFFFF);
  for (uint32_t i = 0; i < count; ++i) target[i] = source[i];
}
