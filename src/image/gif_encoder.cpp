/*
 * Writes 8-bit grey frames as an endlessly repeating GIF into a byte vector through giflib.
 * EncodeGreyGif asks its callback for one frame at a time and lets it go before asking for the
 * next. The first frame fixes the screen size, and the screen, the looping extension and the
 * frames must be written in that order. GifOutput owns the giflib handle and turns failed calls
 * into ImageError.
 */
#include "image/gif_encoder.h"

#include <gif_lib.h>

#include <string>

#include "image/image_error.h"

namespace {

// giflib compares the returned count with the one it asked for, so the full length reports
// success.
int WriteToMemory(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + length);
  return length;
}

[[noreturn]] void FailGif(int error) {
  const char* reason = GifErrorString(error);
  throw ImageError{std::string("cannot write the GIF: ") +
                   (reason != nullptr ? reason : "giflib refused it")};
}

// The file open for writing; closed, and its memory freed, whatever happens.
class GifOutput {
 public:
  // `bytes` must outlive this object, since giflib keeps its address and appends to it until the
  // file is closed.
  explicit GifOutput(std::vector<uint8_t>& bytes) {
    int error = 0;
    gif_ = EGifOpen(&bytes, WriteToMemory, &error);
    if (gif_ == nullptr) FailGif(error);
  }
  ~GifOutput() {
    // An error is dropped here because the destructor may run while another exception is passing;
    // Close is the way to hear of it.
    if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
  }
  GifOutput(const GifOutput&) = delete;
  GifOutput& operator=(const GifOutput&) = delete;

  GifFileType* get() const { return gif_; }
  void Check(int done) const {
    if (done != GIF_OK) FailGif(gif_->Error);
  }
  void Close() {
    int error = 0;
    GifFileType* gif = gif_;
    // Cleared before closing, so that the destructor does not close the handle again when FailGif
    // throws.
    gif_ = nullptr;
    if (EGifCloseFile(gif, &error) != GIF_OK) FailGif(error);
  }

 private:
  GifFileType* gif_ = nullptr;
};

// The application extension that browsers and viewers read as "repeat": a count of 0 is
// without end.
void PutLooping(GifOutput& gif) {
  static const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  // The block's id, 1, then the count as two bytes, low byte first.
  static const GifByteType repeat[] = {1, 0, 0};
  gif.Check(EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE));
  gif.Check(EGifPutExtensionBlock(gif.get(), sizeof application, application));
  gif.Check(EGifPutExtensionBlock(gif.get(), sizeof repeat, repeat));
  gif.Check(EGifPutExtensionTrailer(gif.get()));
}

void PutFrame(GifOutput& gif, const DecodedPicture& frame, int delay) {
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  // In hundredths of a second: a delay of 5 shows the frame for 50 ms.
  control.DelayTime = delay;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const size_t length = EGifGCBToExtension(&control, extension);
  // A graphic control applies to the image after it, so it has to precede the descriptor.
  gif.Check(EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, int(length), extension));
  const int width = int(frame.size.width);
  // Without a colour table of its own the frame uses the screen's greys, and not being interlaced
  // it takes its rows from top to bottom.
  gif.Check(EGifPutImageDesc(gif.get(), 0, 0, width, int(frame.size.height), false, nullptr));
  std::vector<GifPixelType> line(frame.size.width);
  for (uint32_t y = 0; y < frame.size.height; ++y) {
    const auto row = frame.samples.begin() + size_t(y) * frame.size.width;
    // Copied because giflib wants a line it may write to, and the frame is const.
    line.assign(row, row + frame.size.width);
    gif.Check(EGifPutLine(gif.get(), line.data(), width));
  }
}

// The first frame gives the size of the GIF's screen.
void CheckFrame(const DecodedPicture& frame, PictureSize size) {
  // GIF stores sides in 16 bits, hence the limit of 65535. One byte a pixel is what PutFrame's row
  // arithmetic relies on.
  if (frame.channels != 1 || frame.sixteenBit || frame.size != size || size.width == 0 ||
      size.height == 0 || size.width > 65535 || size.height > 65535) {
    throw ImageError{"cannot write a GIF of frames that are not 8-bit grey of one size"};
  }
}

void PutScreen(GifOutput& gif, PictureSize size) {
  // Extension blocks belong to GIF89a, and the version is written with the screen descriptor, so
  // it is set first.
  EGifSetGifVersion(gif.get(), true);
  ColorMapObject* greys = GifMakeMapObject(256, nullptr);
  if (greys == nullptr) throw ImageError{"out of memory"};
  for (int i = 0; i < 256; ++i) {
    // Entry i is grey i, which lets samples serve as colour indexes unchanged.
    greys->Colors[i] = {GifByteType(i), GifByteType(i), GifByteType(i)};
  }
  const int done = EGifPutScreenDesc(gif.get(), int(size.width), int(size.height), 8, 0, greys);
  // giflib has made its own copy of the table, and freeing ours before the check avoids a leak
  // when that throws.
  GifFreeMapObject(greys);
  gif.Check(done);
}

}  // namespace

std::vector<uint8_t> EncodeGreyGif(size_t count, int delay,
                                   const std::function<DecodedPicture(size_t)>& frame) {
  if (count == 0) throw ImageError{"cannot write a GIF of no frames"};
  std::vector<uint8_t> bytes;
  GifOutput gif(bytes);
  DecodedPicture first = frame(0);
  const PictureSize size = first.size;
  CheckFrame(first, size);
  PutScreen(gif, size);
  PutLooping(gif);
  PutFrame(gif, first, delay);
  first = {};
  for (size_t n = 1; n < count; ++n) {
    const DecodedPicture next = frame(n);
    CheckFrame(next, size);
    PutFrame(gif, next, delay);
  }
  // Closing writes the GIF's trailer, so `bytes` is complete only after this.
  gif.Close();
  return bytes;
}
