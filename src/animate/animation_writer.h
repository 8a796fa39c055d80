#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/picture.h"

// The file kinds an animation is written as.
enum class AnimationFormat { Apng, Gif, Webp };

// One picture of an animation: 256 colours (`rgb` empty), or 8-bit RGB (`rgb` of 3 channels,
// `indexed` empty); shown for `delayMs` milliseconds.
struct AnimationFrame {
  IndexedPicture indexed;
  DecodedPicture rgb;
  uint32_t delayMs = 100;
  // The frame as its writer keeps it, made by EncodeAnimationFrame (then the pixels are gone,
  // sizes and palette kept); empty: the pixels are to be encoded.
  std::vector<uint8_t> encoded;
};

// Encodes the frame's pixels as the writer of `format` keeps them, on any thread, so that the
// frames are compressed in parallel: a PNG of it for APNG, a lossless WebP for WebP. A GIF's
// frames are encoded by its writer, in order.
void EncodeAnimationFrame(AnimationFormat format, AnimationFrame& frame);

// Gathers the frames of one animation in the order shown, each encoded as it comes, so that
// only the file made so far is held. Every frame has the size of the first, and, of 256
// colours, its palette; RGB frames cannot be written as GIF. Throws ImageError for a frame that
// breaks these or a library's failure.
class AnimationWriter {
 public:
  virtual ~AnimationWriter() = default;
  virtual void Add(const AnimationFrame& frame) = 0;
  // The whole file. `loops`: how many times the animation plays, 0 for ever (a GIF's count is
  // of the plays after the first).
  virtual std::vector<uint8_t> Finish(uint32_t loops) = 0;
  // The bytes held so far, compressed frames and state.
  virtual uint64_t HeldBytes() const = 0;
};

std::unique_ptr<AnimationWriter> MakeAnimationWriter(AnimationFormat format);
