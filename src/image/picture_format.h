#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The picture formats the import decodes, told apart by their first bytes.
enum class PictureFormat { Unknown, Png, Jpeg, WebP, Tiff, Bmp, Netpbm, Gif, Tga };

// The format whose signature the bytes start with; Unknown for anything else, PCX included.
PictureFormat SniffPictureFormat(const uint8_t* bytes, size_t size);

// The most bytes SniffPictureFormat looks at.
inline constexpr size_t pictureSignatureBytes = 18;

// The formats read besides PCX, for messages: "PNG, JPEG, WebP, TIFF, BMP, netpbm".
std::string_view ImportFormatNames();
