#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/picture.h"
#include "image/picture_frames.h"

// Where a frame stands on the canvas, in the canvas's pixels.
struct FrameRect {
  uint32_t left = 0;
  uint32_t top = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// A picture with alpha (2 or 4 channels) in the fewest channels that hold it exactly: without
// alpha where every pixel is opaque, grey where every pixel is.
DecodedPicture FewestChannels(const DecodedPicture& picture);

// The picture an animation is drawn on, frame over frame, as viewers draw it: with alpha, at 8 or
// 16 bits a sample, grey or colour. What no frame has covered is transparent black.
class FrameCanvas {
 public:
  // `channels` 2 (grey and alpha) or 4 (RGBA).
  FrameCanvas(PictureSize size, uint32_t channels, bool sixteenBit);

  // Puts `frame` (of the canvas's depth, any channels) at `rect`'s corner, clipped to the canvas.
  // Over: the frame composited over what is there by its alpha; else its pixels, alpha and all,
  // replace it.
  void Place(const DecodedPicture& frame, FrameRect rect, bool over);
  // Makes `rect` transparent black.
  void Clear(FrameRect rect);
  // The canvas as it is and back to it, for frames that leave the canvas as it was before them.
  std::vector<uint8_t> Save() const { return canvas_.samples; }
  void Restore(std::vector<uint8_t> samples) { canvas_.samples = std::move(samples); }

  // The canvas as FewestChannels gives it.
  DecodedPicture Picture() const { return FewestChannels(canvas_); }
  uint64_t Bytes() const { return canvas_.samples.size(); }

 private:
  uint32_t Get(size_t pixel, uint32_t channel) const;
  void Put(size_t pixel, uint32_t channel, uint32_t value);

  DecodedPicture canvas_;
  uint32_t maxSample_;
};

// The frames of one file as they are read: their count and memory held to the limits of
// ReadPictureFrames, their delays as viewers take them.
class FrameList {
 public:
  explicit FrameList(const std::string& name) : name_(name) {}

  // Refuses, before any is decoded, `count` frames, or `count` frames of `size` that would take
  // more than the limit at one byte a pixel (the least a frame takes); `workingBytes` is what the
  // decoding holds beside the frames.
  void Expect(uint64_t count, PictureSize size, uint64_t workingBytes = 0);
  // Adds a frame shown for `delayMs` (a delay of 10 ms or less is taken as 100 ms), refusing it
  // when the frames would take more than the limit.
  void Add(DecodedPicture picture, uint64_t delayMs);
  size_t Count() const { return result_.frames.size(); }
  PictureFrames Take(uint32_t plays);

 private:
  [[noreturn]] void FailTooLarge() const;

  std::string name_;
  PictureFrames result_;
  uint64_t workingBytes_ = 0;
  uint64_t bytes_ = 0;
};

// The remark of a picture read as its first frame or page, `left` more of them in the file:
// empty when there are none.
std::string FramesLeftRemark(const std::string& name, uint64_t left, const std::string& frame);

// A delay as viewers show it: 10 ms or less ("as fast as you can") is 100 ms; at most a day.
uint32_t ShownDelay(uint64_t delayMs);
