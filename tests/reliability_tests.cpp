// Hostile files and failing file services in whole in-process runs, on real temporary
// directories: whatever a file holds or whatever the disk does, a run ends with the exit code
// and the message its rules give, on the text screen, and no file is lost.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "pcx/pcx_format.h"
#include "support/drawing_bench.h"
#include "support/faulty_files.h"
#include "support/pcx_fixtures.h"
#include "support/test_machine.h"

namespace {

PcxPicture Drawing() {
  return MakePicture(60, 40, [](uint32_t x, uint32_t y) { return static_cast<uint8_t>(x + y); });
}

PcxPicture Texture() {
  return MakePicture(16, 8, [](uint32_t x, uint32_t y) { return static_cast<uint8_t>(1 + x * y); });
}

std::string ErrorLine(const std::string& file, int error) {
  return "Error with file '" + file + "': " + std::strerror(error) + " (error " +
         std::to_string(error) + ").";
}

// A run ended by a file error: the error header and the line that names the file and the error
// on the text screen, the frontend told of every switch, text mode 03h last.
void ExpectEndedWithFileError(const TestMachine& m, const std::string& file, int error,
                              bool graphicsWasOn) {
  EXPECT_NE(m.Row(3).find("Error occured!"), std::string::npos);
  EXPECT_EQ(m.Row(6), ErrorLine(file, error));
  EXPECT_EQ(m.pc.video.mode(), Video::textMode);
  if (graphicsWasOn) {
    EXPECT_EQ(m.frontend.modes, (std::vector<uint16_t>{0x101, Video::textMode}));
  } else {
    EXPECT_TRUE(m.frontend.modes.empty());
  }
}

// Arms a fault when a file is opened for the n-th time (from 1): n = 1 is the probe, n = 2 the
// first reader that draws it.
struct ArmedFault {
  std::string file;
  int open;
  std::function<void(FaultyFiles&)> arm;
};

void ArmAt(FaultyFiles& files, const ArmedFault& fault) {
  auto opened = std::make_shared<int>(0);
  files.beforeOpen = [&files, fault, opened](const std::string& name) {
    if (name == fault.file && ++*opened == fault.open) fault.arm(files);
  };
}

std::function<void(FaultyFiles&)> FailRead(int fromNow, int error) {
  return [fromNow, error](FaultyFiles& files) {
    files.faults.failReadNumber = files.reads + fromNow;
    files.faults.readError = error;
  };
}

std::function<void(FaultyFiles&)> FailClose(int error) {
  return [error](FaultyFiles& files) {
    files.faults.failCloseNumber = files.closes + 1;
    files.faults.closeError = error;
  };
}

struct FaultCase {
  std::string name;
  ArmedFault fault;
  int exitCode;
  bool graphicsWasOn;
};

TEST(FileFaultsTest, ReadOrCloseThatFailsAfterTheOpenEndsTheRunWithTheError) {
  // The readers read the header in one read; the texture's first read is its palette trailer.
  const std::vector<FaultCase> cases = {
      {"drawing: the probe's read", {"DRAW.PCX", 1, FailRead(1, EIO)}, EIO, false},
      {"drawing: the probe's close", {"DRAW.PCX", 1, FailClose(EIO)}, EIO, false},
      {"texture: the probe's read", {"TEX.PCX", 1, FailRead(1, EACCES)}, EACCES, false},
      {"drawing: the renderer's header", {"DRAW.PCX", 2, FailRead(1, EIO)}, EIO, true},
      {"drawing: the renderer's first block", {"DRAW.PCX", 2, FailRead(2, EIO)}, EIO, true},
      {"drawing: the renderer's close", {"DRAW.PCX", 2, FailClose(ENOSPC)}, ENOSPC, true},
      {"texture: the first tile's trailer", {"TEX.PCX", 2, FailRead(1, EIO)}, EIO, true},
      {"texture: the first tile's pixels", {"TEX.PCX", 2, FailRead(3, EIO)}, EIO, true},
      {"texture: a later tile's close", {"TEX.PCX", 9, FailClose(EIO)}, EIO, true},
  };
  const std::vector<uint8_t> oldCapture = {'o', 'l', 'd', 0, 1};
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    dir.Write("DRAW.PCX", EncodePcx(Drawing()));
    dir.Write("TEX.PCX", EncodePcx(Texture()));
    dir.Write("OUT.PCX", oldCapture);
    FaultyFiles files;
    ArmAt(files, c.fault);
    TestMachine m({"DRAW.PCX", "T:TEX.PCX", "P:OUT.PCX"}, true, &files);

    EXPECT_EQ(m.RunToEnd(), c.exitCode);

    ExpectEndedWithFileError(m, c.fault.file, c.exitCode, c.graphicsWasOn);
    EXPECT_EQ(dir.Read("OUT.PCX"), oldCapture) << "the capture is never begun";
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"DRAW.PCX", "TEX.PCX", "OUT.PCX"}));
  }
}

