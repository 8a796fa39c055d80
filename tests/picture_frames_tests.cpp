#include "image/picture_frames.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "image/decode.h"
#include "image/frame_canvas.h"
#include "image/tiff_decoder.h"
#include "support/picture_files.h"
#include "support/test_machine.h"

namespace {

using Bytes = std::vector<uint8_t>;

#define REQUIRE_PROGRAMS(...)                                                 \
  for (const char* program : {__VA_ARGS__}) {                                 \
    if (!HasProgram(program)) GTEST_SKIP() << program << " is not installed"; \
  }

#define REQUIRE_PIL(python)               \
  const std::string python = PilPython(); \
  if (python.empty()) GTEST_SKIP() << "no Python with PIL is installed"

constexpr PictureSize frameSize{23, 13};

// Frame n of a test animation: colours that differ from pixel to pixel and frame to frame, and
// (when `clear`) a transparent band that moves, so that what shows through it is checked.
Samples Frame(uint32_t n, bool clear, bool grey = false) {
  return MakeSamples(frameSize, grey ? (clear ? 2 : 1) : (clear ? 4 : 3), 255,
                     [=](uint32_t x, uint32_t y, uint32_t c) {
                       if (clear && c == (grey ? 1u : 3u)) return (x + n) % 5 < 2 ? 0u : 255u;
                       return (x * 41 + y * 23 + c * 61 + n * 97) % 256;
                     });
}

// Writes the frames as a.pam, b.pam, ... and as a.png, b.png, ...
void WriteFrames(const ScopedTempDir& dir, const std::vector<Samples>& frames) {
  std::string command;
  for (size_t i = 0; i < frames.size(); ++i) {
    const std::string stem(1, static_cast<char>('a' + i));
    dir.Write(stem + ".pam", PamOf(frames[i]));
    command += (i ? " && " : "") + ("convert " + stem + ".pam " + stem + ".png");
  }
  ASSERT_TRUE(RunCommand(command));
}

// Every frame as 8-bit RGB composited on black, as the program takes a picture.
Bytes OnBlack(const PictureFrames& frames) {
  Bytes rgb;
  for (const PictureFrame& frame : frames.frames) {
    RgbaPicture rgba = RgbaOf(frame.picture);
    for (size_t i = 0; i < rgba.rgba.size(); ++i) {
      if (i % 4 != 3) rgb.push_back(rgba.rgba[i]);
    }
  }
  return rgb;
}

// Where two runs of RGB frames of frameSize differ by more than `tolerance`; "" where nowhere.
std::string Differences(const Bytes& got, const Bytes& want, uint32_t tolerance) {
  if (got.size() != want.size()) {
    return std::to_string(got.size()) + " bytes, want " + std::to_string(want.size());
  }
  const size_t frameBytes = size_t{frameSize.width} * frameSize.height * 3;
  for (size_t i = 0; i < got.size(); ++i) {
    if (std::abs(int{got[i]} - int{want[i]}) <= static_cast<int>(tolerance)) continue;
    const size_t pixel = i % frameBytes / 3;
    return "frame " + std::to_string(i / frameBytes + 1) + " pixel (" +
           std::to_string(pixel % frameSize.width) + ", " +
           std::to_string(pixel / frameSize.width) + ") channel " + std::to_string(i % 3) + ": " +
           std::to_string(got[i]) + ", want " + std::to_string(want[i]);
  }
  return "";
}

std::vector<uint32_t> Delays(const PictureFrames& frames) {
  std::vector<uint32_t> delays;
  for (const PictureFrame& frame : frames.frames) delays.push_back(frame.delayMs);
  return delays;
}

// A delay a file gives as a viewer shows it.
uint32_t Shown(uint32_t ms) {
  return ms <= 10 ? 100 : ms;
}

PictureFrames Read(const ScopedTempDir& dir, const std::string& name) {
  return ReadPictureFrames(dir.Read(name), name);
}

// --- GIF ------------------------------------------------------------------------------------

// ImageMagick's coalesced frames, composited on black, as ref.rgb.
constexpr const char* coalesce =
    "convert anim.gif -coalesce -background black -alpha remove -alpha off rgb:ref.rgb";

struct GifCase {
  std::string what;
  std::string make;  // makes anim.gif from a.png, b.png, ...
  std::vector<uint32_t> delaysMs;
  uint32_t plays;
};

// Disposals, frames smaller than the screen and transparent colours, from two writers: every
// frame composited as ImageMagick coalesces it, with its delay and the looping.
TEST(ReadPictureFrames, ComposesGifFramesAsImageMagickCoalescesThem) {
  REQUIRE_PIL(py);
  REQUIRE_PROGRAMS("convert");
  const std::string pil =
      py +
      " -c 'from PIL import Image; f = [Image.open(c + \".png\") for c in \"abcd\"]; "
      "f[0].save(\"anim.gif\", save_all=True, append_images=f[1:], optimize=False, ";
  const GifCase cases[] = {
      {"ImageMagick: none, background, previous, offsets",
       "convert -dispose none -delay 0 a.png -dispose background -delay 3 -page +4+2 "
       "b.png[9x7+0+0] -dispose previous -delay 7 -page +11+5 c.png[10x6+2+1] -dispose none "
       "-delay 12 -page +1+1 d.png[15x9+3+3] -loop 3 anim.gif",
       {0, 30, 70, 120},
       3},  // ImageMagick writes the count of repeats, 2: three plays
      {"PIL: disposals 1, 2, 3, 2",
       pil + "duration=[0, 10, 50, 80], disposal=[1, 2, 3, 2], loop=0, transparency=0)'",
       {0, 10, 50, 80},
       0},
      {"PIL: without a loop", pil + "duration=40)'", {40, 40, 40, 40}, 1},
  };
  for (const GifCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    WriteFrames(dir, {Frame(0, false), Frame(1, true), Frame(2, true), Frame(3, true)});
    ASSERT_TRUE(RunCommand(c.make + " && " + coalesce));
    PictureFrames frames = Read(dir, "anim.gif");
    EXPECT_EQ(Differences(OnBlack(frames), dir.Read("ref.rgb"), 0), "");
    std::vector<uint32_t> shown;
    for (uint32_t ms : c.delaysMs) shown.push_back(Shown(ms));
    EXPECT_EQ(Delays(frames), shown);
    EXPECT_EQ(frames.plays, c.plays);
  }
}

// A grey animation comes in one channel a pixel (two where a frame shows through), which is a
// quarter of the memory, and gives the same depth map as its colours would.
TEST(ReadPictureFrames, KeepsGreyFramesInOneChannel) {
  REQUIRE_PROGRAMS("convert");
  ScopedTempDir dir;
  WriteFrames(dir, {Frame(0, false, true), Frame(1, true, true)});
  ASSERT_TRUE(RunCommand("convert -dispose background a.png b.png -loop 0 anim.gif && " +
                         std::string(coalesce)));
  PictureFrames frames = Read(dir, "anim.gif");
  ASSERT_EQ(frames.frames.size(), 2u);
  EXPECT_EQ(frames.frames[0].picture.channels, 1u);
  EXPECT_EQ(frames.frames[1].picture.channels, 2u);
  EXPECT_EQ(Differences(OnBlack(frames), dir.Read("ref.rgb"), 0), "");
}

void PutLittle16(Bytes& bytes, uint32_t value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

// A GIF of a `screen` of two colours and `count` frames of `frame` size, each coded as a single
// pixel of colour 0 (giflib reads that pixel, then finds the data ending), `delayCs` each.
Bytes ManyFrameGif(PictureSize screen, PictureSize frame, uint32_t count, uint32_t delayCs = 5) {
  Bytes gif = Text("GIF89a");
  PutLittle16(gif, screen.width);
  PutLittle16(gif, screen.height);
  gif.insert(gif.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});
  for (uint32_t i = 0; i < count; ++i) {
    gif.insert(gif.end(), {0x21, 0xF9, 4, 0});
    PutLittle16(gif, delayCs);
    gif.insert(gif.end(), {0, 0, 0x2C, 0, 0, 0, 0});
    PutLittle16(gif, frame.width);
    PutLittle16(gif, frame.height);
    // No local colours; codes of 3 bits: clear, 0, end.
    gif.insert(gif.end(), {0, 2, 2, 0x44, 0x01, 0});
  }
  gif.push_back(0x3B);
  return gif;
}

// --- APNG -----------------------------------------------------------------------------------

// PIL's own reading of each frame composited on black, as ref.rgb, and the frames' durations.
constexpr const char* pilFrames = R"(
from PIL import Image, ImageSequence
i = Image.open("anim.png")
out, durations = b"", []
for f in ImageSequence.Iterator(i):
    black = Image.new("RGBA", f.size, (0, 0, 0, 255))
    out += Image.alpha_composite(black, f.convert("RGBA")).convert("RGB").tobytes()
    durations.append(str(int(f.info.get("duration", 0))))
open("ref.rgb", "wb").write(out)
open("ref.txt", "w").write(" ".join(durations) + " " + str(i.info.get("loop", 1)))
)";

