/*
 * Turns a depth picture into the viewing pictures a request asks for, and checks that the
 * request's output names do not clash. ViewDepthMap reads and optionally inverts a depth map, then
 * hands it to WriteViews, which makes one relief and derives every requested picture from it. An
 * empty name means that output is not wanted; AnyView, OutputFiles and WriteViews all rely on
 * this.
 */
#include "convert/view_verb.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "animate/animation_writer.h"
#include "convert/command_line.h"
#include "convert/file_io.h"
#include "image/png_io.h"
#include "reveal/reveal.h"
#include "reveal/views.h"

bool IsViewOption(std::string_view name) {
  return name == "--anaglyph" || name == "--wiggle" || name == "--sbs" || name == "--shaded";
}

void SetViewOutput(std::string_view name, const std::string& file, ViewOutputs& outputs) {
  // A name that matches none of the first three falls through to shaded, so only names
  // IsViewOption accepts may be passed.
  std::string& named = name == "--anaglyph" ? outputs.anaglyph
                       : name == "--wiggle" ? outputs.wiggle
                       : name == "--sbs"    ? outputs.sbs
                                            : outputs.shaded;
  named = file;
}

bool AnyView(const ViewOutputs& outputs) {
  return !outputs.anaglyph.empty() || !outputs.wiggle.empty() || !outputs.sbs.empty() ||
         !outputs.shaded.empty();
}

std::vector<std::string> OutputFiles(const ConvertRequest& request) {
  std::vector<std::string> files;
  for (const std::string* file : {&request.output, &request.views.anaglyph, &request.views.wiggle,
                                  &request.views.sbs, &request.views.shaded}) {
    if (!file->empty()) files.push_back(*file);
  }
  return files;
}

void CheckOutputFiles(const ConvertRequest& request) {
  std::vector<std::string> files = OutputFiles(request);
  // Tested before the general duplicate check, which would also catch two "-" but report them as
  // an ordinary file name.
  if (std::count(files.begin(), files.end(), "-") > 1) {
    throw UsageError{"only one output can be standard output (-)", request.verb};
  }
  // Sorting puts equal names side by side, which adjacent_find needs: b.png, a.png, b.png becomes
  // a.png, b.png, b.png.
  std::sort(files.begin(), files.end());
  if (auto twice = std::adjacent_find(files.begin(), files.end()); twice != files.end()) {
    throw UsageError{"'" + *twice + "' is named for two outputs", request.verb};
  }
}

void WriteViews(const ViewOutputs& outputs, DecodedPicture depth) {
  const Relief relief = ReliefOf(depth);
  depth = {};
  if (!outputs.shaded.empty()) WriteOutputFile(outputs.shaded, EncodeGreyPng(ShadedRelief(relief)));
  if (!outputs.anaglyph.empty()) WriteOutputFile(outputs.anaglyph, EncodeRgbPng(Anaglyph(relief)));
  if (!outputs.sbs.empty()) WriteOutputFile(outputs.sbs, EncodeGreyPng(SideBySide(relief)));
  if (!outputs.wiggle.empty()) {
    // One frame at a time: the GIF keeps only what it has coded.
    const DecodedPicture shaded = ShadedRelief(relief);
    std::unique_ptr<AnimationWriter> gif = MakeAnimationWriter(AnimationFormat::Gif);
    // The relief and its shading are made once and shared by all frames; only the frame index
    // changes.
    for (size_t frame = 0; frame < wiggleFrames; ++frame) {
      DecodedPicture view = WiggleFrame(relief, shaded, frame);
      AnimationFrame grey;
      grey.indexed = {view.size, std::move(view.samples), GreyRamp(), ""};
      grey.delayMs = wiggleFrameMs;
      gif->Add(grey);
    }
    WriteOutputFile(outputs.wiggle, gif->Finish(0));
  }
}

void ViewDepthMap(const ConvertRequest& request) {
  RgbaPicture picture = DecodeStereogram(ReadInputFile(request.input), request.input);
  DecodedPicture depth{picture.size, 4, false, std::move(picture.rgba), ""};
  if (request.invert) {
    for (size_t i = 0; i < depth.samples.size(); ++i) {
      // Samples run four to a pixel, so indexes 3, 7, 11 and so on are alpha and stay as they are;
      // a colour sample of 200 becomes 55.
      if (i % 4 != 3) depth.samples[i] = uint8_t(255 - depth.samples[i]);
    }
  }
  WriteViews(request.views, std::move(depth));
}
