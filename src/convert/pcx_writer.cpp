/*
 * Builds a palette picture's PCX file in memory: header first, then each row coded, then the
 * palette behind its marker byte. EncodeCapturePcx pads a row in a scratch buffer and hands it to
 * EncodePcxRow, which appends its codes straight to the file being built.
 */
#include "convert/pcx_writer.h"

#include <algorithm>
#include <array>

#include "pcx/pcx_format.h"

namespace {

constexpr uint32_t longestRun = 63;

void EmitRun(std::vector<uint8_t>& coded, uint8_t value, uint32_t count) {
  // A lone 41h goes out as itself, a lone C5h as C1 C5, and three of 41h as C3 41.
  if (count > 1 || value >= 0xC0) coded.push_back(static_cast<uint8_t>(0xC0 + count));
  coded.push_back(value);
}

PcxHeader CaptureLayoutHeader(PictureSize size, PictureSize screen) {
  PcxHeader header;
  header.manufacturer = pcxManufacturer;
  header.version = 5;
  header.encoding = 1;
  header.bitsPerPixel = 8;
  header.xmax = static_cast<uint16_t>(size.width - 1);
  header.ymax = static_cast<uint16_t>(size.height - 1);
  header.hDpi = static_cast<uint16_t>(screen.width);
  header.vDpi = static_cast<uint16_t>(screen.height);
  header.nPlanes = 1;
  header.bytesPerLine = static_cast<uint16_t>(evenWidth(size.width));
  header.hScreenSize = static_cast<uint16_t>(screen.width);
  header.vScreenSize = static_cast<uint16_t>(screen.height);
  return header;
}

}  // namespace

void EncodePcxRow(const uint8_t* row, size_t count, std::vector<uint8_t>& coded) {
  // No byte equals -1, so the first pixel opens a run, and the run of 0 before it emits nothing.
  int previous = -1;
  uint32_t run = 0;
  for (size_t x = 0; x < count; ++x) {
    if (row[x] == previous) {
      if (++run == longestRun) {
        EmitRun(coded, row[x], run);
        // `previous` stays, so 64 equal pixels give runs of 63 and 1; a row ending right here
        // leaves nothing for the last EmitRun.
        run = 0;
      }
    } else {
      if (run >= 1) EmitRun(coded, static_cast<uint8_t>(previous), run);
      previous = row[x];
      run = 1;
    }
  }
  if (run >= 1) EmitRun(coded, static_cast<uint8_t>(previous), run);
}

std::vector<uint8_t> EncodeCapturePcx(const IndexedPicture& picture, PictureSize screen) {
  const PictureSize size = picture.size;
  std::array<uint8_t, pcxHeaderSize> header = CaptureLayoutHeader(size, screen).ToBytes();
  std::vector<uint8_t> file(header.begin(), header.end());
  std::vector<uint8_t> row(evenWidth(size.width));
  for (uint32_t y = 0; y < size.height; ++y) {
    const uint8_t* pixels = &picture.pixels[size_t{y} * size.width];
    std::copy(pixels, pixels + size.width, row.begin());
    // For an even width this only writes the last pixel over itself.
    row.back() = pixels[size.width - 1];
    EncodePcxRow(row.data(), row.size(), file);
  }
  file.push_back(pcxPaletteMarker);
  file.insert(file.end(), picture.palette.begin(), picture.palette.end());
  return file;
}
