#include "image/import_files.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "console/markup.h"
#include "image/image_error.h"
#include "image/import_module_loader.h"
#include "image/import_plan.h"
#include "image/pcx_reader.h"
#include "image/png_io.h"
#include "support/pcx_fixtures.h"
#include "support/test_machine.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A grey PNG whose level at (x, y) is f(x, y): a palette PNG whose palette is the grey ramp.
template <typename F>
Bytes GreyPng(uint32_t width, uint32_t height, F f) {
  IndexedPicture picture;
  picture.size = {width, height};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) picture.pixels.push_back(f(x, y));
  }
  picture.palette = GreyRamp();
  return EncodePalettePng(picture);
}

// The program on the disk of a temporary directory, through the import as kaldrix has it: the
// module loaded from beside the test binary.
struct ImportMachine {
  explicit ImportMachine(std::vector<std::string> arguments)
      : import(ImportModulePaths()),
        files(disk, import, PlanImports(arguments)),
        machine(arguments, true, &files) {}

  HostFiles disk;
  ImportModuleLoader import;
  ImportFiles files;
  TestMachine machine;
};

// --- The plan ------------------------------------------------------------------------------

TEST(PlanImports, FitsTheDrawingBesideTheBorderInForce) {
  ScopedTempDir dir;
  dir.Write("TEX.PCX", EncodePcx(MakePicture(64, 32, [](auto, auto) { return 2; })));
  dir.Write("FLAT.PCX", EncodePcx(MakePicture(64, 0, [](auto, auto) { return 2; })));
  struct Case {
    std::vector<std::string> arguments;
    PictureSize limit;
  };
  const Case cases[] = {
      {{"d.png"}, {340, 280}},                   // 640x480, W 100
      {{"d.png", "w:50"}, {490, 380}},           // options in either case
      {{"d.png", "W:0"}, {340, 280}},            // 0 is the default
      {{"d.png", "W:x"}, {340, 280}},            // so is a value that is no number
      {{"d.png", "W:50", "W:60"}, {460, 360}},   // the last one counts
      {{"d.png", "N"}, {540, 480}},              // the strip alone beside the drawing
      {{"d.png", "M:1280x1024"}, {980, 824}},    // the mode's screen
      {{"d.png", "M:bogus"}, {340, 280}},        // a bad mode is the default one
      {{"d.png", "T:tex"}, {448, 352}},          // the texture's width is the default
      {{"d.png", "T:tex", "W:20"}, {580, 440}},  // unless W is given
      {{"d.png", "T:missing"}, {340, 280}},      // a texture that is not there: noise
      {{"d.png", "T:flat"}, {340, 280}},         // one without rows is dropped
      // Where less than a quarter of the screen each way is left, the width is narrowed as the
      // layout narrows it for a drawing of that quarter.
      {{"d.png", "M:320x200"}, {95, 50}},            // 2 x 100 leaves no row: 75
      {{"d.png", "M:320x200", "W:90"}, {95, 50}},    // 50 x 20 is too small: 75
      {{"d.png", "M:320x200", "W:40"}, {200, 120}},  // enough room: W as given
      {{"d.png", "M:320x200", "N"}, {220, 200}},     // the strip alone leaves room
      {{"d.png", "W:2000"}, {160, 160}},             // (640 - 160) / 3
      {{"d.png", "N", "W:640"}, {160, 480}},         // 640 - 160
  };
  for (const Case& c : cases) {
    ImportPlan plan = PlanImports(c.arguments);
    EXPECT_EQ(plan.drawing, "D.PNG");
    HostFiles disk;
    EXPECT_EQ(plan.drawingLimit(disk), c.limit) << c.arguments.back();
  }
}

// --- The run -------------------------------------------------------------------------------

class ImportRun : public ::testing::Test {
 protected:
  ScopedTempDir dir;
};

