#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/registers.h"
#include "pc/text_screen.h"

// Display memory and the two pages an unmapped window shows, in one block that costs nothing
// until it is used: its pages are zero until first written, where the system allows in one huge
// page, and a clear zeroes only the banks a window has shown for writing since the last clear.
class DisplayMemory {
 public:
  static constexpr uint32_t size = 2 * 1024 * 1024;
  static constexpr uint32_t bankSize = 0x10000;

  DisplayMemory() { Allocate(size); }
  ~DisplayMemory() { Release(); }
  DisplayMemory(const DisplayMemory&) = delete;
  DisplayMemory& operator=(const DisplayMemory&) = delete;

  uint8_t* data() const { return bytes_; }
  // Bytes of display memory: `size` unless the adapter was built with more.
  uint32_t installed() const { return installed_; }
  // A bank of zeros that is never written, and a bank whose bytes nobody reads.
  const uint8_t* zeroBank() const { return bytes_ + installed_; }
  uint8_t* sinkBank() const { return bytes_ + installed_ + bankSize; }
  // The CPU may write the bank from now on.
  void MarkWritable(uint32_t bank) { writable_[bank] = true; }
  // Every byte of display memory 0.
  void Clear();
  // Memory of `bytes` (whole banks, at least `size`) in place of what there was, all 0.
  void Install(uint32_t bytes);

 private:
  void Allocate(uint32_t bytes);
  void Release();

  uint8_t* bytes_ = nullptr;
  uint32_t installed_ = 0;
  size_t mappedSize_ = 0;       // 0: from the heap
  std::vector<bool> writable_;  // a flag a bank of 64 KiB
};

// The video half of the emulated PC: a VGA-compatible adapter with a VESA BIOS extension.
//
// Display memory is 2 MiB, seen by the CPU through a 64 KiB window at A000h whose position (the
// bank, in 64 KiB steps) is set by VBE function 05h. Text memory and the BIOS cursor are `text`.
// The character generator is plane 2; in text mode the sequencer and graphics controller can map
// it at A000h for reading and writing, as a VGA does. A graphics mode overwrites it; setting text
// mode 03h reloads the BIOS font into it.
// A 6-bit DAC component on a screen's 8-bit scale, its top bits repeated below so that 63 is
// 255.
constexpr uint8_t DacComponentTo8Bits(uint8_t component) {
  return static_cast<uint8_t>(component << 2 | component >> 4);
}

class Video {
 public:
  // Display memory of the adapter as it is usually built; InstallMode may give it more.
  static constexpr uint32_t memorySize = DisplayMemory::size;
  static constexpr uint32_t windowSize = DisplayMemory::bankSize;
  static constexpr uint16_t textMode = 0x03;

  // A machine can be built without the VESA BIOS extension, for tests of the presence check.
  explicit Video(bool vesaPresent = true);
  Video(const Video&) = delete;
  Video& operator=(const Video&) = delete;

  // Software interrupt 10h: AH=00h set mode (03h text, 13h 320x200x256), AX=1110h load a user
  // font, AX=4F00h controller information, AX=4F02h set a VESA mode, AX=4F05h window control.
  void Int10(Registers& registers);

  // Builds the adapter with one more VESA mode, of any size up to 65535 x 65535, and display
  // memory enough for it (in whole banks), as boards were sold with more memory and modes of their
  // own. The memory is new and 0; call it before anything is drawn.
  void InstallMode(uint16_t number, uint16_t width, uint16_t height);

  // Port I/O. A 16-bit write to an index port (3C4h, 3CEh) writes the index from the low byte and
  // the register from the high byte, as the adapter decodes it.
  void Out8(uint16_t port, uint8_t value);
  void Out16(uint16_t port, uint16_t value);
  uint8_t In8(uint16_t port);

  // The CPU's view of the window at A000h. Whatever lies outside display memory (or is not
  // mapped at all) reads as 0, and writes there are dropped.
  uint8_t ReadWindow(uint16_t offset) const { return readBase_[offset]; }
  void WriteWindow(uint16_t offset, uint8_t value) { writeBase_[offset] = value; }
  // The same view as whole 64 KiB, for a run of accesses inside one window position: valid until
  // the next mode switch, window move or port write.
  const uint8_t* readWindow() const { return readBase_; }
  uint8_t* writeWindow() { return writeBase_; }

  // What the host presents and tests look at.
  TextScreen text;
  uint16_t mode() const { return mode_; }
  bool graphicsMode() const { return mode_ != textMode; }
  // Resolution of the current graphics mode; 0 x 0 in text mode.
  uint16_t modeWidth() const { return modeWidth_; }
  uint16_t modeHeight() const { return modeHeight_; }
  const uint8_t* displayMemory() const { return memory_.data(); }
  // The DAC's 256 entries of red, green, blue, 6 bits each.
  const std::array<uint8_t, 768>& dac() const { return dac_; }
  // Plane 2: 256 character slots of 32 bytes (and the rest of the plane).
  const std::array<uint8_t, 0x10000>& characterGenerator() const { return fontPlane_; }
  // How often VBE function 05h moved the window.
  uint32_t windowMoves() const { return windowMoves_; }
  uint16_t windowBank() const { return windowBank_; }

 private:
  void SetBiosMode(uint8_t modeAndFlag);
  void SetMode(uint16_t mode, uint16_t width, uint16_t height, bool clear);
  void SetTextMode(bool clear);
  void MoveWindow(uint16_t bank);
  void LoadUserFont(const Registers& registers);
  void LoadGlyphs(const uint8_t* glyphs, int bytesPerCharacter, int first, int count);
  void VesaInt10(Registers& registers);
  void ReportController(uint8_t* buffer) const;
  bool SetVesaMode(uint16_t modeAndFlag);
  uint16_t WindowControl(Registers& registers);
  void RemapWindow();
  void WriteDacData(uint8_t value);
  uint8_t ReadDacData();

  bool vesaPresent_;
  uint16_t mode_ = textMode;
  uint16_t modeWidth_ = 0;
  uint16_t modeHeight_ = 0;
  uint16_t windowBank_ = 0;
  uint32_t windowMoves_ = 0;
  uint16_t customMode_ = 0;  // 0: none
  uint16_t customWidth_ = 0;
  uint16_t customHeight_ = 0;

  // Reads of unmapped addresses come from its zero bank, writes go to its sink bank: the hot
  // path never branches on whether the window lies inside display memory.
  DisplayMemory memory_;
  std::array<uint8_t, 0x10000> fontPlane_{};
  const uint8_t* readBase_;
  uint8_t* writeBase_;

  std::array<uint8_t, 768> dac_{};
  uint16_t dacWriteIndex_ = 0;  // byte position: entry * 3 + component
  uint16_t dacReadIndex_ = 0;

  uint8_t sequencerIndex_ = 0;
  std::array<uint8_t, 8> sequencer_{};
  uint8_t graphicsIndex_ = 0;
  std::array<uint8_t, 16> graphics_{};
};
