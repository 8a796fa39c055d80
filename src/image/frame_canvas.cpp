/*
 * Draws animation frames onto a canvas with alpha and collects the finished pictures within fixed
 * limits of count and memory. A decoder places each frame on the FrameCanvas and takes a copy
 * reduced by FewestChannels, which it hands to FrameList::Add. Samples lie interleaved with alpha
 * last, in one or two bytes each. Expect belongs before the first Add, since Add counts the
 * working memory that Expect records, and Take comes last because it moves the frames out.
 */
#include "image/frame_canvas.h"

#include <algorithm>
#include <cstring>

#include "image/image_error.h"

FrameCanvas::FrameCanvas(PictureSize size, uint32_t channels, bool sixteenBit)
    : maxSample_(sixteenBit ? 65535 : 255) {
  canvas_.size = size;
  canvas_.channels = channels;
  canvas_.sixteenBit = sixteenBit;
  canvas_.samples.assign(PictureBytes("canvas", size, channels * (sixteenBit ? 2 : 1)), 0);
}

// Returns the sample on the canvas's own scale, 0 to maxSample_. Samples of 16 bits lie in the
// byte vector in the machine's byte order, and memcpy reads them without an aligned pointer.
uint32_t FrameCanvas::Get(size_t pixel, uint32_t channel) const {
  size_t at = pixel * canvas_.channels + channel;
  if (!canvas_.sixteenBit) return canvas_.samples[at];
  uint16_t value;
  std::memcpy(&value, &canvas_.samples[at * 2], 2);
  return value;
}

void FrameCanvas::Put(size_t pixel, uint32_t channel, uint32_t value) {
  size_t at = pixel * canvas_.channels + channel;
  if (!canvas_.sixteenBit) {
    canvas_.samples[at] = static_cast<uint8_t>(value);
    return;
  }
  auto word = static_cast<uint16_t>(value);
  std::memcpy(&canvas_.samples[at * 2], &word, 2);
}

namespace {

// A sample of `frame` at its own depth (the canvas's).
uint32_t SampleAt(const DecodedPicture& frame, size_t pixel, uint32_t channel) {
  uint32_t value = frame.Sample(pixel, channel);
  // Sample gives 16-bit values for either depth, an 8-bit v as v * 257, so the division is exact:
  // 128 comes as 32896 and goes back to 128.
  return frame.sixteenBit ? value : value / 257;
}

// The part of `rect` on a canvas of `size`.
FrameRect Clip(FrameRect rect, PictureSize size) {
  // Testing the corner first keeps the unsigned subtraction from wrapping. On a canvas 100 wide, a
  // rect of width 10 at left 95 keeps 5 columns, and one at left 100 keeps none.
  rect.width = rect.left < size.width ? std::min(rect.width, size.width - rect.left) : 0;
  rect.height = rect.top < size.height ? std::min(rect.height, size.height - rect.top) : 0;
  return rect;
}

}  // namespace

// The frame must hold at least the part of `rect` that is shown, since its pixels are read with
// its own width as the stride. Its depth must be the canvas's, because samples are copied without
// scaling.
void FrameCanvas::Place(const DecodedPicture& frame, FrameRect rect, bool over) {
  const FrameRect shown = Clip(rect, canvas_.size);
  // Both the number of colour channels, 1 or 3, and the index of the alpha that follows them.
  const uint32_t colours = canvas_.channels - 1;
  const bool frameAlpha = frame.channels % 2 == 0;
  const bool frameColour = frame.channels >= 3;
  const uint64_t max = maxSample_;
  for (uint32_t y = 0; y < shown.height; ++y) {
    for (uint32_t x = 0; x < shown.width; ++x) {
      const size_t from = size_t{y} * frame.size.width + x;
      const size_t to = size_t{shown.top + y} * canvas_.size.width + shown.left + x;
      const uint64_t alpha = frameAlpha ? SampleAt(frame, from, frame.channels - 1) : max;
      // Besides saving work, this keeps `total` below from being zero when the canvas pixel is
      // transparent too.
      if (over && alpha == 0) continue;
      uint32_t source[3];
      // A grey frame repeats its one sample in all the canvas's colours.
      for (uint32_t c = 0; c < colours; ++c) source[c] = SampleAt(frame, from, frameColour ? c : 0);
      if (!over || alpha == max) {
        for (uint32_t c = 0; c < colours; ++c) Put(to, c, source[c]);
        Put(to, colours, static_cast<uint32_t>(alpha));
        continue;
      }
      // Over a pixel of alpha b: alpha a + b (1 - a), each colour weighted by its share of it.
      const uint64_t below = Get(to, colours) * (max - alpha);
      // In 8 bits, a source of 200 at alpha 128 over an opaque 100 gives below = 255 * 127 = 32385
      // and total = 65025. The colour becomes 9766500 / 65025, rounded to 150, and the alpha stays
      // 255. Over a transparent pixel `below` is 0, and the source colour comes out unchanged.
      const uint64_t total = alpha * max + below;  // the new alpha times max
      for (uint32_t c = 0; c < colours; ++c) {
        const uint64_t weighted = source[c] * alpha * max + Get(to, c) * below;
        Put(to, c, static_cast<uint32_t>((weighted + total / 2) / total));
      }
      Put(to, colours, static_cast<uint32_t>((total + max / 2) / max));
    }
  }
}

