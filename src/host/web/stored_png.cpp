// The PNG files of the page (a capture's palette PNG, a print's RGB PNG): libpng and zlib have no
// WebAssembly build here, so the pixels go into the PNG's zlib stream as stored blocks. Any PNG
// reader gives the same pixels and palette as from the compressed file written on Linux; the file
// is larger.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "image/png_io.h"

namespace {

// The largest stored deflate block.
constexpr size_t storedBlockBytes = 65535;

constexpr std::array<uint32_t, 256> crcTable = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>& out, std::string_view type, const std::vector<uint8_t>& data) {
  PutBigEndian(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = start; i < out.size(); ++i) crc = crcTable[(crc ^ out[i]) & 0xFF] ^ (crc >> 8);
  PutBigEndian(out, crc ^ 0xFFFFFFFFu);
}

uint32_t Adler32(const std::vector<uint8_t>& data) {
  uint32_t a = 1;
  uint32_t b = 0;
  for (uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

// Every row of `rowBytes` bytes behind filter type 0 (none), in stored blocks behind the zlib
// header of the smallest window.
std::vector<uint8_t> ZlibStored(const std::vector<uint8_t>& rows, size_t rowBytes) {
  std::vector<uint8_t> raw;
  for (size_t at = 0; at < rows.size(); at += rowBytes) {
    raw.push_back(0);
    raw.insert(raw.end(), rows.begin() + static_cast<long>(at),
               rows.begin() + static_cast<long>(at + rowBytes));
  }
  std::vector<uint8_t> out = {0x78, 0x01};
  for (size_t at = 0; at < raw.size() || at == 0; at += storedBlockBytes) {
    const size_t length = std::min(storedBlockBytes, raw.size() - at);
    out.push_back(at + length >= raw.size() ? 1 : 0);
    const uint16_t len = static_cast<uint16_t>(length);
    for (uint16_t v : {len, static_cast<uint16_t>(~len)}) {
      out.push_back(static_cast<uint8_t>(v));
      out.push_back(static_cast<uint8_t>(v >> 8));
    }
    out.insert(out.end(), raw.begin() + static_cast<long>(at),
               raw.begin() + static_cast<long>(at + length));
  }
  PutBigEndian(out, Adler32(raw));
  return out;
}

// The signature and the header of 8 bits a sample, deflate, adaptive filters, no interlace.
std::vector<uint8_t> PngStart(PictureSize size, uint8_t colourType) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBigEndian(header, size.width);
  PutBigEndian(header, size.height);
  header.insert(header.end(), {8, colourType, 0, 0, 0});
  PutChunk(png, "IHDR", header);
  return png;
}

}  // namespace

std::vector<uint8_t> EncodePalettePng(const IndexedPicture& picture) {
  std::vector<uint8_t> png = PngStart(picture.size, 3);
  PutChunk(png, "PLTE", std::vector<uint8_t>(picture.palette.begin(), picture.palette.end()));
  PutChunk(png, "IDAT", ZlibStored(picture.pixels, picture.size.width));
  PutChunk(png, "IEND", {});
  return png;
}

std::vector<uint8_t> EncodeRgbPng(const DecodedPicture& picture) {
  std::vector<uint8_t> png = PngStart(picture.size, 2);
  PutChunk(png, "IDAT", ZlibStored(picture.samples, size_t{picture.size.width} * 3));
  PutChunk(png, "IEND", {});
  return png;
}
