// Every frame of any file: the readers of animated GIF, APNG, animated WebP and TIFF pages, and
// of every other format as one frame. A file refused ends in ImageError, a normal outcome; a
// crash, a sanitizer report, another exception, or frames beyond the limits or of different
// sizes are findings.
//
// Input: the picture file.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "image/image_error.h"
#include "image/picture_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PictureFrames read;
  try {
    read = ReadPictureFrames({data, size}, "frames.gif");
  } catch (const ImageError&) {
    return 0;
  }
  Require(!read.frames.empty() && read.frames.size() <= maxPictureFrames, "1 to the most frames");
  const PictureSize first = read.frames[0].picture.size;
  Require(uint64_t{first.width} * first.height <= maxPicturePixels && first.width >= 1 &&
              first.height >= 1,
          "frames within the picture limits");
  uint64_t bytes = 0;
  for (const PictureFrame& frame : read.frames) {
    const DecodedPicture& picture = frame.picture;
    Require(picture.size == first, "every frame of one size");
    Require(picture.channels >= 1 && picture.channels <= 4, "1 to 4 channels");
    Require(picture.samples.size() == size_t{picture.size.width} * picture.size.height *
                                          picture.channels * (picture.sixteenBit ? 2 : 1),
            "samples for every pixel");
    Require(frame.delayMs > 10, "a delay as viewers show it");
    bytes += picture.samples.size();
  }
  Require(bytes <= maxPictureFramesBytes, "frames within the memory limit");
  return 0;
}