TEST_F(ImportRun, ATooBigPictureIsFittedAndDrawn) {
  // 1000 x 500 into 340 x 280 keeps the aspect ratio: 340 x 170.
  dir.Write("wide.png", GreyPng(1000, 500, [](auto x, auto) { return x < 500 ? 0 : 200; }));
  ImportMachine m({"wide.png", "P:out.pcx"});
  EXPECT_EQ(m.machine.RunToEnd(), 0);
  EXPECT_EQ(m.machine.run.settings.drawingWidth, 340);
  EXPECT_EQ(m.machine.run.settings.drawingHeight, 170);
  EXPECT_EQ(m.machine.run.settings.borderWidth, 100);
  PcxContents capture = DecodePcxFile(dir.Read("OUT.PCX"), "OUT.PCX");
  EXPECT_EQ(capture.picture.size, (PictureSize{640, 370}));
}

TEST_F(ImportRun, APictureThatFitsKeepsItsSize) {
  dir.Write("small.png", GreyPng(120, 80, [](auto x, auto y) { return (x + y) % 256; }));
  ImportMachine m({"small.png", "P:out.pcx"});
  EXPECT_EQ(m.machine.RunToEnd(), 0);
  EXPECT_EQ(m.machine.run.settings.drawingWidth, 120);
  EXPECT_EQ(m.machine.run.settings.drawingHeight, 80);
}

// A default run in the smallest mode: the border narrowed for the fitted picture as the layout
// narrows it, so that the picture is drawn.
TEST_F(ImportRun, ThePictureIsFittedAtTheSmallestModeWithTheDefaults) {
  dir.Write("wide.png", GreyPng(640, 480, [](auto x, auto) { return x < 320 ? 0 : 200; }));
  ImportMachine m({"wide.png", "M:320x200", "P:out.pcx"});
  EXPECT_EQ(m.machine.RunToEnd(), 0);
  EXPECT_EQ(m.machine.run.settings.drawingWidth, 67);  // 640 x 480 into 95 x 50
  EXPECT_EQ(m.machine.run.settings.drawingHeight, 50);
  EXPECT_EQ(m.machine.run.settings.borderWidth, 75);
  PcxContents capture = DecodePcxFile(dir.Read("OUT.PCX"), "OUT.PCX");
  EXPECT_EQ(capture.picture.size, (PictureSize{3 * 75 + 67, 200}));
}

TEST_F(ImportRun, ATooBigPcxIsStillRefused) {
  dir.Write("HUGE.PCX", EncodePcx(MakePicture(1000, 10, [](auto, auto) { return 1; })));
  ImportMachine m({"huge"});
  EXPECT_EQ(m.machine.RunToEnd(), 1);
  EXPECT_EQ(m.machine.Row(6), "The picture is too big for this resolution: use a smaller picture,");
  EXPECT_EQ(m.machine.Row(7), "a higher resolution, a smaller border, or no border at all.");
}

// The same picture as PNG and as the PCX of the same depths makes the same capture: the
// program sees no difference.
TEST_F(ImportRun, APngDrawsAsThePcxOfItsDepths) {
  auto depth = [](uint32_t x, uint32_t y) { return static_cast<uint8_t>((x / 8 + y / 8) * 16); };
  dir.Write("shape.png", GreyPng(200, 150, depth));
  PcxPicture pcx = MakePicture(200, 150, depth);
  pcx.palette = GreyRamp();
  dir.Write("SHAPE.PCX", EncodePcx(pcx));
  dir.Write("TEX.PCX", EncodePcx(MakePicture(40, 30, [](auto x, auto y) { return x * y; })));
  ImportMachine fromPng({"shape.png", "T:tex", "P:png.pcx"});
  ImportMachine fromPcx({"shape.pcx", "T:tex", "P:pcx.pcx"});
  EXPECT_EQ(fromPng.machine.RunToEnd(), 0);
  EXPECT_EQ(fromPcx.machine.RunToEnd(), 0);
  EXPECT_EQ(dir.Read("PNG.PCX"), dir.Read("PCX.PCX"));
}

