/*
 * Turns a run of drawn frames into one animated PNG, GIF or WebP, built up in memory. Add takes
 * the frames in playing order and Finish then gives the whole file, because the loop count, and
 * for PNG the frame count, go near its start. EncodeAnimationFrame can do the costly compression
 * of a PNG or WebP frame beforehand, leaving Add to wrap the bytes; GIF frames are compressed
 * inside Add. The first frame fixes the size for each writer. Refused input and encoder failures
 * come out as ImageError, lack of memory in the GIF and WebP libraries as std::bad_alloc.
 */
#include "animate/animation_writer.h"

#include <gif_lib.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <new>

#include "image/image_error.h"
#include "image/png_io.h"

namespace {

// The APNG delay is a 16-bit count of milliseconds, so this is the longest it can hold, about 65
// seconds. GIF counts hundredths of a second in 16 bits and therefore allows ten times as much.
constexpr uint32_t maxDelayMs = 65535;

// A width of 0 in first means that no frame has come yet: the first call stores its size there,
// and later calls compare against it.
void CheckSize(PictureSize& first, PictureSize size) {
  if (first.width == 0) first = size;
  if (size != first) {
    throw ImageError{"a frame of " + std::to_string(size.width) + "x" +
                     std::to_string(size.height) + " in an animation of " +
                     std::to_string(first.width) + "x" + std::to_string(first.height)};
  }
}

// No channels in rgb marks a palette frame. This also holds for a frame already encoded, whose
// samples are gone but whose size and channel count remain.
PictureSize FrameSize(const AnimationFrame& frame) {
  return frame.rgb.channels != 0 ? frame.rgb.size : frame.indexed.size;
}

// Appends the low bytes of value, highest first: 1000 in 2 bytes goes out as 3, 232.
void PutBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
    out.push_back(static_cast<uint8_t>(value >> shift));
  }
}

// The bytes are widened before the shift, since one of 128 or more moved up by 24 would overflow
// an int.
uint32_t ReadBigEndian(const uint8_t* at) {
  return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

// A PNG chunk: its type and its data.
struct Chunk {
  std::string type;
  // Points into the PNG given to Chunks, so a Chunk is valid only while that vector lives
  // unchanged.
  const uint8_t* data;
  uint32_t length;
};

// The chunks of a PNG libpng wrote, in order.
std::vector<Chunk> Chunks(const std::vector<uint8_t>& png) {
  std::vector<Chunk> chunks;
  // Starts after the 8 signature bytes. Each chunk has 12 bytes besides its data: length, type and
  // checksum, 4 each. A header chunk of 13 bytes at 8 thus puts the next one at 33.
  for (size_t at = 8; at + 12 <= png.size();) {
    uint32_t length = ReadBigEndian(&png[at]);
    chunks.push_back(
        {std::string(reinterpret_cast<const char*>(&png[at + 4]), 4), &png[at + 8], length});
    at += 12 + size_t{length};
  }
  return chunks;
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t length) {
  PutBigEndian(out, static_cast<uint32_t>(length), 4);
  // Taken after the length is written, because a PNG checksum covers the type and the data but not
  // the length.
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + length);
  uLong crc = crc32(0, out.data() + start, static_cast<uInt>(length + 4));
  PutBigEndian(out, static_cast<uint32_t>(crc), 4);
}

