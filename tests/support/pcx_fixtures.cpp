/*
 * Writes a picture as PCX bytes: a 128-byte header, the rows, each padded and encoded by itself,
 * and an optional palette. The options go into the header unchecked, so a test can make files that
 * contradict themselves.
 */
#include "support/pcx_fixtures.h"

namespace {

void PutWord(std::vector<uint8_t>& bytes, size_t offset, int value) {
  bytes[offset] = static_cast<uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

void EncodeRow(const std::vector<uint8_t>& row, std::vector<uint8_t>& out) {
  size_t i = 0;
  while (i < row.size()) {
    size_t n = 1;
    while (i + n < row.size() && row[i + n] == row[i] && n < 63) ++n;
    // A lone value from C0 up would read as a run code, so it gets a count of 1: 5, 5, 5, 200
    // becomes C3 05 C1 C8.
    if (n > 1 || row[i] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | n));
    out.push_back(row[i]);
    i += n;
  }
}

}  // namespace

std::vector<uint8_t> EncodePcx(const PcxPicture& picture, const PcxFileOptions& options) {
  std::vector<uint8_t> bytes(128, 0);
  int lineBytes =
      options.bytesPerLine >= 0 ? options.bytesPerLine : picture.width + (picture.width % 2);
  bytes[0] = options.manufacturer;
  bytes[1] = 5;
  bytes[2] = options.encoding;
  bytes[3] = options.bitsPerPixel;
  // The header holds the last column, not the width: 320 is stored as 319.
  PutWord(bytes, 8, picture.width - 1);
  PutWord(bytes, 10, picture.height - 1);
  bytes[65] = options.nPlanes;
  PutWord(bytes, 66, lineBytes);
  for (uint32_t y = 0; y < picture.height; ++y) {
    std::vector<uint8_t> row(static_cast<size_t>(lineBytes), options.padValue);
    for (uint32_t x = 0; x < picture.width && x < row.size(); ++x) row[x] = picture.At(x, y);
    if (options.encoding == 0) {
      bytes.insert(bytes.end(), row.begin(), row.end());
    } else {
      EncodeRow(row, bytes);
    }
  }
  if (options.withPalette) {
    bytes.push_back(options.paletteMarker);
    bytes.insert(bytes.end(), picture.palette.begin(), picture.palette.end());
  }
  return bytes;
}