// Dispose and blend operations and the image data as a frame or not, as PIL writes and reads
// them.
TEST(ReadPictureFrames, ComposesApngFramesAsPilShowsThem) {
  REQUIRE_PIL(py);
  REQUIRE_PROGRAMS("convert");
  const std::string save =
      py +
      " -c 'from PIL import Image; f = [Image.open(c + \".png\").convert(\"RGBA\") for c in "
      "\"abcd\"]; f[0].save(\"anim.png\", save_all=True, append_images=f[1:], ";
  const std::string cases[] = {
      save + "duration=[0, 20, 50, 90], disposal=[0, 1, 2, 0], blend=[0, 1, 1, 0], loop=2)'",
      save + "duration=40, disposal=2, blend=1)'",
      save + "duration=[30, 0, 30, 0], disposal=1, blend=0, loop=0)'",
  };
  for (const std::string& make : cases) {
    SCOPED_TRACE(make);
    ScopedTempDir dir;
    WriteFrames(dir, {Frame(0, true), Frame(1, true), Frame(2, true), Frame(3, true)});
    dir.Write("ref.py", Text(pilFrames));
    ASSERT_TRUE(RunCommand(make + " && " + py + " ref.py"));
    PictureFrames frames = Read(dir, "anim.png");
    EXPECT_EQ(Differences(OnBlack(frames), dir.Read("ref.rgb"), 0), "");
    Bytes info = dir.Read("ref.txt");
    std::string want(info.begin(), info.end());
    std::string got;
    for (uint32_t ms : Delays(frames)) got += std::to_string(ms) + " ";
    // PIL says 0 for ever and gives no loop for a file that plays once.
    got += std::to_string(frames.plays);
    std::string shown;
    for (size_t at = 0, next; (next = want.find(' ', at)) != std::string::npos; at = next + 1) {
      shown += std::to_string(Shown(std::stoul(want.substr(at, next - at)))) + " ";
    }
    shown += want.substr(want.rfind(' ') + 1);
    EXPECT_EQ(got, shown);
  }
}

