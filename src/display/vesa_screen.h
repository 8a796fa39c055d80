#pragma once

#include <cstdint>

#include "display/image_layout.h"
#include "pc/video.h"

class Console;

// The display: the program's 256-colour modes, the VESA presence check, the mode switch, and single
// pixels through the bank-switched 64 KiB window at A000h. The window is moved only when a pixel
// lies in another bank than the one shown. Pixels outside the screen's frame are never touched:
// a read there gives 0 and a write is dropped.
class VesaScreen {
 public:
  VesaScreen(Video& video, const ImageLayout& layout) : video_(video), layout_(layout) {}

  uint16_t width = 0;        // pixels per row, and the bytes from one row to the next
  uint16_t height = 0;       // rows
  uint16_t currentBank = 0;  // the 64 KiB bank the window is taken to show

  // VBE function 00h: true exactly when AL is 4Fh afterwards.
  bool VesaPresent();
  // Width and height of one of the program's modes; other modes leave both as they are.
  void InitMode(uint16_t mode);
  // Switches the adapter into the mode: bank 0, the mode's size, then the BIOS (mode below 100h)
  // or VBE function 02h, and tells the console's host. The adapter clears display memory to
  // colour 0 and loads its default palette. The console's text memory is kept apart from the
  // frame, so text written meanwhile shows once text mode returns.
  void SetMode(uint16_t mode, Console& console);

  void PutPixel(uint16_t x, uint16_t y, uint8_t colour) {
    if (x >= width || y >= height) return;
    uint32_t offset = uint32_t{y} * width + x;
    SelectBank(offset >> 16);
    video_.WriteWindow(offset & 0xFFFF, colour);
  }
  uint8_t GetPixel(uint32_t x, uint32_t y) {
    if (x >= width || y >= height) return 0;
    uint32_t offset = y * width + x;
    SelectBank(offset >> 16);
    return video_.ReadWindow(offset & 0xFFFF);
  }
  // Image coordinates: the layout's origin added, the sums taken in 16 bits.
  void PutImagePixel(uint16_t x, uint16_t y, uint8_t colour) {
    PutPixel(static_cast<uint16_t>(x + layout_.originX), static_cast<uint16_t>(y + layout_.originY),
             colour);
  }
  uint8_t GetImagePixel(uint16_t x, uint16_t y) {
    return GetPixel(static_cast<uint16_t>(x + layout_.originX),
                    static_cast<uint16_t>(y + layout_.originY));
  }

  // Runs of `count` pixels along image row y from column x, left to right. Each does exactly what
  // as many single accesses above would do, pixel for pixel in the same order with the same window
  // moves; only where the whole run lies inside the frame and inside one bank is the test of
  // whether the window must move made once for the run instead of once a pixel.
  void PutImagePixels(uint16_t x, uint16_t y, const uint8_t* colours, uint32_t count);
  void GetImagePixels(uint16_t x, uint16_t y, uint8_t* colours, uint32_t count);
  // Pixel i from column fromX + i to column toX + i, read just before it is written: a run that
  // overlaps its source repeats the pixels it has already copied.
  void CopyImagePixels(uint16_t fromX, uint16_t toX, uint16_t y, uint32_t count);

 private:
  static constexpr uint32_t noRun = UINT32_MAX;
  // The display memory offset of the run's first pixel when the run lies inside the frame and
  // inside one bank; noRun otherwise.
  uint32_t RunOffset(uint16_t x, uint16_t y, uint32_t count) const;
  void SelectBank(uint32_t bank) {
    if (bank != currentBank) MoveWindow(static_cast<uint16_t>(bank));
  }
  // VBE function 05h: window A to the bank; the bank number is the window position.
  void MoveWindow(uint16_t bank);

  Video& video_;
  const ImageLayout& layout_;
};
