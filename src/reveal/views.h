#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/picture.h"

// Pictures that let a viewer see a depth without free-viewing it: a relief lit from the upper
// left, the views of the two eyes as a red-cyan anaglyph or side by side, and views rocking
// from one eye to the other. Every view is the relief picture, seen from a position: nearer
// points move further between the views.

// A depth to look at: each pixel's nearness, 0 the farthest level of the picture and 1 its
// nearest, row by row.
struct Relief {
  PictureSize size;
  std::vector<float> heights;
};

// The relief of a depth picture, nearer brighter: the grey of 1 or 2 channels, the luminance of
// 3 or 4 (alpha, which marks untrusted pixels of a revealed depth, is not depth), its levels
// stretched so that the farthest is 0 and the nearest 1; a flat picture is all 0.5, in the
// plane of the screen.
Relief ReliefOf(const DecodedPicture& depth);

// The difference in pixels between where the left and the right eye see the nearest point of a
// relief and where they see its farthest: a thirtieth of the width, at least 4 and at most 40,
// which most viewers fuse on a screen. Half of it lies in front of the screen and half behind.
int ViewDisparity(PictureSize size);

// The relief lit from the upper left as 8-bit grey: slopes facing the light brighter, those
// turned away darker, and nearer points a little brighter than farther ones of the same slope.
DecodedPicture ShadedRelief(const Relief& relief);

// The shaded relief seen from `position`, -1 the left eye and 1 the right: a point of nearness h
// moves by -position x disparity x (h - 0.5) / 2 pixels, so that between the two eyes it moves
// by disparity x (h - 0.5), to the left in the right eye's view when it is nearer than the
// middle. A nearer point hides a farther one it lands on; what no point lands on is filled from
// the farther side, the background that a nearer point uncovers.
DecodedPicture ReliefView(const Relief& relief, const DecodedPicture& shaded, double position,
                          int disparity);

// Red-cyan, for glasses with the red filter on the left eye: the left eye's view in red, the
// right eye's in green and blue (8-bit RGB).
DecodedPicture Anaglyph(const Relief& relief);

// The gap of black columns between the views side by side.
inline constexpr uint32_t sideBySideGap = 8;

// For cross-eyed viewing: the right eye's view on the left, the left eye's on the right, with
// sideBySideGap black columns between them (8-bit grey).
DecodedPicture SideBySide(const Relief& relief);

// The rocking views: frames from the left eye to the right and back, shown in a loop.
inline constexpr size_t wiggleFrames = 6;

// Frame `frame` (0 to wiggleFrames - 1) of the rocking views of `relief`, whose ShadedRelief is
// `shaded`: 0 the left eye's view, wiggleFrames / 2 the right eye's (8-bit grey).
DecodedPicture WiggleFrame(const Relief& relief, const DecodedPicture& shaded, size_t frame);

// How long a frame of the rocking views is shown, in milliseconds.
inline constexpr uint32_t wiggleFrameMs = 120;
