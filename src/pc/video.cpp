#include "pc/video.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#endif

#include "pc/vga_ports.h"
#include "pc/vga_tables.h"

// The registers this adapter decodes:
//  3C4h/3C5h  sequencer index/data: 02h map mask (the planes a CPU write reaches), 04h memory
//             mode (odd/even or sequential addressing).
//  3CEh/3CFh  graphics controller index/data: 04h read map select (the plane a CPU read sees),
//             05h graphics mode, 06h miscellaneous (bits 3-2 place the memory: 00b A0000h-BFFFFh,
//             01b A0000h-AFFFFh, 10b B0000h-B7FFFh, 11b B8000h-BFFFFh).
//  3C8h       DAC write index, 3C7h DAC read index: the entry the next data byte belongs to.
//  3C9h       DAC data, red, green, blue; after every third byte the index moves to the next
//             entry, from 255 back to 0. The DAC is 6 bits wide: the top two bits of a byte
//             written are lost.
// The graphics modes are packed-pixel (chain-4 and the VESA modes alike): there the window shows
// display memory a byte per pixel whatever the sequencer and graphics controller hold. Only text
// mode consults them, to reach the character generator in plane 2.

namespace {

constexpr uint8_t mapMask = 0x02;
constexpr uint8_t memoryMode = 0x04;
constexpr uint8_t readMapSelect = 0x04;
constexpr uint8_t graphicsModeRegister = 0x05;
constexpr uint8_t miscellaneous = 0x06;

constexpr uint8_t characterPlane = 2;
constexpr uint8_t characterPlaneBit = 1 << characterPlane;
constexpr uint8_t memoryMapBits = 0x0C;
constexpr uint8_t memoryMapToA0000 = 0x04;  // 00b and 01b both start at A0000h

constexpr uint16_t graphicsMode320x200 = 0x13;
constexpr uint8_t keepMemoryFlag = 0x80;         // bit 7 of AL for AH=00h
constexpr uint16_t vesaKeepMemoryFlag = 0x8000;  // bit 15 of BX for VBE function 02h
constexpr uint8_t normalAttribute = 0x07;

constexpr uint16_t vbeSuccess = 0x004F;
constexpr uint16_t vbeFailed = 0x014F;
constexpr uint16_t vbeVersion = 0x0102;
constexpr int vbeInfoBlockSize = 256;  // the controller information of VBE 1.2

struct VesaMode {
  uint16_t number;
  uint16_t width;
  uint16_t height;
};
constexpr VesaMode vesaModes[] = {{0x100, 640, 400},
                                  {0x101, 640, 480},
                                  {0x103, 800, 600},
                                  {0x105, 1024, 768},
                                  {0x107, 1280, 1024}};

constexpr int fontSlotSize = 32;
constexpr int fontGlyphs = 256;
constexpr int biosFontHeight = 16;

}  // namespace

namespace {

// Display memory, then the zero bank and the sink bank.
size_t DisplayBlockSize(uint32_t memory) {
  return size_t{memory} + 2 * DisplayMemory::bankSize;
}

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
constexpr size_t hugePageSize = 2 * 1024 * 1024;

// Anonymous pages read as zero until written. Display memory starts on a huge page's boundary
// (the block is mapped a huge page longer and trimmed), so that the first write brings in one
// page instead of hundreds.
uint8_t* MapDisplayBlock(uint32_t memory, size_t& mappedSize) {
  const size_t displayBlockSize = DisplayBlockSize(memory);
  const size_t length = displayBlockSize + hugePageSize;
  void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapping);
  const uintptr_t aligned = (start + hugePageSize - 1) & ~uintptr_t{hugePageSize - 1};
  if (aligned > start) munmap(mapping, aligned - start);
  const size_t tail = start + length - (aligned + displayBlockSize);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + displayBlockSize), tail);
  madvise(reinterpret_cast<void*>(aligned), memory, MADV_HUGEPAGE);
  mappedSize = displayBlockSize;
  return reinterpret_cast<uint8_t*>(aligned);
}
#else
uint8_t* MapDisplayBlock(uint32_t, size_t&) {
  return nullptr;
}
#endif

}  // namespace

// Where nothing can be mapped, calloc still gives zeros (and a large block of fresh pages where
// the C library maps them itself).
void DisplayMemory::Allocate(uint32_t bytes) {
  mappedSize_ = 0;
  bytes_ = MapDisplayBlock(bytes, mappedSize_);
  if (bytes_ == nullptr) bytes_ = static_cast<uint8_t*>(std::calloc(DisplayBlockSize(bytes), 1));
  if (bytes_ == nullptr) throw std::bad_alloc();
  installed_ = bytes;
  writable_.assign(bytes / bankSize, false);
}

void DisplayMemory::Release() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  if (mappedSize_ != 0) {
    munmap(bytes_, mappedSize_);
    return;
  }