TEST(FileFaultsTest, FailedCaptureKeepsTheOldFileAndLeavesNoTemporaryFile) {
  struct CaptureCase {
    std::string name;
    std::function<void(FaultyFiles&)> arm;
    int exitCode;
  };
  const std::vector<CaptureCase> cases = {
      {"a write that stops short (a full disk)",
       [](FaultyFiles& files) { files.faults.failWriteNumber = 3; }, ENOSPC},
      {"a write that fails",
       [](FaultyFiles& files) {
         files.faults.failWriteNumber = 1;
         files.faults.writeError = EIO;
       },
       EIO},
      {"the close", [](FaultyFiles& files) { files.faults.failClose = true; }, EIO},
      {"the create", [](FaultyFiles& files) { files.faults.failCreate = EROFS; }, EROFS},
  };
  const std::vector<uint8_t> oldCapture = {'o', 'l', 'd', 0, 1};
  for (const CaptureCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    dir.Write("DRAW.PCX", EncodePcx(Drawing()));
    dir.Write("OUT.PCX", oldCapture);
    FaultyFiles files;
    files.beforeCreate = [&files, &c](const std::string&) { c.arm(files); };
    TestMachine m({"DRAW.PCX", "P:OUT.PCX"}, true, &files);

    EXPECT_EQ(m.RunToEnd(), c.exitCode);

    ExpectEndedWithFileError(m, "OUT.PCX", c.exitCode, true);
    EXPECT_EQ(dir.Read("OUT.PCX"), oldCapture);
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"DRAW.PCX", "OUT.PCX"}));
  }
}

// Memory that runs out while the picture is on the screen (here as the capture is created) ends
// the run on the text screen with its own message and status, and the old file stays.
TEST(FileFaultsTest, MemoryThatRunsOutInGraphicsEndsOnTheTextScreen) {
  ScopedTempDir dir;
  dir.Write("DRAW.PCX", EncodePcx(Drawing()));
  const std::vector<uint8_t> oldCapture = {'o', 'l', 'd'};
  dir.Write("OUT.PCX", oldCapture);
  FaultyFiles files;
  files.beforeCreate = [](const std::string&) { throw std::bad_alloc(); };
  TestMachine m({"DRAW.PCX", "P:OUT.PCX"}, true, &files);

  EXPECT_EQ(m.RunToEnd(), ENOMEM);

  EXPECT_NE(m.Row(3).find("Error occured!"), std::string::npos);
  EXPECT_EQ(m.Row(6), "Out of memory (error 12).");
  EXPECT_EQ(m.frontend.modes, (std::vector<uint16_t>{0x101, Video::textMode}));
  EXPECT_EQ(dir.Read("OUT.PCX"), oldCapture);
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"DRAW.PCX", "OUT.PCX"}));
}