void PutBig32(Bytes& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(Bytes& png, const std::string& type, const Bytes& data) {
  PutBig32(png, static_cast<uint32_t>(data.size()));
  Bytes typed(type.begin(), type.end());
  typed.insert(typed.end(), data.begin(), data.end());
  png.insert(png.end(), typed.begin(), typed.end());
  PutBig32(png, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// RGBA pixels of one row as compressed PNG image data.
Bytes RowData(const Bytes& rgba) {
  Bytes raw{0};
  raw.insert(raw.end(), rgba.begin(), rgba.end());
  Bytes packed(compressBound(raw.size()));
  uLongf size = packed.size();
  compress(packed.data(), &size, raw.data(), raw.size());
  packed.resize(size);
  return packed;
}

struct HandFrame {
  uint32_t left, width;
  Bytes rgba;  // one row
  uint16_t delayNumerator, delayDenominator;
  uint8_t dispose, blend;
};

// An 8-bit RGBA APNG `width` wide and `height` high, of the frames given (each of the picture's
// height, its data one row); the image data is a picture of its own (not a frame) before them
// when `hidden` is given.
Bytes HandApng(uint32_t width, const std::vector<HandFrame>& frames, const Bytes& hidden = {},
               uint32_t height = 1) {
  Bytes png = {137, 'P', 'N', 'G', 13, 10, 26, 10};
  Bytes header;
  PutBig32(header, width);
  PutBig32(header, height);
  header.insert(header.end(), {8, 6, 0, 0, 0});
  PutChunk(png, "IHDR", header);
  Bytes control;
  PutBig32(control, static_cast<uint32_t>(frames.size()));
  PutBig32(control, 7);
  PutChunk(png, "acTL", control);
  uint32_t sequence = 0;
  if (!hidden.empty()) PutChunk(png, "IDAT", RowData(hidden));
  for (size_t i = 0; i < frames.size(); ++i) {
    const HandFrame& f = frames[i];
    Bytes fc;
    PutBig32(fc, sequence++);
    PutBig32(fc, f.width);
    PutBig32(fc, height);
    PutBig32(fc, f.left);
    PutBig32(fc, 0);
    fc.insert(fc.end(),
              {static_cast<uint8_t>(f.delayNumerator >> 8), static_cast<uint8_t>(f.delayNumerator),
               static_cast<uint8_t>(f.delayDenominator >> 8),
               static_cast<uint8_t>(f.delayDenominator), f.dispose, f.blend});
    PutChunk(png, "fcTL", fc);
    if (i == 0 && hidden.empty()) {
      PutChunk(png, "IDAT", RowData(f.rgba));
      continue;
    }
    Bytes data;
    PutBig32(data, sequence++);
    Bytes row = RowData(f.rgba);
    data.insert(data.end(), row.begin(), row.end());
    PutChunk(png, "fdAT", data);
  }
  PutChunk(png, "IEND", {});
  return png;
}

Bytes Samples8(const DecodedPicture& picture) {
  return RgbaOf(picture).rgba;
}

// Each operation where its effect shows, worked out by hand: a frame of half alpha blended over
// and its canvas restored after it, a transparent frame put in place of what was there and its
// room cleared after it, a transparent frame blended over (nothing changes).
TEST(ReadPictureFrames, AppliesEachApngOperation) {
  const Bytes opaque = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255};
  const std::vector<HandFrame> frames = {
      {0, 3, opaque, 1, 10, 0, 0},                 // 100 ms
      {1, 1, {200, 100, 0, 128}, 0, 0, 2, 1},      // 0 ms: 100; then back to the first
      {2, 1, {255, 255, 255, 0}, 33, 1000, 1, 0},  // replaces; then cleared
      {0, 1, {255, 255, 255, 0}, 3, 0, 0, 1},      // a denominator of 0 is 100: 30 ms
  };
  for (bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "image data not a frame" : "image data the first frame");
    Bytes file =
        HandApng(3, frames, hidden ? Bytes{1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 255} : Bytes{});
    PictureFrames read = ReadPictureFrames(file, "hand.png");
    ASSERT_EQ(read.frames.size(), 4u);
    EXPECT_EQ(Delays(read), (std::vector<uint32_t>{100, 100, 33, 30}));
    EXPECT_EQ(read.plays, 7u);
    // Over: (200 * 128 + 40 * 127) / 255 = 120.3, (100 * 128 + 50 * 127) / 255 = 75.1,
    // (0 * 128 + 60 * 127) / 255 = 29.9, alpha 255.
    const Bytes blended = {10, 20, 30, 255, 120, 75, 30, 255, 70, 80, 90, 255};
    const Bytes cut = {10, 20, 30, 255, 40, 50, 60, 255, 0, 0, 0, 255};  // on black
    const Bytes want[] = {opaque, blended, cut, cut};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Samples8(read.frames[i].picture), want[i]) << i;
    EXPECT_EQ(read.frames[2].picture.channels, 4u);
    // The program draws the first frame, whatever the image data is.
    DecodedPicture first = DecodePicture(file, "hand.png");
    EXPECT_EQ(Samples8(first), opaque);
    EXPECT_EQ(first.remark, "'hand.png' has 3 more frames: kaldrix-pcx animate plays them");
  }
}

