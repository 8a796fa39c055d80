/*
 * Builds a PCX file in memory in the order the format lays it out: header, encoded rows, palette
 * trailer. Each row goes through one padded buffer before EncodePcxRow appends it to the file. The
 * picture must hold width times height pixels.
 */
#include "image/pcx_writer.h"

#include <algorithm>
#include <array>

#include "pcx/capture.h"
#include "pcx/pcx_format.h"

namespace {

PcxHeader CaptureLayoutHeader(PictureSize size, PictureSize screen) {
  PcxHeader header;
  header.manufacturer = pcxManufacturer;
  header.version = 5;
  header.encoding = 1;
  header.bitsPerPixel = 8;
  // Holds the last column's index, not the width: 320 is stored as 319. The size must therefore be
  // at least 1x1.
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

std::vector<uint8_t> EncodeCapturePcx(const IndexedPicture& picture, PictureSize screen) {
  const PictureSize size = picture.size;
  std::array<uint8_t, pcxHeaderSize> header = CaptureLayoutHeader(size, screen).ToBytes();
  std::vector<uint8_t> file(header.begin(), header.end());
  // Reused for each row; a width of 5 gives 6 bytes, the sixth being the pad.
  std::vector<uint8_t> row(evenWidth(size.width));
  for (uint32_t y = 0; y < size.height; ++y) {
    const uint8_t* pixels = &picture.pixels[size_t{y} * size.width];
    std::copy(pixels, pixels + size.width, row.begin());
    // An odd row's pad pixel repeats its last pixel.
    if (size.width % 2 != 0) row[size.width] = pixels[size.width - 1];
    EncodePcxRow(row.data(), row.size(), file);
  }
  file.push_back(pcxPaletteMarker);
  file.insert(file.end(), picture.palette.begin(), picture.palette.end());
  return file;
}
