// The import's decoding step done by the browser: the format libraries have no WebAssembly build
// here. The browser reads PNG, JPEG, WebP and BMP; it gives 8-bit RGBA whatever the file held.
#include <emscripten.h>

#include <cstdlib>
#include <memory>

#include "image/decode.h"
#include "image/image_error.h"
#include "image/picture_format.h"

// Decodes the file's bytes without colour management or premultiplied alpha, so that the
// samples are the file's own; gives the RGBA pixels in memory taken with malloc, or null with a
// reason in `reason` (`reasonSize` bytes).
// clang-format off
EM_ASYNC_JS(uint8_t*, PageDecodePicture, (const uint8_t* bytes, size_t size, uint32_t* width,
                                          uint32_t* height, char* reason, int reasonSize), {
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
// clang-format on

namespace {

struct FreeMemory {
  void operator()(uint8_t* memory) const { std::free(memory); }
};

// The formats the browser reads among those of the import.
bool BrowserReads(PictureFormat format) {
  return format == PictureFormat::Png || format == PictureFormat::Jpeg ||
         format == PictureFormat::WebP || format == PictureFormat::Bmp;
}

}  // namespace

DecodedPicture DecodePicture(FileBytes bytes, const std::string& name) {
  const PictureFormat format = SniffPictureFormat(bytes.data(), bytes.size());
  if (format == PictureFormat::Unknown) {
    throw ImageError{"'" + name + "' is not a picture of a format read here: " +
                     std::string(ImportFormatNames())};
  }
  if (!BrowserReads(format)) {
    throw ImageError{"'" + name +
                     "' is TIFF or netpbm, which the page cannot read: convert it to PNG first"};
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