// APNG: each frame encoded by libpng, its image data moved into the frame chunks of the
// animation; the first frame's header and palette stand for all of them.
class ApngWriter final : public AnimationWriter {
 public:
  void Add(const AnimationFrame& frame) override {
    CheckSize(size_, FrameSize(frame));
    // The file has a single palette chunk, the first frame's, so the indices of a frame with
    // another palette would show the wrong colours.
    if (frame.rgb.channels == 0 && frames_ > 0 && frame.indexed.palette != palette_) {
      throw ImageError{"the frames of an animation have different palettes"};
    }
    std::vector<uint8_t> png = !frame.encoded.empty()    ? frame.encoded
                               : frame.rgb.channels != 0 ? EncodeRgbPng(frame.rgb)
                                                         : EncodePalettePng(frame.indexed);
    if (frames_ == 0) {
      palette_ = frame.indexed.palette;
      rgb_ = frame.rgb.channels != 0;
    } else if (rgb_ != (frame.rgb.channels != 0)) {
      throw ImageError{"an animation mixes frames of 256 colours and of RGB"};
    }
    std::vector<Chunk> chunks = Chunks(png);
    if (frames_ == 0) {
      for (const Chunk& chunk : chunks) {
        if (chunk.type == "IHDR" || chunk.type == "PLTE" || chunk.type == "tRNS") {
          // The data is copied, as the chunks point into a PNG that goes away when Add returns.
          head_.push_back({chunk.type, {chunk.data, chunk.data + chunk.length}});
        }
      }
    }
    // The frame control comes before the image data it describes. It shares one run of sequence
    // numbers with the fdAT chunks: the first frame has control 0 and unnumbered IDATs, a second
    // frame of two data chunks has control 1 and data 2 and 3, and the third frame's control is 4.
    PutFrameControl(frame.delayMs);
    for (const Chunk& chunk : chunks) {
      if (chunk.type != "IDAT") continue;
      // The first frame keeps plain IDAT chunks, so a viewer that knows nothing of APNG still
      // shows it as a still picture.
      if (frames_ == 0) {
        PutChunk(body_, "IDAT", chunk.data, chunk.length);
      } else {
        std::vector<uint8_t> data;
        PutBigEndian(data, sequence_++, 4);
        data.insert(data.end(), chunk.data, chunk.data + chunk.length);
        PutChunk(body_, "fdAT", data.data(), data.size());
      }
    }
    ++frames_;
  }

  std::vector<uint8_t> Finish(uint32_t loops) override {
    if (frames_ == 0) throw ImageError{"an animation without frames"};
    static constexpr uint8_t signature[] = {137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<uint8_t> out(std::begin(signature), std::end(signature));
    for (const auto& [type, data] : head_) {
      PutChunk(out, type.c_str(), data.data(), data.size());
      // The animation control must stand before the first IDAT and holds the number of frames,
      // known only now. This is why the head is kept apart from the body. A loops of 0 means for
      // ever here and is written as it is.
      if (type == "IHDR") {
        std::vector<uint8_t> control;
        PutBigEndian(control, frames_, 4);
        PutBigEndian(control, loops, 4);
        PutChunk(out, "acTL", control.data(), control.size());
      }
    }
    out.insert(out.end(), body_.begin(), body_.end());
    PutChunk(out, "IEND", nullptr, 0);
    return out;
  }

  uint64_t HeldBytes() const override { return body_.size(); }

 private:
  void PutFrameControl(uint32_t delayMs) {
    std::vector<uint8_t> control;
    PutBigEndian(control, sequence_++, 4);
    PutBigEndian(control, size_.width, 4);
    PutBigEndian(control, size_.height, 4);
    PutBigEndian(control, 0, 4);  // x offset
    PutBigEndian(control, 0, 4);  // y offset
    PutBigEndian(control, std::min(delayMs, maxDelayMs), 2);
    // The delay is a fraction of a second, the value above over this one: 40 ms is 40/1000.
    PutBigEndian(control, 1000, 2);
    control.push_back(0);  // dispose: none
    control.push_back(0);  // blend: source
    PutChunk(body_, "fcTL", control.data(), control.size());
  }

  PictureSize size_;
  std::array<uint8_t, 768> palette_{};
  bool rgb_ = false;
  uint32_t frames_ = 0;
  uint32_t sequence_ = 0;
  // The type and data of the first frame's header chunks, in file order; Finish writes them with
  // fresh lengths and checksums.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> head_;
  std::vector<uint8_t> body_;
};

// The output callback of giflib: UserData is the vector passed to EGifOpen, and returning the full
// length reports that everything was written.
int AppendGifBytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// GIF through giflib: the first frame's palette is the file's; a frame of another palette
// carries its own.
class GifWriter final : public AnimationWriter {
 public:
  // Closes the handle only where Finish did not get to it. Closing can still write through the
  // callback, which works because bytes_ is destroyed after this body.
  ~GifWriter() override {
    if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
  }

