/*
 * Decodes a TGA held in memory with stb_image, after checks made on the header alone. The size is
 * checked first, then the pixel data is measured against it, and only then does stb_image decode.
 * Its samples are copied into the picture that is returned.
 */
#include "image/tga_decoder.h"

#include <stb_image.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "image/image_error.h"
#include "image/picture_format.h"

namespace {

[[noreturn]] void FailTga(const std::string& name, const char* reason) {
  throw ImageError{"'" + name + "' is not a readable TGA file: " + reason};
}

// Whether the pixel data holds every pixel: stb_image reads past the end of its input as zeros.
// Run-length packets are walked through, not decoded.
bool HoldsEveryPixel(FileBytes bytes, const TgaHeader& header) {
  size_t at = header.DataOffset();
  const size_t pixelBytes = (header.pixelBits + 7) / 8;
  uint64_t pixels = uint64_t{header.width} * header.height;
  // Testing the offset first keeps the unsigned subtraction from wrapping.
  if (!header.RunLength()) return bytes.size() >= at && (bytes.size() - at) / pixelBytes >= pixels;
  while (pixels > 0) {
    if (at >= bytes.size()) return false;
    const uint8_t packet = bytes[at++];
    // The low seven bits hold the count less one: with 3-byte pixels, 0x83 is one stored pixel
    // repeated 4 times (3 bytes), 0x03 is 4 stored pixels (12 bytes).
    const uint64_t count = (packet & 0x7F) + 1u;
    const uint64_t stored = packet & 0x80 ? pixelBytes : count * pixelBytes;
    if (bytes.size() - at < stored) return false;
    at += static_cast<size_t>(stored);
    // The last packet may cover more pixels than remain; the minimum stops the count wrapping
    // below zero.
    pixels -= std::min(pixels, count);
  }
  return true;
}

struct FreeStb {
  void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

}  // namespace

DecodedPicture DecodeTga(FileBytes bytes, const std::string& name) {
  const std::optional<TgaHeader> header = ReadTgaHeader(bytes.data(), bytes.size());
  if (!header) FailTga(name, "its header makes no sense");
  CheckDecodedSize(name, {header->width, header->height});
  if (!HoldsEveryPixel(bytes, *header)) FailTga(name, "the file ends early");
  int width = 0;
  int height = 0;
  int channels = 0;
  const int size = static_cast<int>(bytes.size());
  // The final 0 keeps the file's own channel count, and the deleter frees the buffer even if a
  // later step throws.
  std::unique_ptr<stbi_uc, FreeStb> pixels(
      stbi_load_from_memory(bytes.data(), size, &width, &height, &channels, 0));
  if (!pixels) FailTga(name, stbi_failure_reason());
  DecodedPicture picture;
  picture.size = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  CheckDecodedSize(name, picture.size);
  picture.channels = static_cast<uint32_t>(channels);
  picture.samples.assign(pixels.get(),
                         pixels.get() + PictureBytes(name, picture.size, picture.channels));
  return picture;
}