// A real short write: the file size limit lets the capture's first writes through, cuts one
// short and refuses the next, as a full disk would. The limit and the signal it raises are
// restored afterwards.
TEST(FileFaultsTest, CaptureCutShortByTheFileSystemKeepsTheOldFile) {
  ScopedTempDir dir;
  dir.Write("DRAW.PCX", EncodePcx(Drawing()));
  const std::vector<uint8_t> oldCapture(100, 'o');
  dir.Write("OUT.PCX", oldCapture);
  TestMachine m({"DRAW.PCX", "P:OUT.PCX"});

  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit limited = previous;
  limited.rlim_cur = 5000;  // the noise strip alone codes to far more
  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  int exitCode = m.RunToEnd();
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_EQ(exitCode, EFBIG);
  ExpectEndedWithFileError(m, "OUT.PCX", EFBIG, true);
  EXPECT_EQ(dir.Read("OUT.PCX"), oldCapture);
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"DRAW.PCX", "OUT.PCX"}));
}

// The files are probed, then removed before the reader that draws them opens them: that reader
// draws nothing and says nothing, and the run goes on to its capture.
TEST(VanishedFilesTest, FileGoneAfterTheProbeIsNotDrawnAndNotReported) {
  struct VanishCase {
    std::string name;
    std::string file;
    bool pictureDrawn;  // false: the picture area stays colour 0
    bool stripDrawn;
  };
  // Everything right of the strip is copied from it: without the texture all stays colour 0.
  const std::vector<VanishCase> cases = {
      {"the drawing", "DRAW.PCX", false, true},
      {"the texture", "TEX.PCX", false, false},
  };
  for (const VanishCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    dir.Write("DRAW.PCX", EncodePcx(Drawing()));
    dir.Write("TEX.PCX", EncodePcx(Texture()));
    FaultyFiles files;
    int opens = 0;
    files.beforeOpen = [&](const std::string& name) {
      if (name == c.file && ++opens == 2) std::filesystem::remove(dir.path() / c.file);
    };
    TestMachine m({"DRAW.PCX", "T:TEX.PCX", "P:OUT.PCX", "W:16"}, true, &files);

    EXPECT_EQ(m.RunToEnd(), 0);

    EXPECT_EQ(m.frontend.modes, (std::vector<uint16_t>{0x101, Video::textMode}));
    EXPECT_EQ(m.Row(5), "Saved 'OUT.PCX'.");
    for (int row = 6; row <= 25; ++row) EXPECT_EQ(m.Row(row), "") << "row " << row;
    PcxReadBack capture = ReadPcxFile(dir.Read("OUT.PCX"));
    ASSERT_EQ(capture.width, 3u * 16 + 60);
    ASSERT_EQ(capture.height, 2u * 16 + 40);
    bool pictureZero = true, stripZero = true;
    for (uint32_t y = 16; y < 16 + 40; ++y) {
      for (uint32_t x = 32; x < 32 + 60; ++x) pictureZero &= capture.At(x, y) == 0;
    }
    for (uint32_t y = 0; y < capture.height; ++y) {
      for (uint32_t x = 0; x < 16; ++x) stripZero &= capture.At(x, y) == 0;
    }
    EXPECT_EQ(pictureZero, !c.pictureDrawn);
    EXPECT_EQ(stripZero, !c.stripDrawn);
  }
}

// A file the probe accepts whose header says 0, or 65535, or whose data is shorter than the
// header says.
std::vector<uint8_t> HeaderOnly(uint16_t width, uint16_t height, std::vector<uint8_t> data = {}) {
  PcxHeader header;
  header.manufacturer = pcxManufacturer;
  header.version = 5;
  header.encoding = 1;
  header.bitsPerPixel = 8;
  header.nPlanes = 1;
  header.xmax = static_cast<uint16_t>(width - 1);
  header.ymax = static_cast<uint16_t>(height - 1);
  header.bytesPerLine = static_cast<uint16_t>(evenWidth(width));
  std::array<uint8_t, pcxHeaderSize> bytes = header.ToBytes();
  std::vector<uint8_t> file(pcxHeaderSize + data.size());
  std::copy(bytes.begin(), bytes.end(), file.begin());
  std::copy(data.begin(), data.end(), file.begin() + pcxHeaderSize);
  return file;
}

const std::vector<uint8_t> someRuns = {0xFF, 9, 0xFF, 200, 3, 4, 0xC5, 0xC7};

