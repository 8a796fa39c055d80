/*
 * Lays out and writes the depth map of words whose ink the caller supplies. Both entry points look
 * the mode up by name and take the frame's size from ModeRoom, so ink drawn to the size
 * TextFrameOf gives passes WriteTextDepth's check. The ink is then raised, turned into a depth
 * map, encoded as PCX and written out.
 */
#include "host/web/page_depth.h"

#include <fstream>

#include "display/display_modes.h"
#include "image/fit.h"
#include "image/image_error.h"
#include "image/pcx_writer.h"
#include "text/ink_relief.h"

namespace {

const DisplayMode& ModeNamed(const std::string& name) {
  const DisplayMode* mode = FindDisplayMode(name);
  if (mode == nullptr) throw ImageError{"unknown mode '" + name + "'"};
  return *mode;
}

}  // namespace

TextFrame TextFrameOf(const std::string& modeName, uint32_t bevel) {
  PictureSize size = ModeRoom(ModeNamed(modeName));
  return {size, TextMargin(size, bevel)};
}

std::string WriteTextDepth(const std::vector<uint8_t>& ink, const std::string& modeName,
                           uint32_t bevel, const std::string& path) {
  // An ImageError from any step, an unknown mode included, becomes the returned message, whereas
  // TextFrameOf lets it through.
  try {
    const DisplayMode& mode = ModeNamed(modeName);
    PictureSize size = ModeRoom(mode);
    if (ink.size() != size_t{size.width} * size.height) return "the ink is not the frame's size";
    DecodedPicture grey = RaiseInk(ink, size, bevel, defaultLetterLevel);
    // As the converter writes it: the header keeps the mode's size as the screen's.
    std::vector<uint8_t> pcx =
        EncodeCapturePcx(MakeDepthMap(LuminanceOf(grey), false), {mode.width, mode.height});
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(pcx.data()), static_cast<long>(pcx.size()));
    return out.good() ? "" : "cannot write " + path;
  } catch (const ImageError& error) {
    return error.message;
  }
}
