#include "convert/converter.h"

#include <new>
#include <ostream>

#include "image/image_error.h"
#include "convert/file_io.h"
#include "image/fit.h"
#include "image/import.h"
#include "image/pcx_reader.h"
#include "image/pcx_writer.h"
#include "image/png_io.h"

namespace {

constexpr const char* programName = "kaldrix-pcx";

// The size a depth map is shrunk to fit: the room its mode leaves, or the width given.
PictureSize DepthMapLimit(const ConvertRequest& request) {
  if (request.fit != nullptr) return ModeRoom(*request.fit);
  if (request.width != 0) return {request.width, maxPictureSide};
  return {};
}

}  // namespace

void ConvertDepth(const ConvertRequest& request) {
  IndexedPicture depth = ImportDepthMap(ReadInputFile(request.input), request.input,
                                        DepthMapLimit(request), request.invert);
  // The capture keeps its screen's size in the header; a fitted depth map keeps its mode's.
  PictureSize screen =
      request.fit ? PictureSize{request.fit->width, request.fit->height} : depth.size;
  WriteOutputFile(request.output, EncodeCapturePcx(depth, screen));
}

void ConvertTexture(const ConvertRequest& request) {
  IndexedPicture texture = ImportTexture(ReadInputFile(request.input), request.input,
                                         request.colours, request.dither);
  WriteOutputFile(request.output, EncodeCapturePcx(texture, texture.size));
}

bool ConvertToPng(const ConvertRequest& request) {
  PcxContents contents = DecodePcxFile(ReadInputFile(request.input), request.input);
  WriteOutputFile(request.output, EncodePalettePng(contents.picture));
  return contents.hasPalette;
}

int RunConverter(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  ConvertRequest request;
  try {
    request = ParseConvertArguments(arguments);
  } catch (const UsageError& error) {
    err << programName << ": " << error.message << "\n" << UsageText(error.verb);
    return 2;
  }
  if (request.help) {
    out << HelpText();
    return 0;
  }
  if (request.version) {
    out << programName << " " << KALDRIX_VERSION << "\n";
    return 0;
  }
  try {
    switch (request.verb) {
      case Verb::Depth:
        ConvertDepth(request);
        break;
      case Verb::Texture:
        ConvertTexture(request);
        break;
      case Verb::Png:
        if (!ConvertToPng(request)) {
          err << programName << ": warning: '" << request.input
              << "' has no palette at its end; the PNG has the grey ramp\n";
        }
        break;
      case Verb::None:
        break;
    }
  } catch (const ImageError& error) {
    err << programName << ": " << error.message << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    err << programName << ": out of memory\n";
    return 1;
  }
  return 0;
}