struct HostileCase {
  std::string name;
  bool directory;  // a directory of the drawing's name instead of the file
  std::vector<uint8_t> drawing;
  std::vector<std::string> options;
  std::string keys;
  int exitCode;
  std::vector<std::string> rows;  // rows 6 onwards; empty: no message at all
  bool graphics;
};

std::vector<HostileCase> HostileCases() {
  const std::string unreadable = "Unable to open drawing 'PIC.PCX'...";
  const std::vector<std::string> tooBig = {
      "The picture is too big for this resolution: use a smaller picture,",
      "a higher resolution, a smaller border, or no border at all."};
  PcxFileOptions notPcx;
  notPcx.manufacturer = 0;
  std::vector<uint8_t> truncatedHeader = EncodePcx(Drawing());
  truncatedHeader.resize(40);
  const std::vector<std::string> promptAfter = {"", "Press enter to continue or escape to quit..."};
  auto textureMessage = [&](const std::string& name, const std::string& reason) {
    std::vector<std::string> rows = {"Error opening texture '" + name + "', using noise...",
                                     reason};
    rows.insert(rows.end(), promptAfter.begin(), promptAfter.end());
    return rows;
  };
  const std::vector<uint8_t> drawing = EncodePcx(Drawing());
  return {
      {"a directory", true, {}, {}, "", 1, {unreadable}, false},
      {"an empty file", false, {}, {}, "", 1, {unreadable}, false},
      {"not a PCX file", false, EncodePcx(Drawing(), notPcx), {}, "", 1, {unreadable}, false},
      {"a header cut at 40 bytes", false, truncatedHeader, {}, "", 1, {unreadable}, false},
      {"65535 x 65535", false, HeaderOnly(65535, 65535, someRuns), {}, "", 1, tooBig, false},
      {"65535 x 65535 without border",
       false,
       HeaderOnly(65535, 65535, someRuns),
       {"N"},
       "",
       1,
       tooBig,
       false},
      {"width 0", false, HeaderOnly(0, 40, someRuns), {}, "", 0, {}, true},
      {"height 0", false, HeaderOnly(60, 0, someRuns), {}, "", 0, {}, true},
      {"height 0 without border", false, HeaderOnly(60, 0, someRuns), {"N"}, "", 0, {}, true},
      {"fewer rows than the header says", false, HeaderOnly(60, 40, someRuns), {}, "", 0, {}, true},
      {"a texture of 65535 x 65535", false, drawing, {"T:HUGE", "W:20"}, "", 0, {}, true},
      {"a texture of width 0 and no W", false, drawing, {"T:WIDE0"}, "", 1, tooBig, false},
      {"a texture of width 0 and a W",
       false,
       drawing,
       {"T:WIDE0", "W:20"},
       "\x1b",
       0,
       textureMessage("WIDE0.PCX", "It has no pixels."),
       false},
      {"a texture of height 0",
       false,
       drawing,
       {"T:HIGH0"},
       "\x1b",
       0,
       textureMessage("HIGH0.PCX", "It has no pixels."),
       false},
      {"a directory as texture",
       false,
       drawing,
       {"T:TEXDIR"},
       "\x1b",
       0,
       textureMessage("TEXDIR.PCX", "Is a directory."),
       false},
      {"a texture that is no PCX file",
       false,
       drawing,
       {"T:NOTPCX"},
       "\x1b",
       0,
       textureMessage("NOTPCX.PCX", "It is not a PCX file."),
       false},
  };
}

// Rows 6 to 25 as the user sees them before the run ends; the closing banner replaces them after
// a normal end, so a message is looked for where the run stopped with it.
std::vector<std::string> MessageRows(const TestMachine& m, size_t count) {
  std::vector<std::string> rows;
  for (size_t i = 0; i < count; ++i) rows.push_back(m.Row(static_cast<int>(6 + i)));
  return rows;
}

