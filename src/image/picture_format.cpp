#include "image/picture_format.h"

#include <cstring>

namespace {

bool StartsWith(const uint8_t* bytes, size_t size, const char* signature, size_t length,
                size_t offset = 0) {
  return size >= offset + length && std::memcmp(bytes + offset, signature, length) == 0;
}

// P1 to P7: plain and raw bitmaps, grey maps and pixmaps, and PAM.
bool IsNetpbm(const uint8_t* bytes, size_t size) {
  return size >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7';
}

// TGA has no signature: its 18-byte header is taken for one when every field that names a kind
// holds a value TGA defines, and they agree (a colour-mapped picture has a colour map, of 8 or
// 16-bit indices). A PCX file never passes: its second byte is a version, of which only 0
// would be a colour map type, and its third, the encoding 1, then asks for a colour map.
bool IsTga(const uint8_t* bytes, size_t size) {
  if (size < 18) return false;
  const uint8_t mapType = bytes[1];
  const uint8_t imageType = bytes[2] & ~8;  // 8: run-length encoded
  const uint8_t depth = bytes[16];
  const bool sized = (bytes[12] | bytes[13]) != 0 && (bytes[14] | bytes[15]) != 0;
  if (mapType > 1 || bytes[2] > 11 || !sized || (bytes[17] & 0xC0) != 0) return false;
  switch (imageType) {
    case 1: {
      const uint8_t entry = bytes[7];
      return mapType == 1 && (depth == 8 || depth == 16) &&
             (entry == 15 || entry == 16 || entry == 24 || entry == 32);
    }
    case 2:
      return mapType == 0 && (depth == 15 || depth == 16 || depth == 24 || depth == 32);
    case 3:
      return mapType == 0 && (depth == 8 || depth == 16);
    default:
      return false;
  }
}

}  // namespace

PictureFormat SniffPictureFormat(const uint8_t* bytes, size_t size) {
  if (StartsWith(bytes, size, "\x89PNG\r\n\x1a\n", 8)) return PictureFormat::Png;
  if (StartsWith(bytes, size, "\xFF\xD8\xFF", 3)) return PictureFormat::Jpeg;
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
  if (IsTga(bytes, size)) return PictureFormat::Tga;
  return PictureFormat::Unknown;
}

std::string_view ImportFormatNames() {
  return "PNG, JPEG, WebP, TIFF, BMP, netpbm";
}
