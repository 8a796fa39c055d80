// The page's Reveal panel: the depth a stereogram hides and its anaglyph, made by the same
// reveal as kaldrix-pcx's, on a module of its own so that a run waiting for a key on the page's
// machine is never entered twice.
#include <emscripten.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "image/image_error.h"
#include "reveal/reveal.h"
#include "reveal/views.h"

// clang-format off
EM_JS(void, PageRevealShown, (const uint8_t* depth, const uint8_t* anaglyph, uint32_t width,
                              uint32_t height, const char* report), {
  kaldrixReveal.shown(HEAPU8.subarray(depth, depth + width * height * 4),
                      HEAPU8.subarray(anaglyph, anaglyph + width * height * 4), width, height,
                      UTF8ToString(report));
});
EM_JS(void, PageRevealFailed, (const char* reason), {
  kaldrixReveal.failed(UTF8ToString(reason));
});
// clang-format on

namespace {

// Every pixel of a picture of 2 (grey and alpha, drawn opaque: an untrusted pixel shows the
// depth it was filled with) or 3 channels (RGB) as the canvas takes it.
std::vector<uint8_t> CanvasRgba(const DecodedPicture& picture) {
  const size_t pixels = size_t(picture.size.width) * picture.size.height;
  std::vector<uint8_t> rgba(pixels * 4, 255);
  for (size_t i = 0; i < pixels; ++i) {
    for (uint32_t c = 0; c < 3; ++c) {
      rgba[i * 4 + c] = picture.samples[i * picture.channels + (picture.channels == 3 ? c : 0)];
    }
  }
  return rgba;
}

std::string Report(const Revealed& revealed) {
  return "period W = " + std::to_string(revealed.period) + ", separations " +
         std::to_string(revealed.range.low) + " to " + std::to_string(revealed.range.high) +
         " tried, " + PercentOf(revealed.trustedShare) + " of the pixels matched, confidence " +
         PercentOf(revealed.confidence);
}

void Reveal(std::vector<uint8_t> bytes, const std::string& name) {
  ColourPlanes planes = PlanesOf(DecodeStereogram(std::move(bytes), name));
  const Revealed revealed = RevealStereogram(std::move(planes), {}, name);
  const DecodedPicture depth = DepthPicture(revealed, {}, false);
  const std::vector<uint8_t> depthRgba = CanvasRgba(depth);
  const std::vector<uint8_t> anaglyphRgba = CanvasRgba(Anaglyph(ReliefOf(depth)));
  PageRevealShown(depthRgba.data(), anaglyphRgba.data(), depth.size.width, depth.size.height,
                  Report(revealed).c_str());
}

}  // namespace

// `bytes`: the file `name` as the page read it. Gives 0 after showing the depth, or 1 after
// telling the page why not.
extern "C" EMSCRIPTEN_KEEPALIVE int kaldrix_reveal(const uint8_t* bytes, size_t size,
                                                   const char* name) {
  try {
    Reveal(std::vector<uint8_t>(bytes, bytes + size), name);
    return 0;
  } catch (const ImageError& error) {
    PageRevealFailed(error.message.c_str());
  } catch (const std::bad_alloc&) {
    PageRevealFailed("out of memory");
  }
  return 1;
}