#endif
  std::free(bytes_);
}

void DisplayMemory::Install(uint32_t bytes) {
  bytes = std::max(size, (bytes + bankSize - 1) / bankSize * bankSize);
  Release();
  bytes_ = nullptr;
  Allocate(bytes);
}

void DisplayMemory::Clear() {
  for (size_t bank = 0; bank < writable_.size(); ++bank) {
    if (!writable_[bank]) continue;
    std::memset(bytes_ + bank * bankSize, 0, bankSize);
    writable_[bank] = false;
  }
}

Video::Video(bool vesaPresent) : vesaPresent_(vesaPresent) {
  SetTextMode(true);
}

void Video::Int10(Registers& registers) {
  if (registers.ah() == 0x00) {
    SetBiosMode(registers.al());
  } else if (registers.ax == 0x1110) {
    LoadUserFont(registers);
  } else if (registers.ah() == 0x4F && vesaPresent_) {
    VesaInt10(registers);
  }
}

void Video::SetBiosMode(uint8_t modeAndFlag) {
  const bool clear = (modeAndFlag & keepMemoryFlag) == 0;
  switch (modeAndFlag & ~keepMemoryFlag) {
    case textMode:
      SetTextMode(clear);
      break;
    case graphicsMode320x200:
      SetMode(graphicsMode320x200, 320, 200, clear);
      break;
    default:
      break;  // a mode this adapter does not have: nothing changes
  }
}

// Plane 2 is display memory like the rest, so clearing the screen for a graphics mode wipes the
// character generator with it; keeping the memory keeps the font.
void Video::SetMode(uint16_t mode, uint16_t width, uint16_t height, bool clear) {
  mode_ = mode;
  modeWidth_ = width;
  modeHeight_ = height;
  if (clear) {
    memory_.Clear();
    fontPlane_.fill(0);
  }
  sequencer_[mapMask] = 0x0F;
  sequencer_[memoryMode] = 0x0E;
  graphics_[readMapSelect] = 0x00;
  graphics_[graphicsModeRegister] = 0x40;
  graphics_[miscellaneous] = 0x05;
  dac_ = DefaultPalette();
  windowBank_ = 0;
  RemapWindow();
}

// The BIOS loads its font whether or not the text is kept.
void Video::SetTextMode(bool clear) {
  mode_ = textMode;
  modeWidth_ = 0;
  modeHeight_ = 0;
  if (clear) text.Fill(normalAttribute);
  text.cursorColumn = 1;
  text.cursorRow = 1;
  LoadGlyphs(BiosFont().data(), biosFontHeight, 0, fontGlyphs);
  sequencer_[mapMask] = 0x03;
  sequencer_[memoryMode] = 0x02;
  graphics_[readMapSelect] = 0x00;
  graphics_[graphicsModeRegister] = 0x10;
  graphics_[miscellaneous] = 0x0E;
  dac_ = DefaultPalette();
  windowBank_ = 0;
  RemapWindow();
}

void Video::MoveWindow(uint16_t bank) {
  windowBank_ = bank;
  ++windowMoves_;
  RemapWindow();
}

// AX=1110h: BH bytes per character, BL font block, CX characters from DX, glyphs at ES:BP. Only
// block 0 (the one text mode shows) is kept; a call for another block is ignored.
void Video::LoadUserFont(const Registers& registers) {
  if (registers.bl() != 0 || registers.esbp == nullptr) return;
  LoadGlyphs(registers.esbp, registers.bh(), registers.dx, registers.cx);
}

// Each character owns a 32-byte slot of plane 2: taller glyphs are cut at the slot's end, and
// characters past the block's 256 are left out.
void Video::LoadGlyphs(const uint8_t* glyphs, int bytesPerCharacter, int first, int count) {
  const int height = std::min(bytesPerCharacter, fontSlotSize);
  const int last = std::min(first + count, fontGlyphs);
  for (int c = first; c < last; ++c) {
    std::memcpy(&fontPlane_[c * fontSlotSize], glyphs + (c - first) * bytesPerCharacter, height);
  }
}

// AX=4Fxx. A sub-function this BIOS does not have leaves AX as it was, so AL is not 4Fh.
void Video::VesaInt10(Registers& registers) {
  switch (registers.al()) {
    case 0x00:
      ReportController(registers.esdi);
      registers.ax = vbeSuccess;
      break;
    case 0x02:
      registers.ax = SetVesaMode(registers.bx) ? vbeSuccess : vbeFailed;
      break;
    case 0x05:
      registers.ax = WindowControl(registers);
      break;
    default:
      break;
  }
}

