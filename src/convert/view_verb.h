#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "image/picture.h"

struct ConvertRequest;

// The pictures that help to see a depth, each written where its option names (empty: not
// asked for): of the depth a stereogram reveals, or of a depth map given to the view verb.
struct ViewOutputs {
  std::string anaglyph;  // --anaglyph OUT.png
  std::string wiggle;    // --wiggle OUT.gif
  std::string sbs;       // --sbs OUT.png
  std::string shaded;    // --shaded OUT.png
};

// Whether the option of that name (without its "=value") is one of these; they all take a value.
bool IsViewOption(std::string_view name);

// Names `file` as the output of the view option `name`, one of these.
void SetViewOutput(std::string_view name, const std::string& file, ViewOutputs& outputs);

// Whether any of the pictures is asked for.
bool AnyView(const ViewOutputs& outputs);

// The files the request writes, its main output (if any) and the views, as given.
std::vector<std::string> OutputFiles(const ConvertRequest& request);

// Throws UsageError when two of the request's outputs are one file, or more than one is standard
// output.
void CheckOutputFiles(const ConvertRequest& request);

// Writes every picture asked for of `depth` (grey, nearer brighter, as DepthPicture makes it or a
// depth map holds it; alpha is not depth), each as WriteOutputFile writes; the depth is let go
// once its relief is made. Throws ImageError.
void WriteViews(const ViewOutputs& outputs, DecodedPicture depth);

// The view verb: the depth map of the request's input, read as a stereogram's picture is (a PCX
// of 256 colours or any picture the import reads), and its views written. Throws ImageError.
void ViewDepthMap(const ConvertRequest& request);
