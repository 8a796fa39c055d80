#include "host/web/web_screen.h"

#include <array>
#include <cstring>

#include "pc/text_screen.h"
#include "pc/vga_tables.h"
#include "pc/video.h"

namespace {

struct Rgb {
  uint8_t red, green, blue;
};

// The 16 colours of the text attribute: the DAC's first 16 entries as the BIOS loads them.
Rgb TextColour(int index) {
  const std::array<uint8_t, 768>& palette = DefaultPalette();
  return {DacComponentTo8Bits(palette[index * 3]), DacComponentTo8Bits(palette[index * 3 + 1]),
          DacComponentTo8Bits(palette[index * 3 + 2])};
}

// The cursor of mode 03h covers the cell's two lowest scan lines.
constexpr int cursorFirstRow = 14;

void Put(uint8_t* pixel, Rgb colour) {
  pixel[0] = colour.red;
  pixel[1] = colour.green;
  pixel[2] = colour.blue;
  pixel[3] = 0xFF;
}

// A megapixel goes through here at every frame of a large mode: each pixel is one word, its
// bytes in the canvas's order (red first) whatever the machine's.
void DrawGraphics(const Video& video, ScreenImage& image) {
  std::array<uint32_t, 256> colours;
  const std::array<uint8_t, 768>& dac = video.dac();
  for (int i = 0; i < 256; ++i) {
    uint8_t rgba[4];
    Put(rgba, {DacComponentTo8Bits(dac[i * 3]), DacComponentTo8Bits(dac[i * 3 + 1]),
               DacComponentTo8Bits(dac[i * 3 + 2])});
    std::memcpy(&colours[i], rgba, 4);
  }
  const uint8_t* source = video.displayMemory();
  const size_t pixels = size_t{video.modeWidth()} * video.modeHeight();
  uint8_t* target = image.rgba.data();
  for (size_t i = 0; i < pixels; ++i) std::memcpy(target + i * 4, &colours[source[i]], 4);
}

// Bit 7 of the attribute shows as a bright background, as a VGA does with blinking turned off:
// a still picture that says the same.
void DrawCell(const Video& video, const TextFont& font, int column, int row, ScreenImage& image) {
  const TextScreen& text = video.text;
  const Cell& cell = text.At(column, row);
  const Rgb ink = TextColour(cell.attribute & 0x0F);
  const Rgb paper = TextColour(cell.attribute >> 4);
  const uint8_t* glyph = font.data() + cell.character * textCellHeight;
  const bool joins = cell.character >= 0xC0 && cell.character <= 0xDF;
  const bool cursor = column == text.cursorColumn && row == text.cursorRow;
  for (int y = 0; y < textCellHeight; ++y) {
    uint16_t bits = static_cast<uint16_t>(glyph[y] << 1 | (joins ? glyph[y] & 1 : 0));
    if (cursor && y >= cursorFirstRow) bits = 0x1FF;
    const int top = (row - 1) * textCellHeight + y;
    const int left = (column - 1) * textCellWidth;
    uint8_t* pixel = image.rgba.data() + static_cast<size_t>(top * image.width + left) * 4;
    for (int x = 0; x < textCellWidth; ++x, pixel += 4) {
      Put(pixel, bits & (0x100 >> x) ? ink : paper);
    }
  }
}

void DrawText(const Video& video, const TextFont& font, ScreenImage& image) {
  for (int row = 1; row <= TextScreen::rows; ++row) {
    for (int column = 1; column <= TextScreen::columns; ++column) {
      DrawCell(video, font, column, row, image);
    }
  }
}

}  // namespace

void DrawScreen(const Video& video, const TextFont& font, ScreenImage& image) {
  const bool graphics = video.graphicsMode();
  image.width = graphics ? video.modeWidth() : TextScreen::columns * textCellWidth;
  image.height = graphics ? video.modeHeight() : TextScreen::rows * textCellHeight;
  image.rgba.resize(size_t{static_cast<uint32_t>(image.width)} *
                    static_cast<uint32_t>(image.height) * 4);
  if (graphics) {
    DrawGraphics(video, image);
  } else {
    DrawText(video, font, image);
  }
}