// The controller information of VBE 1.2: signature, version and memory size; the far pointers
// mean nothing on this machine and stay 0.
void Video::ReportController(uint8_t* buffer) const {
  if (buffer == nullptr) return;
  std::fill_n(buffer, vbeInfoBlockSize, 0);
  std::memcpy(buffer, "VESA", 4);
  buffer[4] = vbeVersion & 0xFF;
  buffer[5] = vbeVersion >> 8;
  const uint32_t blocks = std::min<uint32_t>(memory_.installed() / windowSize, 0xFFFF);
  buffer[18] = blocks & 0xFF;
  buffer[19] = blocks >> 8;
}

void Video::InstallMode(uint16_t number, uint16_t width, uint16_t height) {
  memory_.Install(uint32_t{width} * height);
  customMode_ = number;
  customWidth_ = width;
  customHeight_ = height;
  RemapWindow();
}

bool Video::SetVesaMode(uint16_t modeAndFlag) {
  const uint16_t number = modeAndFlag & ~vesaKeepMemoryFlag;
  const bool clear = (modeAndFlag & vesaKeepMemoryFlag) == 0;
  if (customMode_ != 0 && number == customMode_) {
    SetMode(number, customWidth_, customHeight_, clear);
    return true;
  }
  for (const VesaMode& mode : vesaModes) {
    if (mode.number != number) continue;
    SetMode(number, mode.width, mode.height, clear);
    return true;
  }
  return false;
}

// BH=00h sets window A (BL=00h) to bank DX, BH=01h reads its bank into DX. This adapter has no
// window B.
uint16_t Video::WindowControl(Registers& registers) {
  if (registers.bl() != 0) return vbeFailed;
  switch (registers.bh()) {
    case 0x00:
      MoveWindow(registers.dx);
      return vbeSuccess;
    case 0x01:
      registers.dx = windowBank_;
      return vbeSuccess;
    default:
      return vbeFailed;
  }
}

void Video::Out8(uint16_t port, uint8_t value) {
  switch (port) {
    case sequencerIndexPort:
      sequencerIndex_ = value % sequencer_.size();
      break;
    case sequencerDataPort:
      sequencer_[sequencerIndex_] = value;
      RemapWindow();
      break;
    case graphicsIndexPort:
      graphicsIndex_ = value % graphics_.size();
      break;
    case graphicsDataPort:
      graphics_[graphicsIndex_] = value;
      RemapWindow();
      break;
    case dacReadIndexPort:
      dacReadIndex_ = value * 3;
      break;
    case dacWriteIndexPort:
      dacWriteIndex_ = value * 3;
      break;
    case dacDataPort:
      WriteDacData(value);
      break;
    default:
      break;
  }
}

// A word written to a byte-wide device goes out as two bytes, the low one to the port and the
// high one to the next: for an index port that is the index, then its register.
void Video::Out16(uint16_t port, uint16_t value) {
  Out8(port, value & 0xFF);
  Out8(port + 1, value >> 8);
}

// Ports nobody answers read as all ones, as on the ISA bus.
uint8_t Video::In8(uint16_t port) {
  switch (port) {
    case sequencerIndexPort:
      return sequencerIndex_;
    case sequencerDataPort:
      return sequencer_[sequencerIndex_];
    case graphicsIndexPort:
      return graphicsIndex_;
    case graphicsDataPort:
      return graphics_[graphicsIndex_];
    case dacWriteIndexPort:
      return dacWriteIndex_ / 3;
    case dacDataPort:
      return ReadDacData();
    default:
      return 0xFF;
  }
}

void Video::WriteDacData(uint8_t value) {
  dac_[dacWriteIndex_] = value & 0x3F;
  dacWriteIndex_ = (dacWriteIndex_ + 1) % dac_.size();
}

uint8_t Video::ReadDacData() {
  const uint8_t value = dac_[dacReadIndex_];
  dacReadIndex_ = (dacReadIndex_ + 1) % dac_.size();
  return value;
}

// Decides once, whenever a mode, a bank or a register changes, what the window at A000h shows,
// so that ReadWindow and WriteWindow never have to ask.
void Video::RemapWindow() {
  if (graphicsMode()) {
    const uint32_t start = uint32_t{windowBank_} * windowSize;
    const bool inside = start < memory_.installed();
    if (inside) memory_.MarkWritable(windowBank_);
    readBase_ = inside ? memory_.data() + start : memory_.zeroBank();
    writeBase_ = inside ? memory_.data() + start : memory_.sinkBank();
    return;
  }
  const bool atA0000 = (graphics_[miscellaneous] & memoryMapBits) <= memoryMapToA0000;
  const bool readsPlane2 = atA0000 && (graphics_[readMapSelect] & 0x03) == characterPlane;
  const bool writesPlane2 = atA0000 && (sequencer_[mapMask] & characterPlaneBit) != 0;
  readBase_ = readsPlane2 ? fontPlane_.data() : memory_.zeroBank();
  writeBase_ = writesPlane2 ? fontPlane_.data() : memory_.sinkBank();
}
