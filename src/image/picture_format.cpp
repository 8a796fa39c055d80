/*
 * Compares a file's leading bytes with fixed signatures, one format after another, and returns at
 * the first match. TGA is tried last, since its header is only a set of plausible numbers: the
 * file name or the trailing footer must point to it before ReadTgaHeader's checks decide. Each
 * test compares the size before it touches a byte, so short or empty input falls through to
 * Unknown.
 */
#include "image/picture_format.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

// The length is passed rather than measured because the TIFF signatures contain a NUL, where
// strlen would stop.
bool StartsWith(const uint8_t* bytes, size_t size, const char* signature, size_t length,
                size_t offset = 0) {
  return size >= offset + length && std::memcmp(bytes + offset, signature, length) == 0;
}

// P1 to P7: plain and raw bitmaps, grey maps and pixmaps, and PAM.
bool IsNetpbm(const uint8_t* bytes, size_t size) {
  return size >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7';
}

// Built byte by byte, so neither alignment nor the machine's byte order matters: 0x80 0x02 gives
// 128 + 512 = 640.
uint16_t Little16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

bool OneOf(uint8_t value, std::initializer_list<uint8_t> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// What a TGA 2.0 file ends with.
constexpr char tgaFooter[] = "TRUEVISION-XFILE.";  // with its NUL: 18 bytes

bool NamedTga(std::string_view name) {
  return name.size() >= 4 && strncasecmp(name.data() + name.size() - 4, ".tga", 4) == 0;
}

bool EndsWithTgaFooter(const uint8_t* bytes, size_t size) {
  // The size must cover an 18-byte header and the 26-byte footer; only the footer's last 18 bytes
  // are compared.
  return size >= 18 + 26 && std::memcmp(bytes + size - 18, tgaFooter, 18) == 0;
}

}  // namespace

std::optional<TgaHeader> ReadTgaHeader(const uint8_t* bytes, size_t size) {
  if (size < 18) return std::nullopt;
  TgaHeader header;
  header.idLength = bytes[0];
  header.colourMapType = bytes[1];
  header.imageType = bytes[2];
  header.mapLength = Little16(bytes + 5);
  header.mapBits = bytes[7];
  header.width = Little16(bytes + 12);
  header.height = Little16(bytes + 14);
  header.pixelBits = bytes[16];
  // Drops the run-length bit, so 10 becomes 2 and a packed image meets the same depth rules as a
  // plain one.
  const uint8_t kind = header.imageType & 7;
  bool sensible = header.colourMapType <= 1 && OneOf(header.imageType, {1, 2, 3, 9, 10, 11}) &&
                  header.width != 0 && header.height != 0;
  // Applies to true-colour and grey images too, since DataOffset skips a map whenever one is
  // present.
  if (header.colourMapType == 1) {
    sensible = sensible && header.mapLength != 0 && OneOf(header.mapBits, {15, 16, 24, 32});
  }
  if (kind == 1)
    sensible = sensible && header.colourMapType == 1 && OneOf(header.pixelBits, {8, 16});
  if (kind == 2) sensible = sensible && OneOf(header.pixelBits, {15, 16, 24, 32});
  if (kind == 3) sensible = sensible && OneOf(header.pixelBits, {8, 16});
  if (!sensible) return std::nullopt;
  return header;
}

PictureFormat SniffPictureFormat(const uint8_t* bytes, size_t size, std::string_view name) {
  if (StartsWith(bytes, size, "\x89PNG\r\n\x1a\n", 8)) return PictureFormat::Png;
  if (StartsWith(bytes, size, "\xFF\xD8\xFF", 3)) return PictureFormat::Jpeg;
  // Bytes 4 to 7 hold the RIFF size, which varies, so the second match starts at 8.
  if (StartsWith(bytes, size, "RIFF", 4) && StartsWith(bytes, size, "WEBP", 4, 8)) {
    return PictureFormat::WebP;
  }
  // Classic TIFF, then BigTIFF, each in both byte orders.
  if (StartsWith(bytes, size, "II*\0", 4) || StartsWith(bytes, size, "MM\0*", 4) ||
      StartsWith(bytes, size, "II+\0", 4) || StartsWith(bytes, size, "MM\0+", 4)) {
    return PictureFormat::Tiff;
  }
  if (StartsWith(bytes, size, "BM", 2)) return PictureFormat::Bmp;
  if (IsNetpbm(bytes, size)) return PictureFormat::Netpbm;
  if (StartsWith(bytes, size, "GIF87a", 6) || StartsWith(bytes, size, "GIF89a", 6)) {
    return PictureFormat::Gif;
  }
  if ((NamedTga(name) || EndsWithTgaFooter(bytes, size)) && ReadTgaHeader(bytes, size)) {
    return PictureFormat::Tga;
  }
  return PictureFormat::Unknown;
}

std::string_view ImportFormatNames() {
  return "PNG, JPEG, WebP, TIFF, BMP, netpbm, GIF, TGA";
}