// --- WebP and TIFF --------------------------------------------------------------------------

// img2webp's frames, each as it was given (lossless), with their durations (the first set to 0 by
// webpmux, as img2webp refuses 0) and the loop count.
TEST(ReadPictureFrames, ReadsWebPFramesAsImg2webpWasGivenThem) {
  REQUIRE_PROGRAMS("convert", "img2webp", "webpmux");
  ScopedTempDir dir;
  const std::vector<Samples> source = {Frame(0, false), Frame(1, false), Frame(2, false)};
  WriteFrames(dir, source);
  ASSERT_TRUE(
      RunCommand("img2webp -loop 3 -lossless -d 20 a.png -d 40 b.png -d 70 c.png -o made.webp && "
                 "webpmux -duration 0,1,1 made.webp -o anim.webp && "
                 "webpmux -info anim.webp | grep -q 'Number of frames: 3'"));
  PictureFrames frames = Read(dir, "anim.webp");
  ASSERT_EQ(frames.frames.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(CompareSamples(frames.frames[i].picture, source[i], 0), "") << i;
    EXPECT_EQ(frames.frames[i].picture.channels, 3u);
  }
  EXPECT_EQ(Delays(frames), (std::vector<uint32_t>{100, 40, 70}));
  EXPECT_EQ(frames.plays, 3u);
}

