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
  return PictureFormat::Unknown;
}

std::string_view ImportFormatNames() {
  return "PNG, JPEG, WebP, TIFF, BMP, netpbm";
}
