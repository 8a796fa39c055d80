#include "display/vesa_screen.h"

#include <array>

#include "console/console.h"
#include "pc/registers.h"

namespace {

// The 256-colour modes the display supports: 13h of the VGA BIOS, the rest of VBE.
constexpr std::array<ModeSize, 6> ModeTable{{{0x13, 320, 200},
                                             {0x100, 640, 400},
                                             {0x101, 640, 480},
                                             {0x103, 800, 600},
                                             {0x105, 1024, 768},
                                             {0x107, 1280, 1024}}};

constexpr uint16_t firstVesaMode = 0x100;
constexpr size_t controllerInfoSize = 512;

}  // namespace

const ModeSize* FindModeSize(uint16_t mode) {
  for (const ModeSize& entry : ModeTable) {
    if (entry.mode == mode) return &entry;
  }
  return nullptr;
}

bool VesaScreen::VesaPresent() {
  std::array<uint8_t, controllerInfoSize> controllerInfo{};
  Registers registers;
  registers.ax = 0x4F00;
  registers.esdi = controllerInfo.data();
  video_.Int10(registers);
  return registers.al() == 0x4F;
}

void VesaScreen::InitMode(uint16_t mode) {
  const ModeSize* entry = FindModeSize(mode);
  if (entry == nullptr) return;
  width = entry->width;
  height = entry->height;
}

// The mode number goes to the BIOS without the keep-memory flag, so the adapter clears the
// screen to colour 0, loads its default palette and shows bank 0.
void VesaScreen::SetMode(uint16_t mode, Console& console) {
  console.UseBiosOutput();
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