// Pages at their own depth; a smaller copy of a page (a thumbnail) is no page.
TEST(ReadPictureFrames, ReadsTiffPagesAndLeavesOutThumbnails) {
  REQUIRE_PROGRAMS("convert", "tiffset");
  ScopedTempDir dir;
  auto page = [](uint32_t n) {
    return MakeSamples(frameSize, 1, 65535, [=](uint32_t x, uint32_t y, uint32_t) {
      return (x * 4099 + y * 9001 + n * 17389) % 65536;
    });
  };
  dir.Write("a.pam", PamOf(page(0)));
  dir.Write("b.pam", PamOf(page(1)));
  dir.Write("c.pam", PamOf(page(2)));
  ASSERT_TRUE(
      RunCommand("convert a.pam b.pam c.pam -depth 16 pages.tif && "
                 "convert a.pam b.pam c.pam -depth 16 thumb.tif && "
                 "tiffset -d 1 -s 254 1 thumb.tif"));
  PictureFrames pages = Read(dir, "pages.tif");
  ASSERT_EQ(pages.frames.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(pages.frames[i].picture.sixteenBit);
    EXPECT_EQ(CompareSamples(pages.frames[i].picture, page(i), 0), "") << i;
  }
  EXPECT_EQ(Delays(pages), (std::vector<uint32_t>{100, 100, 100}));
  EXPECT_EQ(pages.plays, 0u);
  PictureFrames thumbed = Read(dir, "thumb.tif");
  ASSERT_EQ(thumbed.frames.size(), 2u);
  EXPECT_EQ(CompareSamples(thumbed.frames[1].picture, page(2), 0), "");
  // The program draws the first page and says what it left out.
  EXPECT_EQ(DecodeTiff(dir.Read("pages.tif"), "pages.tif").remark,
            "'pages.tif' has 2 more pages: kaldrix-pcx animate plays them");
  EXPECT_EQ(DecodeTiff(dir.Read("thumb.tif"), "t.tif").remark,
            "'t.tif' has 1 more page: kaldrix-pcx animate plays them");
}

TEST(ReadPictureFrames, ReadsAStillPictureAsOneFrame) {
  REQUIRE_PROGRAMS("convert");
  ScopedTempDir dir;
  WriteFrames(dir, {Frame(0, true)});
  ASSERT_TRUE(
      RunCommand("convert a.png a.gif && convert a.png a.webp && convert a.png a.jpg && "
                 "convert a.png a.tif"));
  for (const char* name : {"a.png", "a.gif", "a.webp", "a.jpg", "a.tif"}) {
    SCOPED_TRACE(name);
    PictureFrames frames = Read(dir, name);
    ASSERT_EQ(frames.frames.size(), 1u);
    EXPECT_EQ(frames.frames[0].delayMs, 100u);
    EXPECT_EQ(frames.plays, 1u);
    EXPECT_EQ(frames.frames[0].picture.remark, "");
    const DecodedPicture still = DecodePicture(dir.Read(name), name);
    EXPECT_EQ(RgbaOf(frames.frames[0].picture).rgba, RgbaOf(still).rgba);
  }
}

// --- Limits ---------------------------------------------------------------------------------