  void Add(const AnimationFrame& frame) override {
    if (frame.rgb.channels != 0) {
      throw ImageError{
          "a GIF holds 256 colours; an oversampled animation is written as PNG or WebP"};
    }
    const IndexedPicture& picture = frame.indexed;
    CheckSize(size_, picture.size);
    // Comes after CheckSize, since Open writes size_ into the screen descriptor.
    if (gif_ == nullptr) Open(picture.palette);
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    // Rounds to the nearest hundredth of a second: 44 ms gives 4 and 45 ms gives 5. The limit of
    // 655350 ms gives 65535, the most that the 16-bit field holds.
    control.DelayTime = static_cast<int>((std::min(frame.delayMs, maxDelayMs * 10) + 5) / 10);
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    Check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension));
    ColorMapObject* own = nullptr;
    if (picture.palette != palette_) own = ColourMap(picture.palette);
    int put = EGifPutImageDesc(gif_, 0, 0, static_cast<int>(size_.width),
                               static_cast<int>(size_.height), false, own);
    // Freed before the result is checked, so that a throw does not leak the map; for a frame using
    // the file's palette it is null, which giflib accepts.
    GifFreeMapObject(own);
    Check(put);
    for (uint32_t y = 0; y < size_.height; ++y) {
      auto* row = const_cast<GifPixelType*>(picture.pixels.data() + size_t{y} * size_.width);
      Check(EGifPutLine(gif_, row, static_cast<int>(size_.width)));
    }
  }

  std::vector<uint8_t> Finish(uint32_t loops) override {
    if (gif_ == nullptr) throw ImageError{"an animation without frames"};
    int error = 0;
    GifFileType* gif = gif_;
    // Cleared before the close, so that the destructor does not close the handle a second time
    // when Fail throws.
    gif_ = nullptr;
    if (EGifCloseFile(gif, &error) != GIF_OK) Fail(error);
    // The loop count goes after the screen, before the first frame: spliced in there now
    // that the count is known.
    std::vector<uint8_t> loop = LoopExtension(loops);
    bytes_.insert(bytes_.begin() + static_cast<std::ptrdiff_t>(headBytes_), loop.begin(),
                  loop.end());
    return std::move(bytes_);
  }

  uint64_t HeldBytes() const override { return bytes_.size(); }

 private:
  // The caller owns the map and must free it with GifFreeMapObject.
  static ColorMapObject* ColourMap(const std::array<uint8_t, 768>& palette) {
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    if (map == nullptr) throw std::bad_alloc();
    for (int i = 0; i < 256; ++i) {
      map->Colors[i] = {palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]};
    }
    return map;
  }

  void Open(const std::array<uint8_t, 768>& palette) {
    int error = 0;
    gif_ = EGifOpen(&bytes_, AppendGifBytes, &error);
    if (gif_ == nullptr) Fail(error);
    // Graphics control and loop blocks belong to GIF89a. The version has to be set before the
    // screen descriptor, as the file's signature is written along with it.
    EGifSetGifVersion(gif_, true);
    palette_ = palette;
    ColorMapObject* map = ColourMap(palette);
    int put = EGifPutScreenDesc(gif_, static_cast<int>(size_.width), static_cast<int>(size_.height),
                                8, 0, map);
    GifFreeMapObject(map);
    Check(put);
    // Where the loop block will be spliced in: after the signature, the screen descriptor and the
    // 256 colours, 6 + 7 + 768 = 781 bytes.
    headBytes_ = bytes_.size();
  }

  // The application extension browsers and players read the loop count from: the plays after
  // the first, 0 for ever; a GIF without it plays once.
  static std::vector<uint8_t> LoopExtension(uint32_t loops) {
    // A single play must leave the block out, because its count would be 0, which means for ever.
    // Five plays give a count of 4, and a loops of 0 stays 0.
    if (loops == 1) return {};
    const uint16_t count =
        static_cast<uint16_t>(std::min<uint32_t>(loops == 0 ? 0 : loops - 1, 65535));
    std::vector<uint8_t> block = {0x21, 0xFF, 11};
    const char* name = "NETSCAPE2.0";
    block.insert(block.end(), name, name + 11);
    // A sub-block of 3 bytes: the id 1, then the count with its low byte first, then the 0 that
    // ends the block. For 301 plays the count is 300, stored as 44, 1.
    block.insert(block.end(),
                 {3, 1, static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8), 0});
    return block;
  }

  void Check(int result) {
    if (result != GIF_OK) Fail(gif_ != nullptr ? gif_->Error : 0);
  }

  [[noreturn]] static void Fail(int error) {
    if (error == E_GIF_ERR_NOT_ENOUGH_MEM) throw std::bad_alloc();
    const char* text = GifErrorString(error);
    throw ImageError{std::string("cannot encode the GIF: ") + (text != nullptr ? text : "failed")};
  }

  // Null until the first Add and again once Finish has taken it, so it also tells Finish whether
  // there are any frames.
  GifFileType* gif_ = nullptr;
  std::vector<uint8_t> bytes_;
  size_t headBytes_ = 0;
  PictureSize size_;
  std::array<uint8_t, 768> palette_{};
};

