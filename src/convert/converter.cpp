#include "convert/converter.h"

#include <cstdio>
#include <new>
#include <ostream>
#include <sstream>
#include <string_view>
#include <utility>

#include "convert/animate_verb.h"
#include "convert/depth_verb.h"
#include "convert/file_io.h"
#include "convert/printable.h"
#include "convert/stereogram_verb.h"
#include "convert/view_verb.h"
#include "image/fit.h"
#include "image/image_error.h"
#include "image/import.h"
#include "image/pcx_reader.h"
#include "image/pcx_writer.h"
#include "image/png_io.h"
#include "reveal/reveal.h"

namespace {

constexpr const char* programName = "kaldrix-pcx";

// Every line the converter says goes through here: names and words from pictures' headers are
// written as a terminal shows them without acting on them.
void WriteMessage(std::ostream& stream, std::string_view text) {
  stream << programName << ": " << Printable(text) << "\n";
}

// The size a depth map is shrunk to fit: the room its mode leaves, or the width given.
PictureSize DepthMapLimit(const ConvertRequest& request) {
  if (request.fit != nullptr) return ModeRoom(*request.fit);
  if (request.width != 0) return {request.width, maxPictureSide};
  return {};
}

void WarnOfRemark(const IndexedPicture& picture, std::ostream& warnings) {
  if (!picture.remark.empty()) warnings << programName << ": warning: " << picture.remark << "\n";
}

}  // namespace

void ConvertDepth(const ConvertRequest& request, std::ostream& report, std::ostream& warnings) {
  if (IsMadeDepth(request)) {
    std::string said = MakeDepth(request);
    if (!said.empty()) WriteMessage(report, said);
    return;
  }
  IndexedPicture depth = ImportDepthMap(ReadInputFile(request.input), request.input,
                                        DepthMapLimit(request), request.invert);
  // The capture keeps its screen's size in the header; a fitted depth map keeps its mode's.
  PictureSize screen =
      request.fit ? PictureSize{request.fit->width, request.fit->height} : depth.size;
  WriteOutputFile(request.output, EncodeCapturePcx(depth, screen));
  WarnOfRemark(depth, warnings);
}

void ConvertTexture(const ConvertRequest& request, std::ostream& warnings) {
  IndexedPicture texture =
      ImportTexture(ReadInputFile(request.input), request.input, request.colours, request.dither);
  WriteOutputFile(request.output, EncodeCapturePcx(texture, texture.size));
  WarnOfRemark(texture, warnings);
}

bool ConvertToPng(const ConvertRequest& request) {
  PcxContents contents = DecodePcxFile(ReadInputFile(request.input), request.input);
  WriteOutputFile(request.output, EncodePalettePng(contents.picture));
  return contents.hasPalette;
}

namespace {

// The report line: what was found and how far it can be trusted.
std::string RevealReport(const ConvertRequest& request, const Revealed& revealed) {
  std::ostringstream line;
  line << request.input << ": period W = " << revealed.period
       << (revealed.periodFound ? " (found)" : " (given)") << ", separations " << revealed.range.low
       << " to " << revealed.range.high << " tried"
       << (revealed.rangeCut ? " (the most a pixel, W/4 being wider)" : "") << ", "
       << PercentOf(revealed.trustedShare) << " of the pixels matched, confidence "
       << PercentOf(revealed.confidence) << ", " << LinkingName(revealed.linking) << " linking"
       << (request.symmetric || request.leftLinked ? " (given)" : " (assumed)");
  if (!revealed.Trustworthy()) {
    line << "; forced: no stereogram can be trusted in it";
  }
  return line.str();
}

// The same as one JSON object, for scripts.
std::string RevealJson(const ConvertRequest& request, const Revealed& revealed) {
  char shares[96];
  std::snprintf(shares, sizeof shares, "\"trusted\":%.4f,\"confidence\":%.4f",
                revealed.trustedShare, revealed.confidence);
  std::ostringstream json;
  json << "{\"input\":" << JsonString(request.input) << ",\"output\":" << JsonString(request.output)
       << ",\"period\":" << revealed.period
       << ",\"periodFound\":" << (revealed.periodFound ? "true" : "false")
       << ",\"periodClear\":" << (revealed.periodClear ? "true" : "false") << ",\"linking\":\""
       << LinkingName(revealed.linking) << "\",\"linkingFound\":false"
       << ",\"separations\":{\"low\":" << revealed.range.low << ",\"high\":" << revealed.range.high
       << ",\"cut\":" << (revealed.rangeCut ? "true" : "false") << "}," << shares
       << ",\"width\":" << revealed.map.size.width << ",\"height\":" << revealed.map.size.height
       << ",\"forced\":" << (revealed.Trustworthy() ? "false" : "true") << "}";
  return json.str();
}

}  // namespace

void RevealDepth(const ConvertRequest& request, std::ostream& out, std::ostream& err) {
  RevealOptions options{request.period, request.range, request.symmetric,
                        request.invert, request.force, request.leftLinked};
  // The file and then the picture are let go as soon as the next step has what it needs.
  ColourPlanes planes = PlanesOf(DecodeStereogram(ReadInputFile(request.input), request.input));
  Revealed revealed = RevealStereogram(std::move(planes), options, request.input);
  DecodedPicture picture =
      request.separations ? SeparationPicture(revealed)
                          : DepthPicture(revealed, {request.factor, request.zero}, request.invert);
  WriteOutputFile(request.output, EncodeGreyPng(picture));
  const std::string report = RevealReport(request, revealed);
  const std::string json = request.json ? RevealJson(request, revealed) : "";
  if (AnyView(request.views)) {
    // The views show the depth whatever the output's scale: its levels stretched. The map and
    // the output's picture are let go before they are made.
    DecodedPicture depth = DepthPicture(revealed, {}, request.invert);
    revealed = {};
    picture = {};
    WriteViews(request.views, std::move(depth));
  }
  WriteMessage(err, report);
  // Standard output may be the picture itself.
  if (request.json) (request.output == "-" ? err : out) << json << "\n";
}

int RunConverter(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  if (!arguments.empty() && arguments[0] == "stereogram") {
    return RunStereogramVerb(arguments, out, err);
  }
  if (!arguments.empty() && arguments[0] == "animate") return RunAnimateVerb(arguments, out, err);
  ConvertRequest request;
  try {
    request = ParseConvertArguments(arguments);
  } catch (const UsageError& error) {
    WriteMessage(err, error.message);
    err << UsageText(error.verb);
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
        // Standard output may be the picture itself.
        ConvertDepth(request, request.output == "-" ? err : out, err);
        break;
      case Verb::Texture:
        ConvertTexture(request, err);
        break;
      case Verb::Png:
        if (!ConvertToPng(request)) {
          WriteMessage(err, "warning: '" + request.input +
                                "' has no palette at its end; the PNG has the grey ramp");
        }
        break;
      case Verb::Reveal:
        RevealDepth(request, out, err);
        break;
      case Verb::View:
        ViewDepthMap(request);
        break;
      case Verb::None:
        break;
    }
  } catch (const ImageError& error) {
    WriteMessage(err, error.message);
    return 1;
  } catch (const std::bad_alloc&) {
    WriteMessage(err, "out of memory");
    return 1;
  }
  return 0;
}
