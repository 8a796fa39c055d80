#include "convert/converter.h"

#include <new>
#include <ostream>

#include "convert/convert_error.h"
#include "convert/file_io.h"
#include "convert/fit.h"
#include "convert/pcx_reader.h"
#include "convert/pcx_writer.h"
#include "convert/pgm_reader.h"
#include "convert/png_io.h"
#include "convert/quantise.h"
#include "convert/resample.h"

namespace {

constexpr const char* programName = "kaldrix-pcx";

GreyPicture ReadLuminance(const std::string& name) {
  std::vector<uint8_t> bytes = ReadInputFile(name);
  if (LooksLikePng(bytes)) return DecodePngLuminance(bytes, name);
  if (LooksLikePgm(bytes)) return DecodePgm(bytes, name);
  throw ConvertError{"'" + name + "' is neither a PNG nor a PGM (P2, P5) file"};
}

PictureSize DepthMapSize(const ConvertRequest& request, PictureSize size) {
  if (request.fit != nullptr) return FitToMode(size, *request.fit);
  if (request.width != 0) return ShrinkToFit(size, request.width, maxPictureSide);
  return size;
}

}  // namespace

void ConvertDepth(const ConvertRequest& request) {
  GreyPicture grey = ReadLuminance(request.input);
  PictureSize size = DepthMapSize(request, grey.size);
  if (size != grey.size) grey = ShrinkByArea(grey, size);
  IndexedPicture depth = MakeDepthMap(grey, request.invert);
  // The capture keeps its screen's size in the header; a fitted depth map keeps its mode's.
  PictureSize screen = request.fit ? PictureSize{request.fit->width, request.fit->height} : size;
  WriteOutputFile(request.output, EncodeCapturePcx(depth, screen));
}

void ConvertTexture(const ConvertRequest& request) {
  RgbaPicture picture = DecodePngRgba(ReadInputFile(request.input), request.input);
  IndexedPicture texture = QuantiseTexture(picture, request.colours, request.dither);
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
  } catch (const ConvertError& error) {
    err << programName << ": " << error.message << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    err << programName << ": out of memory\n";
    return 1;
  }
  return 0;
}
