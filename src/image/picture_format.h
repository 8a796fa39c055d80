#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// The picture formats the import decodes, told apart by their first bytes.
enum class PictureFormat { Unknown, Png, Jpeg, WebP, Tiff, Bmp, Netpbm, Gif, Tga };

// The format whose signature the bytes start with; Unknown for anything else, PCX included. TGA
// has no signature: a file is taken as one when its header makes sense (see ReadTgaHeader) and
// either its name ends in ".tga" in any case or, where `bytes` are the whole file, it ends with
// the footer of TGA 2.0.
PictureFormat SniffPictureFormat(const uint8_t* bytes, size_t size, std::string_view name = {});

// The most bytes SniffPictureFormat looks at from the start: a TGA header.
inline constexpr size_t pictureSignatureBytes = 18;

// The formats read besides PCX, for messages: "PNG, JPEG, WebP, TIFF, BMP, netpbm, GIF, TGA".
std::string_view ImportFormatNames();

// The fields of a TGA header that say what its pixels are and where they start.
struct TgaHeader {
  uint8_t idLength = 0;
  uint8_t colourMapType = 0;  // 1: a colour map follows the identification
  uint8_t imageType = 0;      // 1 colour-mapped, 2 true-colour, 3 grey; 8 more: run-length
  uint16_t mapLength = 0;
  uint8_t mapBits = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t pixelBits = 0;

  bool RunLength() const { return imageType >= 9; }
  // Where the pixel data starts: after the header, the identification and the colour map.
  size_t DataOffset() const {
    return 18 + size_t{idLength} + (colourMapType ? size_t{mapLength} * ((mapBits + 7) / 8) : 0);
  }
};

// The header the bytes start with, when it is one a TGA writer could have written: a known image
// type, the depths that type has, a colour map where the type needs one, and pixels; else none.
std::optional<TgaHeader> ReadTgaHeader(const uint8_t* bytes, size_t size);