TEST(HostileFilesTest, EachEndsAsTheRulesSayWithTheTextScreenBack) {
  for (const HostileCase& c : HostileCases()) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    if (c.directory) {
      std::filesystem::create_directory(dir.path() / "PIC.PCX");
    } else {
      dir.Write("PIC.PCX", c.drawing);
    }
    dir.Write("HUGE.PCX", HeaderOnly(65535, 65535, someRuns));
    dir.Write("WIDE0.PCX", HeaderOnly(0, 8, someRuns));
    dir.Write("HIGH0.PCX", HeaderOnly(8, 0, someRuns));
    std::filesystem::create_directory(dir.path() / "TEXDIR.PCX");
    dir.Write("NOTPCX.PCX", {'B', 'M', 0, 0});
    std::vector<std::string> arguments = {"pic"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back("P:OUT");
    TestMachine m(arguments);
    m.frontend.keys.assign(c.keys.begin(), c.keys.end());

    EXPECT_EQ(m.RunToEnd(), c.exitCode);

    EXPECT_FALSE(m.frontend.ranDry) << "no key wait beyond the prompts expected";
    EXPECT_EQ(m.pc.video.mode(), Video::textMode);
    if (c.graphics) {
      EXPECT_EQ(m.frontend.modes, (std::vector<uint16_t>{0x101, Video::textMode}));
      EXPECT_TRUE(std::filesystem::exists(dir.path() / "OUT.PCX"));
    } else {
      EXPECT_TRUE(m.frontend.modes.empty());
      EXPECT_FALSE(std::filesystem::exists(dir.path() / "OUT.PCX"));
      EXPECT_EQ(MessageRows(m, c.rows.size()), c.rows);
    }
  }
}

// The same picture as the cut case, coded without runs across row ends, gives the same capture:
// a run that would cross the end of a row is cut there and the next code starts the next row.
TEST(HostileFilesTest, RunAcrossARowEndDrawsAsTheRunCutAtTheRowEnd) {
  PcxPicture cut = MakePicture(4, 3, [](uint32_t x, uint32_t y) {
    const uint8_t rows[3][4] = {{200, 200, 200, 200}, {7, 7, 7, 7}, {7, 9, 9, 9}};
    return rows[y][x];
  });
  // Row 0: a run of 6 (two past the end); row 1: a run of 63; row 2: one pixel, a run of 5.
  std::vector<uint8_t> crossing = HeaderOnly(4, 3, {0xC6, 200, 0xFF, 7, 7, 0xC5, 9});
  std::vector<std::vector<uint8_t>> captures;
  for (const std::vector<uint8_t>& drawing : {crossing, EncodePcx(cut)}) {
    ScopedTempDir dir;
    dir.Write("PIC.PCX", drawing);
    dir.Write("TEX.PCX", EncodePcx(Texture()));
    TestMachine m({"PIC", "T:TEX", "P:OUT", "F:8"});
    ASSERT_EQ(m.RunToEnd(), 0);
    captures.push_back(dir.Read("OUT.PCX"));
  }
  ASSERT_FALSE(captures[0].empty());
  EXPECT_EQ(captures[0], captures[1]);
}

// The rows the file does not hold are never drawn: they keep the colour 0 of the mode switch.
TEST(HostileFilesTest, MissingRowsStayColourZero) {
  ScopedTempDir dir;
  PcxPicture full = MakePicture(20, 10, [](uint32_t, uint32_t) { return uint8_t{128}; });
  std::vector<uint8_t> drawing = EncodePcx(full);
  drawing.resize(128 + 3 * 2);  // three rows of one 20-pixel run each
  dir.Write("PIC.PCX", drawing);
  dir.Write("TEX.PCX", EncodePcx(Texture()));
  TestMachine m({"PIC", "T:TEX", "P:OUT", "W:16"});
  ASSERT_EQ(m.RunToEnd(), 0);

  PcxReadBack capture = ReadPcxFile(dir.Read("OUT.PCX"));
  ASSERT_EQ(capture.width, 3u * 16 + 20);
  for (uint32_t row = 0; row < 10; ++row) {
    bool zero = true;
    for (uint32_t x = 32; x < 32 + 20; ++x) zero &= capture.At(x, 16 + row) == 0;
    EXPECT_EQ(zero, row >= 3) << "picture row " << row;
  }
}

