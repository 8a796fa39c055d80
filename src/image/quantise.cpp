#include "image/quantise.h"

#include <libimagequant.h>

#include <memory>

#include "image/image_error.h"

namespace {

struct AttrRelease {
  void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
};
struct ImageRelease {
  void operator()(liq_image* image) const { liq_image_destroy(image); }
};
struct ResultRelease {
  void operator()(liq_result* result) const { liq_result_destroy(result); }
};

void Check(liq_error error, const char* step) {
  if (error == LIQ_OK) return;
  if (error == LIQ_OUT_OF_MEMORY) throw ImageError{"out of memory"};
  throw ImageError{std::string("the colour quantiser failed to ") + step + " (error " +
                   std::to_string(static_cast<int>(error)) + ")"};
}

}  // namespace

IndexedPicture QuantiseTexture(const RgbaPicture& source, int colours, bool dither) {
  std::unique_ptr<liq_attr, AttrRelease> attr(liq_attr_create());
  if (!attr) throw ImageError{"out of memory"};
  Check(liq_set_max_colors(attr.get(), colours), "take the number of colours");

  const int width = static_cast<int>(source.size.width);
  const int height = static_cast<int>(source.size.height);
  std::unique_ptr<liq_image, ImageRelease> image(
      liq_image_create_rgba(attr.get(), source.rgba.data(), width, height, 0));
  if (!image) throw ImageError{"the colour quantiser cannot take a picture of this size"};

  liq_result* quantised = nullptr;
  Check(liq_image_quantize(image.get(), attr.get(), &quantised), "find a palette");
  std::unique_ptr<liq_result, ResultRelease> result(quantised);
  Check(liq_set_dithering_level(result.get(), dither ? 1.0f : 0.0f), "set the dithering");

  IndexedPicture texture;
  texture.size = source.size;
  texture.pixels.resize(size_t{source.size.width} * source.size.height);
  Check(liq_write_remapped_image(result.get(), image.get(), texture.pixels.data(),
                                 texture.pixels.size()),
        "remap the picture");

  // The palette is final only after remapping, which may refine it.
  const liq_palette* palette = liq_get_palette(result.get());
  for (unsigned i = 0; i < palette->count; ++i) {
    texture.palette[i * 3] = palette->entries[i].r;
    texture.palette[i * 3 + 1] = palette->entries[i].g;
    texture.palette[i * 3 + 2] = palette->entries[i].b;
  }
  return texture;
}