TEST_F(ImportRun, APngCaptureHoldsThePcxCapturesPixelsAndPalette) {
  dir.Write("SHAPE.PCX", EncodePcx(MakePicture(100, 77, [](auto x, auto y) { return x ^ y; })));
  // A texture rather than noise, so that both runs draw the same pixels.
  dir.Write("TEX.PCX", EncodePcx(MakePicture(33, 20, [](auto x, auto y) { return x * 7 + y; })));
  for (const std::string name : {"out.png", "OUT2.PNG", "out3.Png"}) {
    ImportMachine asPng({"shape", "T:tex", "P:" + name});
    ImportMachine asPcx({"shape", "T:tex", "P:ref.pcx"});
    ASSERT_EQ(asPng.machine.RunToEnd(), 0);
    ASSERT_EQ(asPcx.machine.RunToEnd(), 0);
    // The program writes the name in upper case.
    Bytes png = dir.Read(UpperCase(name));
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(Bytes(png.begin(), png.begin() + 4), (Bytes{0x89, 'P', 'N', 'G'})) << name;
    PcxContents reference = DecodePcxFile(dir.Read("REF.PCX"), "REF.PCX");
    // An odd width, whose PCX rows carry a pad pixel that the PNG must not.
    EXPECT_EQ(reference.picture.size.width % 2, 1u);
    EXPECT_EQ(EncodePalettePng(reference.picture), png) << name;
  }
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"SHAPE.PCX", "TEX.PCX", "OUT.PNG", "OUT2.PNG",
                                                  "OUT3.PNG", "REF.PCX"}));
}

TEST_F(ImportRun, AnImportedTextureIsReadOnce) {
  dir.Write("SHAPE.PCX", EncodePcx(MakePicture(300, 200, [](auto x, auto) { return x % 64; })));
  dir.Write("tex.png", GreyPng(10, 10, [](auto x, auto y) { return x * 20 + y; }));
  ImportMachine m({"shape", "T:tex.png", "P:out.pcx"});
  EXPECT_EQ(m.machine.RunToEnd(), 0);
  EXPECT_EQ(m.machine.run.settings.textureWidth, 10);
  EXPECT_EQ(m.machine.run.settings.borderWidth, 10);
  // Rewritten after its import, the file no longer matters to the run that read it.
  dir.Write("tex.png", Bytes{'x'});
  int error = 0;
  EXPECT_NE(m.files.OpenRead("TEX.PNG", error), nullptr);
}

TEST_F(ImportRun, ADrawingNamedAsItsOwnTextureIsReadOnceForBoth) {
  dir.Write("pic.png", GreyPng(120, 80, [](auto x, auto y) { return (x * 3 + y) % 256; }));
  ImportMachine m({"pic.png", "T:pic.png", "P:out.pcx"});
  EXPECT_EQ(m.machine.RunToEnd(), 0);
  // The texture is the drawing's depth map, 120 pixels wide: the border is as wide.
  EXPECT_EQ(m.machine.run.settings.textureWidth, 120);
  EXPECT_EQ(m.machine.run.settings.drawingWidth, 120);
  EXPECT_NO_THROW(DecodePcxFile(dir.Read("OUT.PCX"), "OUT.PCX"));
}

// Appends a PNG chunk of `type` holding `data`, with its length and checksum.
void AppendChunk(Bytes& png, const char (&type)[5], Bytes data) {
  auto appendWord = [&png](uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(word >> shift));
  };
  appendWord(static_cast<uint32_t>(data.size()));
  data.insert(data.begin(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  appendWord(static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size()))));
}

// A PNG that declares `width` x `height` grey pixels and holds none of them: a reader that
// allocates for the declared size before it checks it takes what the header claims.
Bytes PngHeaderOnly(uint32_t width, uint32_t height) {
  Bytes header;
  for (uint32_t side : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8)
      header.push_back(static_cast<uint8_t>(side >> shift));
  }
  header.insert(header.end(), {8, 0, 0, 0, 0});
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", {});
  AppendChunk(png, "IEND", {});
  return png;
}

// The rows from `first` on up to the first empty one, joined as the words they hold.
std::string Sentence(const TestMachine& m, int first) {
  std::string text;
  for (int row = first; row <= 25 && !m.Row(row).empty(); ++row) {
    EXPECT_LT(m.Row(row).size(), 80u) << "a row the console wrapped: " << m.Row(row);
    text += (text.empty() ? "" : " ") + m.Row(row);
  }
  return text;
}