void FrameCanvas::Clear(FrameRect rect) {
  const FrameRect shown = Clip(rect, canvas_.size);
  // Zero bytes mean transparent black at both depths, so each row can be filled as plain bytes.
  const size_t pixelBytes = canvas_.channels * (canvas_.sixteenBit ? 2 : 1);
  for (uint32_t y = 0; y < shown.height; ++y) {
    const size_t at = (size_t{shown.top + y} * canvas_.size.width + shown.left) * pixelBytes;
    std::fill_n(&canvas_.samples[at], size_t{shown.width} * pixelBytes, uint8_t{0});
  }
}

DecodedPicture FewestChannels(const DecodedPicture& from) {
  const size_t pixels = size_t{from.size.width} * from.size.height;
  const uint32_t colours = from.channels - 1;
  bool opaque = true;
  bool grey = true;
  // Stops early once one pixel has ruled out opaque and another, or the same one, has ruled out
  // grey. Colours of transparent pixels count as well.
  for (size_t i = 0; i < pixels && (opaque || grey); ++i) {
    opaque = opaque && from.Sample(i, colours) == 65535;
    grey = grey && (colours == 1 || (from.Sample(i, 0) == from.Sample(i, 1) &&
                                     from.Sample(i, 0) == from.Sample(i, 2)));
  }
  DecodedPicture picture;
  picture.size = from.size;
  picture.sixteenBit = from.sixteenBit;
  const uint32_t kept = grey ? 1 : colours;
  picture.channels = kept + (opaque ? 0 : 1);
  const size_t sampleBytes = from.sixteenBit ? 2 : 1;
  picture.samples.resize(pixels * picture.channels * sampleBytes);
  const size_t fromPixel = from.channels * sampleBytes;
  const size_t toPixel = picture.channels * sampleBytes;
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* source = &from.samples[i * fromPixel];
    uint8_t* to = &picture.samples[i * toPixel];
    std::memcpy(to, source, kept * sampleBytes);
    // Alpha moves up behind the colours kept: a grey but translucent 8-bit RGBA pixel shrinks from
    // 4 bytes to 2, its alpha going from byte 3 to byte 1.
    if (!opaque) std::memcpy(to + kept * sampleBytes, source + colours * sampleBytes, sampleBytes);
  }
  return picture;
}

std::string FramesLeftRemark(const std::string& name, uint64_t left, const std::string& frame) {
  if (left == 0) return "";
  // Short enough for the program's 80 columns after "Warning: " and an 8.3 name.
  return "'" + name + "' has " + std::to_string(left) + " more " + frame + (left == 1 ? "" : "s") +
         ": kaldrix-pcx animate plays them";
}

uint32_t ShownDelay(uint64_t delayMs) {
  constexpr uint64_t day = 24 * 60 * 60 * 1000;
  // The cap is applied before the cast, so a huge 64-bit delay cannot wrap to a short one; a day
  // in milliseconds fits in 32 bits.
  return delayMs <= 10 ? 100 : static_cast<uint32_t>(std::min(delayMs, day));
}

void FrameList::FailTooLarge() const {
  throw ImageError{"'" + name_ + "' has frames that would take more than " +
                   std::to_string(maxPictureFramesBytes >> 20) + " MiB decoded"};
}

void FrameList::Expect(uint64_t count, PictureSize size, uint64_t workingBytes) {
  if (count > maxPictureFrames) {
    throw ImageError{"'" + name_ + "' has more than " + std::to_string(maxPictureFrames) +
                     " frames, the most that can be read"};
  }
  CheckDecodedSize(name_, size);
  workingBytes_ = workingBytes;
  // The 64-bit `count` comes first, which makes the whole product 64-bit.
  if (workingBytes + count * size.width * size.height > maxPictureFramesBytes) FailTooLarge();
}

void FrameList::Add(DecodedPicture picture, uint64_t delayMs) {
  // A count one past the limit makes Expect throw its message about too many frames, so the push
  // below is not reached.
  if (result_.frames.size() == maxPictureFrames) Expect(maxPictureFrames + 1, picture.size);
  // Counts the real sample bytes, which can be several a pixel, so frames that passed Expect's
  // lower estimate may still be refused here.
  bytes_ += picture.samples.size();
  if (workingBytes_ + bytes_ > maxPictureFramesBytes) FailTooLarge();
  result_.frames.push_back({std::move(picture), ShownDelay(delayMs)});
}

PictureFrames FrameList::Take(uint32_t plays) {
  if (result_.frames.empty()) throw ImageError{"'" + name_ + "' holds no frame"};
  result_.plays = plays;
  return std::move(result_);
}
