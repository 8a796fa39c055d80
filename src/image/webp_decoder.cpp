/*
 * Turns WebP bytes into pictures through two libwebp paths, chosen by the has_animation flag in
 * the file's features. A still picture is decoded straight into its own sample buffer; an
 * animation goes through WebPAnimation, which steps the libwebp decoder and copies out each
 * composited canvas. DecodeWebP takes only the first such frame, while DecodeWebPFrames drains
 * them all into a FrameList. On both paths the size passes CheckDecodedSize before sample or
 * canvas memory is taken, and libwebp's failures become ImageError.
 */
#include "image/webp_decoder.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>

#include "image/frame_canvas.h"
#include "image/image_error.h"

namespace {

// libwebp gives a status, not a message.
const char* StatusText(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
      return "invalid parameters";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "its data is corrupt";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "it uses a feature libwebp does not decode";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "the file ends early";
    default:
      return "decoding stopped";
  }
}

[[noreturn]] void FailWebP(const std::string& name, VP8StatusCode status) {
  throw ImageError{"'" + name + "' is not a readable WebP file: " + StatusText(status)};
}

// An animation's frames, each the whole canvas as libwebp composites it, with the times they end.
class WebPAnimation {
 public:
  // Keeps a reference to `name`, and libwebp reads from `bytes` until the decoder is deleted, so
  // both must outlive this object.
  WebPAnimation(FileBytes bytes, const std::string& name) : name_(name) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) FailWebP(name, VP8_STATUS_INVALID_PARAM);
    // Next relies on this order of four bytes per pixel when it copies the canvas.
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData data{bytes.data(), bytes.size()};
    decoder_ = WebPAnimDecoderNew(&data, &options);
    if (decoder_ == nullptr || !WebPAnimDecoderGetInfo(decoder_, &info_)) {
      // The destructor does not run when a constructor throws, so the decoder is released here;
      // deleting null does nothing.
      WebPAnimDecoderDelete(decoder_);
      throw ImageError{"'" + name + "' is not a readable WebP file: libwebp refused its animation"};
    }
  }
  ~WebPAnimation() { WebPAnimDecoderDelete(decoder_); }
  WebPAnimation(const WebPAnimation&) = delete;
  WebPAnimation& operator=(const WebPAnimation&) = delete;

  const WebPAnimInfo& Info() const { return info_; }
  PictureSize Size() const { return {info_.canvas_width, info_.canvas_height}; }
  bool HasMore() const { return WebPAnimDecoderHasMoreFrames(decoder_) != 0; }

  // The next frame as RGBA, and how long it is shown.
  DecodedPicture Next(uint64_t& delayMs) {
    // The decoder owns this canvas and reuses it for the next frame, so the samples are copied out
    // below.
    uint8_t* canvas = nullptr;
    int endsAt = 0;
    if (!WebPAnimDecoderGetNext(decoder_, &canvas, &endsAt)) {
      // Frames are numbered from 1 in the message: a failure on the first call names frame 1.
      throw ImageError{"'" + name_ + "' is not a readable WebP file: frame " +
                       std::to_string(++frame_) + " is damaged"};
    }
    ++frame_;
    // libwebp gives the time a frame ends, in milliseconds: ends of 100 and then 250 make the
    // second delay 150. A time that runs backwards gives 0 instead of wrapping to a huge unsigned
    // value.
    delayMs = static_cast<uint64_t>(std::max(endsAt - endedAt_, 0));
    endedAt_ = endsAt;
    DecodedPicture picture;
    picture.size = Size();
    picture.channels = 4;
    picture.samples.assign(canvas, canvas + PictureBytes(name_, picture.size, 4));
    return picture;
  }

 private:
  const std::string& name_;
  WebPAnimDecoder* decoder_ = nullptr;
  WebPAnimInfo info_{};
  int endedAt_ = 0;
  uint32_t frame_ = 0;
};

// The first frame of an animation, and what is left of it said in its remark.
DecodedPicture DecodeFirstFrame(FileBytes bytes, const std::string& name) {
  WebPAnimation animation(bytes, name);
  uint64_t delayMs = 0;
  DecodedPicture picture = animation.Next(delayMs);
  // Next has returned a frame by now, so the count is at least 1 and the subtraction cannot wrap.
  picture.remark = FramesLeftRemark(name, animation.Info().frame_count - 1, "frame");
  return picture;
}

// Refuses a picture CheckDecodedSize refuses before libwebp takes memory for it.
WebPBitstreamFeatures CheckedFeatures(FileBytes bytes, const std::string& name) {
  WebPBitstreamFeatures features;
  VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (status != VP8_STATUS_OK) FailWebP(name, status);
  CheckDecodedSize(name,
                   {static_cast<uint32_t>(features.width), static_cast<uint32_t>(features.height)});
  return features;
}

}  // namespace

PictureFrames DecodeWebPFrames(FileBytes bytes, const std::string& name) {
  FrameList frames(name);
  if (!CheckedFeatures(bytes, name).has_animation) {
    frames.Add(DecodeWebP(bytes, name), 0);
    return frames.Take(1);
  }
  WebPAnimation animation(bytes, name);
  // libwebp holds the canvas and the one before it.
  frames.Expect(animation.Info().frame_count, animation.Size(),
                2 * PictureBytes(name, animation.Size(), 4));
  while (animation.HasMore()) {
    uint64_t delayMs = 0;
    DecodedPicture rgba = animation.Next(delayMs);
    frames.Add(FewestChannels(rgba), delayMs);
  }
  // In WebP a loop count of 0 means to repeat forever.
  return frames.Take(animation.Info().loop_count);
}

DecodedPicture DecodeWebP(FileBytes bytes, const std::string& name) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) FailWebP(name, VP8_STATUS_INVALID_PARAM);
  VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &config.input);
  if (status != VP8_STATUS_OK) FailWebP(name, status);
  // WebPDecode does not take animations, so they leave here for the animation decoder.
  if (config.input.has_animation) {
    CheckDecodedSize(name, {static_cast<uint32_t>(config.input.width),
                            static_cast<uint32_t>(config.input.height)});
    return DecodeFirstFrame(bytes, name);
  }
  DecodedPicture picture;
  picture.size = {static_cast<uint32_t>(config.input.width),
                  static_cast<uint32_t>(config.input.height)};
  CheckDecodedSize(name, picture.size);
  picture.channels = config.input.has_alpha ? 4 : 3;
  picture.samples.resize(PictureBytes(name, picture.size, picture.channels));
  // Decoded straight into the picture: libwebp takes no memory for the output itself.
  config.output.colorspace = config.input.has_alpha ? MODE_RGBA : MODE_RGB;
  // libwebp writes into `samples` without owning it, so the vector must not be resized until
  // decoding ends.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = picture.samples.data();
  // Bytes from one row to the next, without padding: 100 pixels of RGB make 300.
  config.output.u.RGBA.stride = static_cast<int>(picture.size.width * picture.channels);
  config.output.u.RGBA.size = picture.samples.size();
  status = WebPDecode(bytes.data(), bytes.size(), &config);
  // Comes before the status check because FailWebP throws; it leaves the external samples alone.
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) FailWebP(name, status);
  return picture;
}
