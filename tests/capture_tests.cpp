/*
 * Checks how a screen image becomes a PCX file, from the code of a single row up to a whole
 * program run. The lower tests fill a screen themselves, save it and compare the bytes or the
 * decoded file with values worked out independently. The upper ones write a small drawing to a
 * temporary directory, run the machine with command arguments and scripted keys, and then look at
 * the exit code, the directory, the text screen and the video mode. Failures are injected through
 * substitute file services, and there the old capture must survive with no stray file beside it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "display/palette.h"
#include "pcx/capture.h"
#include "support/drawing_bench.h"
#include "support/faulty_files.h"
#include "support/pcx_fixtures.h"
#include "support/test_machine.h"

namespace {

std::vector<uint8_t> Repeat(uint8_t value, size_t count) {
  return std::vector<uint8_t>(count, value);
}

// Cuts off the 128-byte header and the 769-byte trailer, which is one marker byte and 256 colours
// of 3 bytes. The file must hold at least 897 bytes, or the two iterators would cross.
std::vector<uint8_t> CodedRows(const std::vector<uint8_t>& file) {
  return {file.begin() + 128, file.end() - 769};
}

// Rows of every length up to 300 made of runs of lengths around the coder's limits (1, 2, 7, 8,
// 9, 62, 63, 64, 126, 127), of high and low values and of neighbours that differ by one bit,
// coded by the capture's coder and by the test writer, pixel by pixel.
TEST(EncodePcxRow, CodesEveryRowAsAPixelByPixelCoder) {
  // The three entries of 1 make single pixels more frequent than each other length, so short and
  // long runs are mixed within one row.
  const size_t runLengths[] = {1, 1, 1, 2, 3, 7, 8, 9, 62, 63, 64, 126, 127};
  const uint8_t values[] = {0x00, 0x01, 0x3F, 0x40, 0x7F, 0x80, 0xBF, 0xC0, 0xC1, 0xFE, 0xFF};
  uint32_t seed = 12345;
  // The comma operator advances the seed and then returns its upper 16 bits, as the low bits of
  // such a generator repeat after short cycles. The unsigned arithmetic wraps by definition, and
  // the fixed start gives the same rows on each run, so a failure can be repeated.
  auto next = [&seed] { return seed = seed * 1103515245 + 12345, seed >> 16; };
  for (size_t length = 0; length <= 300; ++length) {
    for (int variant = 0; variant < 8; ++variant) {
      std::vector<uint8_t> pixels;
      while (pixels.size() < length) {
        // Variant 0 draws a new value for each pixel. Variants 0 to 3 take values from the table,
        // where equal neighbours are likely and join into longer runs, and 4 to 7 take arbitrary
        // bytes.
        size_t run = variant == 0 ? 1 : runLengths[next() % std::size(runLengths)];
        uint8_t value =
            variant < 4 ? values[next() % std::size(values)] : static_cast<uint8_t>(next());
        // The last run is cut to what is left of the row: at length 10 with 8 pixels present, a
        // run of 63 adds 2.
        pixels.insert(pixels.end(), std::min(run, length - pixels.size()), value);
      }
      PcxFileOptions options;
      // The line length equals the pixel count even when that is odd, so the writer adds no pad
      // pixel. With the palette left out too, the row codes are all that remains once the header
      // is erased.
      options.bytesPerLine = static_cast<int>(length);
      options.withPalette = false;
      PcxPicture picture = MakePicture(static_cast<uint16_t>(length), 1,
                                       [&](uint32_t x, uint32_t) { return pixels[x]; });
      std::vector<uint8_t> expected = EncodePcx(picture, options);
      expected.erase(expected.begin(), expected.begin() + 128);

      std::vector<uint8_t> coded = {0x11, 0x22};  // the codes are appended
      EncodePcxRow(pixels.data(), pixels.size(), coded);
      // The same two bytes go before the expected codes, so a coder that cleared or overwrote the
      // vector instead of appending would fail.
      expected.insert(expected.begin(), {0x11, 0x22});
      ASSERT_EQ(coded, expected) << "length " << length << ", variant " << variant;
    }
  }
}

// Saves an image of one row holding the given pixels, with the pad pixel on the screen right
// of it, and gives the file.
std::vector<uint8_t> SaveRow(const std::vector<uint8_t>& pixels, uint8_t padPixel) {
  DrawingBench bench;
  bench.PlaceImage(static_cast<uint32_t>(pixels.size()), 1, 5, 7);
  for (size_t x = 0; x < pixels.size(); ++x) {
    bench.run.screen.PutImagePixel(static_cast<uint16_t>(x), 0, pixels[x]);
  }
  // This pixel lies just outside the image. It must turn up in the file when the width is odd and
  // must stay out when the width is even, so each case with an even width also checks that nothing
  // is read too far.
  bench.run.screen.PutImagePixel(static_cast<uint16_t>(pixels.size()), 0, padPixel);
  SaveScreenPcx(bench.run, "ROW.PCX");
  return bench.dir.Read("ROW.PCX");
}

TEST(SaveScreenPcxTest, CodesEachRowAsRunsOfAtMost63) {
  struct RowCase {
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> coded;
  };
  std::vector<uint8_t> mixed = {5, 5, 5, 0xC8, 7, 7};
  std::vector<uint8_t> longThenOther = Repeat(9, 64);
  longThenOther.push_back(3);
  longThenOther.push_back(3);
  // A run is coded as 0xC0 plus its length, then the value, so 63 is the longest and gives 0xFF. A
  // single pixel below 0xC0 stands for itself, while one from 0xC0 up needs the prefix 0xC1 or it
  // would read as a count. Thus 64 fives become 0xFF 0x05 for the first 63 and a plain 0x05 for
  // the last.
  const std::vector<RowCase> cases = {
      {{1, 2}, {0x01, 0x02}},
      {mixed, {0xC3, 0x05, 0xC1, 0xC8, 0xC2, 0x07}},
      {{5, 0xC0}, {0x05, 0xC1, 0xC0}},
      {Repeat(5, 64), {0xFF, 0x05, 0x05}},
      {Repeat(0xC8, 126), {0xFF, 0xC8, 0xFF, 0xC8}},
      {longThenOther, {0xFF, 0x09, 0x09, 0xC2, 0x03}},
      {Repeat(0xBF, 63), {0xFF, 0xBF, 0xBF}},  // odd width: the pad pixel 0xBF joins the run
      {{0xD0}, {0xC1, 0xD0, 0xBF}},            // odd width: the pad pixel is coded alone
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.pixels));
    // The pad value 0xBF is the highest that can stand without a prefix, which puts the coder's
    // limit to the test from below.
    EXPECT_EQ(CodedRows(SaveRow(c.pixels, 0xBF)), c.coded);
  }
}

// The bytes a capture's header must hold, put down field by field.
std::vector<uint8_t> ExpectedHeader(uint32_t imageWidth, uint32_t imageHeight, uint16_t screenWidth,
                                    uint16_t screenHeight) {
  // Bytes not set below stay 0 and are compared as well, so a stray value anywhere in the header
  // fails the test.
  std::vector<uint8_t> header(128, 0);
  auto word = [&header](size_t offset, uint32_t value) {
    header[offset] = static_cast<uint8_t>(value & 0xFF);
    header[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
  };
  header[0] = 10;
  header[1] = 5;
  header[2] = 1;
  header[3] = 8;
  // The header holds the last column and row, counted from 0 whatever the image's place on the
  // screen: width 641 gives 640. A size of 0 would wrap round, so callers pass at least 1.
  word(8, imageWidth - 1);
  word(10, imageHeight - 1);
  word(12, screenWidth);
  word(14, screenHeight);
  header[65] = 1;
  // The line length is rounded up to an even number: 641 gives 642, and 300 stays 300.
  word(66, imageWidth + imageWidth % 2);
  word(70, screenWidth);
  word(72, screenHeight);
  return header;
}

struct CaptureCase {
  std::string name;
  uint16_t mode;
  uint32_t imageWidth, imageHeight;
  uint16_t originX, originY;
};

// Runs of 7, single pixels, and values of 0xC0 and above.
uint8_t ScreenPattern(uint32_t x, uint32_t y) {
  // The pattern depends on screen coordinates, so an image read from the wrong origin does not
  // match. At y 0, columns 7 to 13 all hold 29, while columns 30 to 39 change by 13 from one to
  // the next. The cast keeps the low byte: column 30 gives 390, stored as 134.
  return static_cast<uint8_t>(x % 40 < 30 ? (x / 7) * 29 + y * 7 : x * 13 + y);
}

TEST(SaveScreenPcxTest, CaptureReadsBackAsTheScreenAndPalette) {
  const std::vector<CaptureCase> cases = {
      {"odd width 641: BytesPerLine 642, pad pixel from the screen", 0x103, 641, 30, 13, 9},
      {"even width: no pad", 0x101, 300, 200, 170, 140},
      {"whole screen in 320x200", 0x13, 320, 200, 0, 0},
      {"one pixel", 0x101, 1, 1, 639, 479},
  };
  for (const CaptureCase& c : cases) {
    SCOPED_TRACE(c.name);
    DrawingBench bench(c.mode);
    bench.PlaceImage(c.imageWidth, c.imageHeight, c.originX, c.originY);
    // The whole screen is filled, not just the image, so that the pad column right of the image
    // has a known value too.
    for (uint16_t y = 0; y < bench.run.screen.height; ++y) {
      for (uint16_t x = 0; x < bench.run.screen.width; ++x) {
        bench.run.screen.PutPixel(x, y, ScreenPattern(x, y));
      }
    }
    PaletteData palette;
    // Components stay within 0 to 63, the range of the colour registers. The first colour is then
    // set to full red, so that the first palette byte in the file has the largest value possible.
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>((i * 7) % 64);
    palette[0] = 63;
    palette[1] = 0;
    palette[2] = 0;
    WritePalette(bench.machine.pc, palette);
    // The copy is taken after the screen and palette are set up and right before the save, so any
    // later difference comes from the save. It spans a full megabyte and so covers memory outside
    // the visible picture as well.
    std::vector<uint8_t> screenBefore(bench.machine.pc.video.displayMemory(),
                                      bench.machine.pc.video.displayMemory() + 1024 * 1024);

    SaveScreenPcx(bench.run, "CAP.PCX");

    std::vector<uint8_t> bytes = bench.dir.Read("CAP.PCX");
    // This must stop the test on failure, since the header copy and the index from the end below
    // rely on that size.
    ASSERT_GE(bytes.size(), 128u + 769u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 128),
              ExpectedHeader(c.imageWidth, c.imageHeight, bench.run.screen.width,
                             bench.run.screen.height));
    PcxReadBack capture = ReadPcxFile(bytes);
    EXPECT_FALSE(capture.runCrossesRow);
    EXPECT_EQ(capture.dataEnd, capture.trailerStart) << "the rows end where the trailer starts";
    uint32_t pixelsPerRow = c.imageWidth + c.imageWidth % 2;
    // The pixel loop below reads up to this width, pad included, so a wrong line length ends the
    // test here.
    ASSERT_EQ(capture.bytesPerLine, pixelsPerRow);
    for (uint32_t y = 0; y < c.imageHeight; ++y) {
      for (uint32_t x = 0; x < pixelsPerRow; ++x) {
        // The pad pixel of the last screen column lies off the screen and reads as 0.
        uint32_t sx = c.originX + x;
        // With the origin at column 639 of a 640-pixel screen, the pad pixel would be column 640,
        // so 0 is expected there. The image of 641 columns at 13 has its pad at column 654, still
        // on its wider screen.
        uint8_t expected = sx < bench.run.screen.width ? ScreenPattern(sx, c.originY + y) : 0;
        ASSERT_EQ(capture.At(x, y), expected) << x << "," << y;
      }
    }
    EXPECT_EQ(capture.paletteMarker, 12);
    // This is the byte after the palette marker, the red of colour 0: 63 * 4 = 252.
    EXPECT_EQ(bytes[bytes.size() - 769 + 1], 252);
    for (size_t i = 0; i < palette.size(); ++i) ASSERT_EQ(capture.palette[i], palette[i] * 4) << i;
    EXPECT_EQ(bench.Dac(), palette) << "the capture changes no colour";
    EXPECT_TRUE(std::equal(screenBefore.begin(), screenBefore.end(),
                           bench.machine.pc.video.displayMemory()))
        << "the capture changes no pixel";
  }
}

TEST(NextCaptureNameTest, FirstNumberWithoutAFile) {
  struct NameCase {
    std::vector<std::string> present;
    std::string expected;
  };
  // The lowest gap wins, not the number after the highest: with 0, 2 and 3 present the answer is
  // 1.
  const std::vector<NameCase> cases = {
      {{}, "KAL00000.PCX"},
      {{"KAL00000.PCX", "KAL00001.PCX"}, "KAL00002.PCX"},
      {{"KAL00001.PCX"}, "KAL00000.PCX"},
      {{"kal00000.pcx"}, "KAL00001.PCX"},  // the file services match names without case
      {{"KAL00000.PCX", "KAL00002.PCX", "KAL00003.PCX"}, "KAL00001.PCX"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.expected);
    ScopedTempDir dir;
    for (const std::string& name : c.present) dir.Write(name, {1});
    TestMachine machine;
    EXPECT_EQ(NextCaptureName(machine.run), c.expected);
  }
}

TEST(NextCaptureNameTest, ReadOnlyFileIsTakenNotReplaced) {
  ScopedTempDir dir;
  dir.Write("KAL00000.PCX", {1});
  // With only read permission left, the file could not be opened for writing. The look-up must go
  // by existence, or it would offer this name as free.
  std::filesystem::permissions(dir.path() / "KAL00000.PCX", std::filesystem::perms::owner_read);
  TestMachine machine;
  EXPECT_EQ(NextCaptureName(machine.run), "KAL00001.PCX");
}

// File services under which every name exists.
class EverythingExists final : public FileServices {
 public:
  std::unique_ptr<DosFile> OpenRead(const std::string& name, int& error) override {
    return host_.OpenRead(name, error);
  }
  std::unique_ptr<DosFile> Create(const std::string& name, int& error) override {
    return host_.Create(name, error);
  }
  bool Exists(const std::string& name) override {
    asked.insert(name);
    return true;
  }

  // A set, so a name asked for twice counts once and its size is the number of different names
  // tried.
  std::set<std::string> asked;

 private:
  HostFiles host_;
};

TEST(NextCaptureNameTest, EmptyWhenAllNamesAreTaken) {
  EverythingExists files;
  TestMachine machine({}, true, &files);
  EXPECT_EQ(NextCaptureName(machine.run), "");
  // Numbers 0 to 32767 make 32768 names. The look-up must stop there and give the empty string
  // rather than go on for ever.
  EXPECT_EQ(files.asked.size(), 32768u);
  EXPECT_TRUE(files.asked.count("KAL32767.PCX"));
  EXPECT_FALSE(files.asked.count("KAL32768.PCX"));
}

PcxPicture Drawing() {
  // The largest value is 59 + 39 = 98.
  return MakePicture(60, 40, [](uint32_t x, uint32_t y) { return static_cast<uint8_t>(x + y); });
}

TEST(SaveScreenPcxRunTest, FailedWriteKeepsTheOldFileAndEndsWithTheError) {
  // Image 210 x 140: the header, 140 rows and the trailer are writes 1, 2 to 141, and 142.
  const std::vector<std::pair<std::string, int>> cases = {
      {"header", 1}, {"first row", 2}, {"last row", 141}, {"trailer", 142}};
  const std::vector<uint8_t> oldCapture = {'o', 'l', 'd', 0, 1, 2, 3};
  for (const auto& [name, failingWrite] : cases) {
    SCOPED_TRACE(name);
    ScopedTempDir dir;
    dir.Write("DRAW.PCX", EncodePcx(Drawing()));
    dir.Write("OUT.PCX", oldCapture);
    FaultyFiles files;
    // Writes are counted from 1, so row r, counted from 0, is write r + 2: the last row, 139, is
    // write 141.
    files.faults.failWriteNumber = failingWrite;
    TestMachine machine({"DRAW.PCX", "P:out.pcx", "M:640x480", "W:50"}, true, &files);

    EXPECT_EQ(machine.RunToEnd(), ENOSPC);

    EXPECT_EQ(files.writes, failingWrite) << "nothing is written after the failure";
    EXPECT_EQ(dir.Read("OUT.PCX"), oldCapture);
    // Besides the old content, the directory listing matters: a partly written file left under
    // another name would show up here.
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"DRAW.PCX", "OUT.PCX"}));
    EXPECT_FALSE(machine.pc.video.graphicsMode());
  }
}

TEST(SaveScreenPcxTest, FailedCloseKeepsTheOldFileAndEndsWithTheError) {
  FaultyFiles files;
  // All writes succeed here and only the close reports an error, so the old file may not be
  // replaced before the close has succeeded.
  files.faults.failClose = true;
  DrawingBench bench(0x101, &files);
  bench.PlaceImage(40, 30, 100, 100);
  const std::vector<uint8_t> oldCapture = {'o', 'l', 'd'};
  bench.dir.Write("OUT.PCX", oldCapture);

  // The save is called directly, not through RunToEnd, so the end of the run arrives here as an
  // exception carrying the exit code.
  try {
    SaveScreenPcx(bench.run, "OUT.PCX");
    FAIL() << "the failed close did not end the run";
  } catch (const RunEnded& ended) {
    EXPECT_EQ(ended.exitCode, EIO);
  }
  EXPECT_EQ(bench.dir.Read("OUT.PCX"), oldCapture);
  EXPECT_EQ(bench.dir.Entries(), (std::set<std::string>{"OUT.PCX"}));
  EXPECT_FALSE(bench.machine.pc.video.graphicsMode());
}

TEST(SaveScreenPcxRunTest, CaptureThatCannotBeCreatedEndsWithTheError) {
  struct CreateCase {
    std::string output;
    int exitCode;
  };
  for (const CreateCase& c :
       {CreateCase{"P:NODIR\\OUT.PCX", ENOENT}, CreateCase{"P:SUB", EISDIR}}) {
    SCOPED_TRACE(c.output);
    ScopedTempDir dir;
    dir.Write("DRAW.PCX", EncodePcx(Drawing()));
    // The output "SUB" gets the extension added and so meets this directory, which gives EISDIR.
    // The other case names a directory that does not exist.
    std::filesystem::create_directory(dir.path() / "SUB.PCX");
    TestMachine machine({"DRAW.PCX", c.output, "M:640x480", "W:50"});

    EXPECT_EQ(machine.RunToEnd(), c.exitCode);

    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"DRAW.PCX", "SUB.PCX"}));
    EXPECT_FALSE(machine.pc.video.graphicsMode());
  }
}

struct KeyCase {
  std::string name;
  std::vector<std::string> present;  // files there before the run
  // Keys that arrive while the program is still drawing, listed under the number of the poll that
  // delivers them.
  std::map<int, std::vector<uint8_t>> keysAtPoll;
  std::deque<uint8_t> keyAfterBeep;
  std::string captured;  // empty: no capture
};

TEST(SaveScreenPcxRunTest, KeyAfterTheBeepDecidesTheCapture) {
  const std::vector<KeyCase> cases = {
      {"p saves under the first free name", {}, {}, {'p'}, "KAL00000.PCX"},
      {"P saves under the first free name", {"KAL00000.PCX"}, {}, {'P'}, "KAL00001.PCX"},
      {"another key saves nothing", {}, {}, {'x'}, ""},
      {"an extended key saves nothing", {}, {}, {0}, ""},
      {"p while drawing is thrown away", {}, {{5, {'p'}}}, {}, ""},
      {"x while drawing is thrown away, p after the beep saves",
       {},
       {{5, {'x'}}},
       {'p'},
       "KAL00000.PCX"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    dir.Write("DRAW.PCX", EncodePcx(Drawing()));
    for (const std::string& name : c.present) dir.Write(name, {1, 2, 3});
    TestMachine machine({"DRAW.PCX", "M:640x480", "W:50"});
    // The two sources are kept apart: these keys come during drawing, and the ones set next are
    // handed out when the program waits after the beep.
    machine.frontend.keysAtPoll = c.keysAtPoll;
    machine.frontend.keys = c.keyAfterBeep;

    EXPECT_EQ(machine.RunToEnd(), 0);

    std::set<std::string> expected = {"DRAW.PCX"};
    expected.insert(c.present.begin(), c.present.end());
    if (!c.captured.empty()) expected.insert(c.captured);
    EXPECT_EQ(dir.Entries(), expected);
    for (const std::string& name : c.present)
      EXPECT_EQ(dir.Read(name), (std::vector<uint8_t>{1, 2, 3}));
    if (!c.captured.empty()) {
      PcxReadBack capture = ReadPcxFile(dir.Read(c.captured));
      EXPECT_EQ(capture.width, 210u);
      EXPECT_EQ(capture.height, 140u);
    }
    // One wait is expected in every case. A key left over from the drawing would be taken without
    // waiting, and the count would be 0.
    EXPECT_EQ(machine.frontend.waits, 1);
  }
}

TEST(SaveScreenPcxRunTest, NamedOutputIsWrittenAtOnceOverAnOldFile) {
  ScopedTempDir dir;
  dir.Write("DRAW.PCX", EncodePcx(Drawing()));
  dir.Write("OUT.PCX", {'o', 'l', 'd'});
  TestMachine machine({"DRAW.PCX", "P:out", "M:640x480", "W:50"});
  // This key is bait: it must still be in the queue afterwards, which shows that a named output
  // asks for no key.
  machine.frontend.keys = {'p'};

  EXPECT_EQ(machine.RunToEnd(), 0);

  EXPECT_EQ(machine.frontend.waits, 0) << "no key is waited for";
  EXPECT_EQ(machine.frontend.keys.size(), 1u);
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"DRAW.PCX", "OUT.PCX"}));
  PcxReadBack capture = ReadPcxFile(dir.Read("OUT.PCX"));
  EXPECT_EQ(capture.width, 210u);
  EXPECT_EQ(capture.height, 140u);
  EXPECT_EQ(capture.dataEnd, capture.trailerStart);
  EXPECT_FALSE(machine.pc.video.graphicsMode());
}

// The last text screen names the file the capture went to, as it was written, and so does the
// run for its host; a run that saved nothing says nothing of it.
TEST(SaveScreenPcxRunTest, TheLastScreenNamesTheSavedFile) {
  struct SavedCase {
    std::string name;
    std::vector<std::string> arguments;
    std::deque<uint8_t> keys;
    std::vector<std::string> present;
    std::string takenMeanwhile;  // made by another run after the look-up, before the capture
    std::string saved;           // "" for none
  };
  const SavedCase cases[] = {
      {"P: name", {"P:out"}, {}, {}, "", "OUT.PCX"},
      {"P: name with a directory", {"P:sub\\out"}, {}, {}, "", "SUB\\OUT.PCX"},
      {"P key", {}, {'p'}, {}, "", "KAL00000.PCX"},
      {"P key after two captures", {}, {'P'}, {"KAL00000.PCX", "KAL00001.PCX"}, "", "KAL00002.PCX"},
      {"P key, the name taken by another run meanwhile",
       {},
       {'p'},
       {},
       "KAL00000.PCX",
       "KAL00001.PCX"},
      {"another key", {}, {'x'}, {}, "", ""},
  };
  for (const SavedCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    dir.Write("DRAW.PCX", EncodePcx(Drawing()));
    std::filesystem::create_directory(dir.path() / "sub");
    for (const std::string& name : c.present) dir.Write(name, {1, 2, 3});
    FaultyFiles files;
    // The hook runs after the free name was chosen and before the file is made, which is when
    // another run could take it. The save must then move on to the next number and leave the other
    // file's bytes 4, 5, 6 alone.
    files.beforeCreate = [&](const std::string&) {
      if (!c.takenMeanwhile.empty()) dir.Write(c.takenMeanwhile, {4, 5, 6});
    };
    std::vector<std::string> arguments = {"DRAW.PCX", "M:640x480", "W:50"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    TestMachine machine(arguments, true, &files);
    machine.frontend.keys = c.keys;

    EXPECT_EQ(machine.RunToEnd(), 0);

    EXPECT_EQ(machine.Row(5), c.saved.empty() ? "" : "Saved '" + c.saved + "'.");
    EXPECT_EQ(machine.Row(6), "");
    EXPECT_EQ(machine.run.savedFile, c.saved);
    // Nothing was saved, so there is no file to read back.
    if (c.saved.empty()) continue;
    std::string onDisk = c.saved;
    std::replace(onDisk.begin(), onDisk.end(), '\\', '/');
    // The program reports the name in capitals, but the directory was made as "sub": "SUB\OUT.PCX"
    // becomes "sub/OUT.PCX" for reading.
    if (onDisk.starts_with("SUB/")) onDisk.replace(0, 3, "sub");
    EXPECT_EQ(ReadPcxFile(dir.Read(onDisk)).width, 210u);
    if (!c.takenMeanwhile.empty()) {
      EXPECT_EQ(dir.Read(c.takenMeanwhile), (std::vector<uint8_t>{4, 5, 6}));
    }
  }
}

// A name the program gave ".PCX" to names a device as the user wrote it: the device is refused
// as any special file is, and no file is made beside it (as root, /dev/NULL.PCX before).
TEST(SaveScreenPcxRunTest, ADeviceNamedAsItIsIsRefusedNotSavedBeside) {
  ScopedTempDir dir;
  dir.Write("DRAW.PCX", EncodePcx(Drawing()));
  TestMachine machine({"DRAW.PCX", "P:/dev/null", "M:640x480", "W:50"});

  EXPECT_EQ(machine.RunToEnd(), EEXIST);

  // The message shows the name as the user gave it, in capitals but without the added extension.
  EXPECT_EQ(machine.Row(6), "Error with file '/DEV/NULL': File exists (error 17).");
  EXPECT_FALSE(std::filesystem::exists("/dev/NULL.PCX"));
  // The device must still be a device: a save that puts a new file in place of the old one would
  // have turned it into an ordinary file.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  EXPECT_EQ(machine.run.savedFile, "");
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"DRAW.PCX"});
}

TEST(SaveScreenPcxRunTest, NoFreeNameSavesNothingAndSaysSo) {
  ScopedTempDir dir;
  dir.Write("DRAW.PCX", EncodePcx(Drawing()));
  EverythingExists files;
  // No output is named, so the run reaches the key prompt, and the 'p' sends it to look for a name
  // it cannot find.
  TestMachine machine({"draw", "W:20"}, true, &files);
  machine.frontend.keys = {'p'};
  EXPECT_EQ(machine.RunToEnd(), 1);
  EXPECT_EQ(machine.Row(6), "No free capture name: KAL00000.PCX to KAL32767.PCX all exist.");
  EXPECT_EQ(machine.pc.video.mode(), Video::textMode);
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"DRAW.PCX"});
}

}  // namespace