TEST(ReadPictureFrames, RefusesWhatWouldGoBeyondItsLimits) {
  REQUIRE_PROGRAMS("convert", "img2webp");
  ScopedTempDir dir;
  dir.Write("small.pam", PamOf(Frame(0, false)));
  dir.Write("other.pam", PamOf(MakeSamples({7, 5}, 3, 255, [](auto...) { return 9u; })));
  ASSERT_TRUE(RunCommand("convert small.pam other.pam sizes.tif"));
  // One compressed row claimed for 4096.
  Bytes bombApng = HandApng(4096, {{0, 4096, Bytes(4096 * 4, 0), 1, 10, 0, 0}}, {}, 4096);
  Bytes cutGif = ManyFrameGif({2, 2}, {1, 1}, 3);
  cutGif.resize(cutGif.size() - 6);
  Bytes badChecksum =
      HandApng(1, {{0, 1, {1, 2, 3, 4}, 1, 10, 0, 0}, {0, 1, {1, 2, 3, 4}, 1, 10, 0, 0}});
  badChecksum[badChecksum.size() - 20] ^= 1;  // in the fdAT chunk's data
  const std::string frames = "more than 1000 frames, the most that can be read";
  struct Refusal {
    std::string what;
    Bytes file;
    std::string message;
  };
  const Refusal refusals[] = {
      {"10000 GIF frames", ManyFrameGif({1, 1}, {1, 1}, 10000), "'f' has " + frames},
      {"17 GIF frames of 4096x4096", ManyFrameGif({4096, 4096}, {1, 1}, 17),
       "'f' has frames that would take more than 256 MiB decoded"},
      {"a GIF frame of 5000x5000", ManyFrameGif({1, 1}, {5000, 5000}, 2),
       "'f' is 5000x5000 pixels; at most 16777216 pixels (4096x4096) can be read"},
      {"a GIF cut in its last frame", cutGif,
       "'f' is not a readable GIF file: the file ends early"},
      {"an APNG frame of 4096x4096 from one row", bombApng,
       "'f' is not a readable PNG file: far too little data for 4096x4096 pixels"},
      {"an APNG frame beyond the picture", HandApng(2, {{1, 2, Bytes(8, 0), 1, 10, 0, 0}}),
       "'f' is not a readable PNG file: frame 1 does not lie within the picture"},
      {"an APNG chunk damaged", badChecksum,
       "'f' is not a readable PNG file: its fdAT chunk is damaged (checksum)"},
      {"TIFF pages of two sizes", dir.Read("sizes.tif"),
       "'f' has pages of different sizes (page 1 23x13, page 2 7x5): the frames of an animation "
       "share one size"},
  };
  for (const Refusal& refusal : refusals) {
    EXPECT_EQ(ErrorOf([&] { ReadPictureFrames(refusal.file, "f"); }), refusal.message)
        << refusal.what;
  }
  // The program draws the picture of a damaged animation's image data, as it did before it read
  // animations.
  EXPECT_EQ(DecodePicture(badChecksum, "f").samples, (Bytes{1, 2, 3, 4}));
  // As many as may be are read.
  PictureFrames most = ReadPictureFrames(ManyFrameGif({1, 1}, {1, 1}, 1000, 0), "f");
  EXPECT_EQ(most.frames.size(), 1000u);
  EXPECT_EQ(most.frames.back().delayMs, 100u);
}

// What the frames take is counted as they come, whatever their kind, with what the decoding
// holds beside them.
TEST(FrameList, HoldsTheFramesToTheMemoryLimit) {
  DecodedPicture frame;
  frame.size = {4096, 1024};
  frame.channels = 4;
  frame.samples.assign(4096 * 1024 * 4, 0);  // 16 MiB
  for (uint64_t working : {0u, 48u << 20}) {
    SCOPED_TRACE(working);
    FrameList frames("f");
    frames.Expect(2, frame.size, working);
    const uint64_t fit = (maxPictureFramesBytes - working) / frame.samples.size();
    for (uint64_t i = 0; i < fit; ++i) frames.Add(frame, 0);
    EXPECT_EQ(ErrorOf([&] { frames.Add(frame, 0); }),
              "'f' has frames that would take more than 256 MiB decoded");
  }
}

}  // namespace
