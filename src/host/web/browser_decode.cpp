// The import's decoding step done by the browser: the format libraries have no WebAssembly build
// here. The browser reads PNG, JPEG, WebP, BMP and GIF (its first frame); it gives 8-bit RGBA
// whatever the file held. TGA, which browsers do not read, is decoded by the import's own TGA
// decoder (stb_image, compiled into the module by stb_image_tga.cpp).
#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include "host/web/suspending_js.h"
#include "image/decode.h"
#include "image/image_error.h"
#include "image/picture_format.h"
#include "image/tga_decoder.h"

// Decodes the file's bytes without colour management or premultiplied alpha, so that the
// samples are the file's own; gives the RGBA pixels in memory taken with malloc, or null with a
// reason in `reason` (`reasonSize` bytes).
// clang-format off
KALDRIX_SUSPENDING_JS(uint8_t*, PageDecodePicture, (const uint8_t* bytes, size_t size,
                                                    uint32_t* width, uint32_t* height,
                                                    char* reason, int reasonSize), {
  try {
    const blob = new Blob([HEAPU8.slice(bytes, bytes + size)]);
    const bitmap = await createImageBitmap(blob, {colorSpaceConversion: 'none',
                                                  premultiplyAlpha: 'none'});
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d', {colorSpace: 'srgb'});
    context.drawImage(bitmap, 0, 0);
    const pixels = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const target = _malloc(pixels.length);
    if (!target) {
      stringToUTF8('out of memory', reason, reasonSize);
      return 0;
    }
    HEAPU8.set(pixels, target);
    HEAPU32[width >> 2] = bitmap.width;
    HEAPU32[height >> 2] = bitmap.height;
    bitmap.close();
    return target;
  } catch (error) {
    stringToUTF8(String(error.message || error), reason, reasonSize);
    return 0;
  }
});
EM_JS(void, PageNote, (const char* text), { kaldrixHost.note(UTF8ToString(text)); });
// clang-format on

namespace {

struct FreeMemory {
  void operator()(uint8_t* memory) const { std::free(memory); }
};

// The formats the browser reads among those of the import.
bool BrowserReads(PictureFormat format) {
  return format == PictureFormat::Png || format == PictureFormat::Jpeg ||
         format == PictureFormat::WebP || format == PictureFormat::Bmp ||
         format == PictureFormat::Gif;
}

// Skips a run of data sub-blocks (a length byte and that many bytes, up to a length of 0); gives
// the place after them, or nothing where the file ends first.
std::optional<size_t> SkipSubBlocks(FileBytes bytes, size_t at) {
  while (at < bytes.size()) {
    const size_t length = bytes[at];
    at += 1 + length;
    if (length == 0) return at;
  }
  return std::nullopt;
}

size_t ColourTableBytes(uint8_t flags) {
  return flags & 0x80 ? 3 * (size_t{2} << (flags & 7)) : 0;
}

// The images a GIF file holds, counted from its blocks up to its trailer or its end.
size_t GifFrames(FileBytes bytes) {
  constexpr size_t screenEnd = 13;  // the signature and the logical screen descriptor
  if (bytes.size() < screenEnd) return 0;
  std::optional<size_t> at = screenEnd + ColourTableBytes(bytes[10]);
  size_t frames = 0;
  while (at && *at < bytes.size()) {
    const uint8_t introducer = bytes[*at];
    if (introducer == 0x21) {  // an extension: its label, then its data
      at = SkipSubBlocks(bytes, *at + 2);
    } else if (introducer == 0x2C && *at + 10 < bytes.size()) {             // an image
      const size_t data = *at + 10 + ColourTableBytes(bytes[*at + 9]) + 1;  // + LZW code size
      at = SkipSubBlocks(bytes, data);
      if (at) ++frames;
    } else {
      break;  // the trailer, or bytes that are no block
    }
  }
  return frames;
}

}  // namespace

DecodedPicture DecodePicture(FileBytes bytes, const std::string& name) {
  const PictureFormat format = SniffPictureFormat(bytes.data(), bytes.size(), name);
  if (format == PictureFormat::Unknown) {
    throw ImageError{"'" + name + "' is not a picture of a format read here: " +
                     std::string(ImportFormatNames())};
  }
  if (format == PictureFormat::Tga) return DecodeTga(bytes, name);
  if (!BrowserReads(format)) {
    throw ImageError{"'" + name +
                     "' is TIFF or netpbm, which the page cannot read: convert it to PNG first"};
  }
  if (format == PictureFormat::Gif) {
    if (const size_t frames = GifFrames(bytes); frames > 1) {
      const std::string note = "'" + name + "' has " + std::to_string(frames) +
                               " frames: the first is used, the other " +
                               std::to_string(frames - 1) + " left.";
      PageNote(note.c_str());
    }
  }
  uint32_t width = 0;
  uint32_t height = 0;
  char reason[256] = "";
  std::unique_ptr<uint8_t, FreeMemory> pixels(
      PageDecodePicture(bytes.data(), bytes.size(), &width, &height, reason, sizeof reason));
  if (!pixels) throw ImageError{"the browser cannot decode '" + name + "': " + reason};
  DecodedPicture picture;
  picture.size = {width, height};
  CheckDecodedSize(name, picture.size);
  picture.channels = 4;
  picture.samples.assign(pixels.get(), pixels.get() + size_t{width} * height * 4);
  return picture;
}