// The drawing stays as the file allows, with the exit status of a normal run; the last screen
// names each file that ended early, once, whichever of its tiles met the end.
TEST(HostileFilesTest, AFileThatEndsEarlyIsNamedOnTheLastScreen) {
  ScopedTempDir dir;
  std::vector<uint8_t> drawing =
      EncodePcx(MakePicture(20, 10, [](uint32_t, uint32_t) { return uint8_t{128}; }));
  drawing.resize(128 + 3 * 2);  // three rows of one 20-pixel run each
  dir.Write("SHORT.PCX", drawing);
  dir.Write("WHOLE.PCX", EncodePcx(Drawing()));
  dir.Write("TEX.PCX", EncodePcx(Texture()));
  std::vector<uint8_t> cut =
      EncodePcx(MakePicture(16, 8, [](uint32_t, uint32_t y) { return static_cast<uint8_t>(y); }));
  cut.resize(128 + 5 * 2);  // five rows of one 16-pixel run each
  dir.Write("CUT.PCX", cut);
  auto lastScreen = [](const TestMachine& m) {
    std::vector<std::string> rows;
    for (int row = 5; row <= 25; ++row) {
      if (!m.Row(row).empty()) rows.push_back(m.Row(row));
    }
    return rows;
  };
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {{"whole", "T:tex", "P:out"}, {"Saved 'OUT.PCX'."}},
      {{"short", "T:tex", "P:out", "W:16"},
       {"Warning: 'SHORT.PCX' holds only 3 of its 10 rows.", "Saved 'OUT.PCX'."}},
      {{"short", "T:cut", "P:out", "W:16"},
       {"Warning: 'CUT.PCX' holds only 5 of its 8 rows.",
        "Warning: 'SHORT.PCX' holds only 3 of its 10 rows.", "Saved 'OUT.PCX'."}},
  };
  for (const Case& c : cases) {
    TestMachine m(c.arguments);
    EXPECT_EQ(m.RunToEnd(), 0) << c.arguments[0];
    EXPECT_EQ(lastScreen(m), c.warnings) << c.arguments[0] << " " << c.arguments[1];
  }
}

// A texture too short for a palette trailer: the palette the mode started with stays, and the
// tile is still drawn from its pixel data.
TEST(HostileFilesTest, TextureShorterThanATrailerIsDrawnInTheModesPalette) {
  ScopedTempDir dir;
  PcxFileOptions noTrailer;
  noTrailer.withPalette = false;
  PcxPicture texture = Texture();
  std::vector<uint8_t> file = EncodePcx(texture, noTrailer);
  ASSERT_LT(file.size(), pcxPaletteSize);
  dir.Write("TEX.PCX", file);
  dir.Write("PIC.PCX", EncodePcx(Drawing()));
  TestMachine m({"PIC", "T:TEX", "P:OUT"});
  ASSERT_EQ(m.RunToEnd(), 0);

  PcxReadBack capture = ReadPcxFile(dir.Read("OUT.PCX"));
  for (uint32_t y = 0; y < texture.height; ++y) {
    for (uint32_t x = 0; x < texture.width; ++x) {
      ASSERT_EQ(capture.At(x, y), texture.At(x, y)) << x << "," << y;
    }
  }
  Video fresh;
  Registers registers;
  registers.ax = 0x4F02;
  registers.bx = 0x101;
  fresh.Int10(registers);
  for (size_t i = 0; i < 768; ++i) {
    ASSERT_EQ(capture.palette[i], fresh.dac()[i] * 4) << "component " << i;
  }
}

// A FIFO named as the drawing is no picture: the run does not wait for a writer.
TEST(HostileFilesTest, FifoAsDrawingIsRefusedWithoutWaiting) {
  ScopedTempDir dir;
  ASSERT_EQ(mkfifo((dir.path() / "PIC.PCX").c_str(), 0600), 0);
  TestMachine m({"pic"});
  EXPECT_EQ(m.RunToEnd(), 1);
  EXPECT_EQ(m.Row(6), "Unable to open drawing 'PIC.PCX'...");
}

}  // namespace