std::vector<uint8_t> Rgb(const IndexedPicture& picture) {
  std::vector<uint8_t> rgb(picture.pixels.size() * 3);
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    std::memcpy(&rgb[i * 3], &picture.palette[picture.pixels[i] * 3], 3);
  }
  return rgb;
}

// A whole frame as a lossless WebP, so that it decodes to exactly the picture drawn.
std::vector<uint8_t> EncodeWebpFrame(const AnimationFrame& frame) {
  PictureSize size = FrameSize(frame);
  std::vector<uint8_t> rgb = frame.rgb.channels != 0 ? frame.rgb.samples : Rgb(frame.indexed);
  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) {
    throw ImageError{"cannot encode the WebP: libwebp's version"};
  }
  config.lossless = 1;
  // Keeps the colour values even under fully transparent pixels, which lossless coding may
  // otherwise change.
  config.exact = 1;
  // The fastest method; in lossless mode the quality sets the effort spent, not the loss, so both
  // trade file size for speed.
  config.method = 0;
  config.quality = 25;
  // Lossless coding works on ARGB; importing into YUV instead would already lose colour detail.
  picture.use_argb = 1;
  picture.width = static_cast<int>(size.width);
  picture.height = static_cast<int>(size.height);
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  int imported = WebPPictureImportRGB(&picture, rgb.data(), static_cast<int>(size.width * 3));
  int encoded = imported && WebPEncode(&config, &picture);
  // Read before the picture is freed. Both the picture and the writer's memory are released before
  // any of the throws below.
  WebPEncodingError error = picture.error_code;
  WebPPictureFree(&picture);
  std::vector<uint8_t> bytes(writer.mem, writer.mem + writer.size);
  WebPMemoryWriterClear(&writer);
  if (!imported || error == VP8_ENC_ERROR_OUT_OF_MEMORY) throw std::bad_alloc();
  if (!encoded) throw ImageError{"cannot encode the WebP: error " + std::to_string(error)};
  return bytes;
}