// Below the program's own line, one sentence says why the file was refused, in whole words.
TEST_F(ImportRun, ARefusedDrawingOrTextureSaysWhy) {
  dir.Write("SHAPE.PCX", EncodePcx(MakePicture(100, 100, [](auto, auto) { return 1; })));
  dir.Write("NOTES.TXT", Bytes{'h', 'e', 'l', 'l', 'o'});
  PcxFileOptions planes;
  planes.nPlanes = 3;
  dir.Write("RGB.PCX", EncodePcx(MakePicture(10, 10, [](auto, auto) { return 1; }), planes));
  Bytes cut = GreyPng(50, 50, [](auto x, auto) { return x; });
  cut.resize(cut.size() / 2);
  dir.Write("CUT.PNG", cut);
  dir.Write("HUGE.PNG", PngHeaderOnly(30000, 30000));
  struct Case {
    std::string file;
    std::string reason;
  };
  const Case cases[] = {
      {"missing.pcx", "No such file or directory."},
      {"notes.txt",
       "It is not a picture KALDRIX reads: PCX, PNG, JPEG, WebP, TIFF, BMP, netpbm, GIF, TGA."},
      {"rgb.pcx", "It is a PCX file, but not one of 256 colours."},
      {"cut.png", "'CUT.PNG' is not a readable PNG file: "},
      {"huge.png",
       "'HUGE.PNG' is 30000x30000 pixels; at most 16777216 pixels (4096x4096) can be read."},
  };
  for (const Case& c : cases) {
    ImportMachine drawing({c.file});
    EXPECT_EQ(drawing.machine.RunToEnd(), 1) << c.file;
    EXPECT_EQ(drawing.machine.Row(6).substr(0, 24), "Unable to open drawing '") << c.file;
    EXPECT_EQ(Sentence(drawing.machine, 7).substr(0, c.reason.size()), c.reason) << c.file;

    ImportMachine texture({"shape", "T:" + c.file});
    texture.machine.frontend.keys = {27};
    EXPECT_EQ(texture.machine.RunToEnd(), 0) << c.file;
    EXPECT_EQ(texture.machine.Row(6).substr(0, 23), "Error opening texture '") << c.file;
    EXPECT_EQ(Sentence(texture.machine, 7).substr(0, c.reason.size()), c.reason) << c.file;
  }
}

// Without its module the import still ends in a message, the same at every attempt.
TEST_F(ImportRun, AMissingModuleIsAMessage) {
  dir.Write("shape.png", GreyPng(20, 20, [](auto x, auto) { return x; }));
  HostFiles disk;
  ImportModuleLoader missing({(dir.path() / "nowhere.so").string()});
  ImportFiles files(disk, missing, PlanImports({"shape.png"}));
  TestMachine m({"shape.png"}, true, &files);
  EXPECT_EQ(m.RunToEnd(), 1);
  EXPECT_TRUE(m.Row(7).starts_with("The picture import cannot be loaded: ")) << m.Row(7);
  EXPECT_THROW(missing.Texture(Bytes{1}, "x"), ImageError);
}

// Of the places the module is looked for, the one where a file is found but does not load tells
// why, whichever place comes last.
TEST_F(ImportRun, AModuleThatDoesNotLoadIsNamedOverPlacesWithoutOne) {
  dir.Write("broken.so", Bytes{'n', 'o', 't', ' ', 'E', 'L', 'F'});
  ImportModuleLoader broken(
      {(dir.path() / "broken.so").string(), (dir.path() / "nowhere.so").string()});
  try {
    broken.Texture(Bytes{1}, "x");
    ADD_FAILURE() << "a module that is no library was loaded";
  } catch (const ImageError& error) {
    EXPECT_NE(error.message.find("broken.so"), std::string::npos) << error.message;
    EXPECT_EQ(error.message.find("nowhere.so"), std::string::npos) << error.message;
  }
}

}  // namespace