// Animated WebP through libwebpmux: each frame whole, neither blended nor disposed.
class WebpWriter final : public AnimationWriter {
 public:
  WebpWriter() : mux_(WebPMuxNew()) {
    if (mux_ == nullptr) throw std::bad_alloc();
  }
  ~WebpWriter() override { WebPMuxDelete(mux_); }
  WebpWriter(const WebpWriter&) = delete;
  WebpWriter& operator=(const WebpWriter&) = delete;

  void Add(const AnimationFrame& frame) override {
    CheckSize(size_, FrameSize(frame));
    // The mux points into the frames kept here rather than copying them.
    frames_.push_back(frame.encoded.empty() ? EncodeWebpFrame(frame) : frame.encoded);
    const std::vector<uint8_t>& bytes = frames_.back();
    WebPMuxFrameInfo info;
    std::memset(&info, 0, sizeof info);
    info.bitstream = {bytes.data(), bytes.size()};
    info.duration = static_cast<int>(std::min(frame.delayMs, maxDelayMs));
    info.id = WEBP_CHUNK_ANMF;
    info.dispose_method = WEBP_MUX_DISPOSE_NONE;
    info.blend_method = WEBP_MUX_NO_BLEND;
    // The final 0 tells the mux not to copy the bitstream, so the stored bytes must stay unchanged
    // until Finish has assembled the file.
    Check(WebPMuxPushFrame(mux_, &info, 0));
    held_ += bytes.size();
  }

  std::vector<uint8_t> Finish(uint32_t loops) override {
    if (frames_.empty()) throw ImageError{"an animation without frames"};
    Check(
        WebPMuxSetCanvasSize(mux_, static_cast<int>(size_.width), static_cast<int>(size_.height)));
    // A white background and the number of plays, 0 for ever; the file's loop field has 16 bits,
    // hence the limit.
    WebPMuxAnimParams params{0xFFFFFFFF, static_cast<int>(std::min<uint32_t>(loops, 65535))};
    Check(WebPMuxSetAnimationParams(mux_, &params));
    WebPData assembled;
    WebPDataInit(&assembled);
    Check(WebPMuxAssemble(mux_, &assembled));
    std::vector<uint8_t> bytes(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    return bytes;
  }

  uint64_t HeldBytes() const override { return held_; }

 private:
  static void Check(WebPMuxError error) {
    if (error == WEBP_MUX_MEMORY_ERROR) throw std::bad_alloc();
    if (error != WEBP_MUX_OK) {
      throw ImageError{"cannot encode the WebP: libwebpmux error " + std::to_string(error)};
    }
  }

  // Growing the deque at its end leaves the earlier elements in place. The destructor's body
  // deletes the mux before this member goes.
  std::deque<std::vector<uint8_t>> frames_;
  WebPMux* mux_;
  PictureSize size_;
  uint64_t held_ = 0;
};

}  // namespace

std::unique_ptr<AnimationWriter> MakeAnimationWriter(AnimationFormat format) {
  switch (format) {
    case AnimationFormat::Gif:
      return std::make_unique<GifWriter>();
    case AnimationFormat::Webp:
      return std::make_unique<WebpWriter>();
    case AnimationFormat::Apng:
      break;
  }
  return std::make_unique<ApngWriter>();
}

// Works on the frame alone and touches no writer, so the order of encoding does not matter, only
// that of Add. The format must be that of the writer the frame goes to, as Add takes the bytes as
// they are. A GIF frame is left as it was, since its pixels are still needed there.
void EncodeAnimationFrame(AnimationFormat format, AnimationFrame& frame) {
  if (format == AnimationFormat::Gif) return;
  if (format == AnimationFormat::Webp) {
    frame.encoded = EncodeWebpFrame(frame);
  } else {
    frame.encoded =
        frame.rgb.channels != 0 ? EncodeRgbPng(frame.rgb) : EncodePalettePng(frame.indexed);
  }
  // Only the pixels are dropped. Add still reads the sizes, the channel count and, for APNG, the
  // palette of an encoded frame.
  frame.indexed.pixels = {};
  frame.rgb.samples = {};
}
