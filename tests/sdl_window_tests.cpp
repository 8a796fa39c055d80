#ifdef KALDRIX_HAVE_SDL2

#include "host/sdl_window.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"
#include "host/plain.h"
#include "pc/keyboard.h"
#include "pc/video.h"
#include "support/test_machine.h"

namespace {

using namespace std::chrono_literals;

bool OnPath(const std::string& program) {
  std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
  for (std::string folder; std::getline(path, folder, ':');) {
    if (access((std::filesystem::path(folder) / program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Sets or removes environment variables for the life of the object.
class ScopedEnvironment {
 public:
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }
  void Set(const std::string& name, const std::string& value) {
    Save(name);
    setenv(name.c_str(), value.c_str(), 1);
  }
  void Unset(const std::string& name) {
    Save(name);
    unsetenv(name.c_str());
  }

 private:
  void Save(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// An X server of the test's own; the server picks a free display number and tells it once it
// accepts connections.
class XvfbServer {
 public:
  XvfbServer(int width, int height) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      int null = open("/dev/null", O_RDWR);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      std::string fd = std::to_string(ready[1]);
      std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
             "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    std::string number;
    pollfd wait{ready[0], POLLIN, 0};
    char c;
    while (pid_ > 0 && poll(&wait, 1, 10000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n') {
      number += c;
    }
    close(ready[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XvfbServer() { Stop(); }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Empty when the server did not start.
  const std::string& display() const { return display_; }
  // Ends the server, as when the user's session ends.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Runs a shell command and gives what it wrote to standard output.
std::string Output(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return text;
  char buffer[65536];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  pclose(pipe);
  return text;
}

struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// The root window as ImageMagick's import sees it, from a binary PPM.
Screenshot TakeScreenshot() {
  std::string ppm = Output("import -window root -depth 8 ppm:- 2>/dev/null");
  Screenshot shot;
  std::istringstream in(ppm);
  std::string magic;
  int maxValue = 0;
  in >> magic >> shot.width >> shot.height >> maxValue;
  if (magic != "P6" || maxValue != 255) return {};
  in.get();
  shot.rgb.resize(size_t(shot.width) * shot.height * 3);
  in.read(reinterpret_cast<char*>(shot.rgb.data()), std::streamsize(shot.rgb.size()));
  if (in.gcount() != std::streamsize(shot.rgb.size())) return {};
  return shot;
}

void SetMode(Video& video, uint16_t mode) {
  Registers registers;
  if (mode < 0x100) {
    registers.ax = mode;
  } else {
    registers.ax = 0x4F02;
    registers.bx = mode;
  }
  video.Int10(registers);
}

// Writes every pixel through the CPU's window, moving it bank by bank as a program must.
void FillDisplay(Video& video, const std::function<uint8_t(int, int)>& colourAt) {
  int bank = -1;
  for (int y = 0; y < video.modeHeight(); ++y) {
    for (int x = 0; x < video.modeWidth(); ++x) {
      uint32_t offset = uint32_t(y) * video.modeWidth() + x;
      if (int(offset >> 16) != bank) {
        bank = int(offset >> 16);
        Registers registers;
        registers.ax = 0x4F05;
        registers.dx = uint16_t(bank);
        video.Int10(registers);
      }
      video.WriteWindow(uint16_t(offset), colourAt(x, y));
    }
  }
}

struct Rgb6 {
  uint8_t red, green, blue;
};

// Loads all 256 DAC entries through the ports, as the program's palette code does.
void LoadDac(Video& video, const std::function<Rgb6(int)>& entry) {
  video.Out8(0x3C8, 0);
  for (int i = 0; i < 256; ++i) {
    Rgb6 colour = entry(i);
    video.Out8(0x3C9, colour.red);
    video.Out8(0x3C9, colour.green);
    video.Out8(0x3C9, colour.blue);
  }
}

// Two palettes with 256 different colours, so that a wrong index or a swapped channel shows;
// entry 0 is not black, so the black around the picture cannot pass for it.
Rgb6 FirstPalette(int i) {
  return {uint8_t(i & 63), uint8_t(i >> 2), uint8_t(63 - (i & 63))};
}
Rgb6 SecondPalette(int i) {
  return {uint8_t(63 - (i & 63)), uint8_t((i * 5) & 63), uint8_t(i >> 2)};
}

// Neighbours differ across and down, so a pixel shown one place off shows.
uint8_t Pattern(int x, int y) {
  return uint8_t(x * 5 + y * 67);
}

uint8_t Expand(uint8_t component) {
  return uint8_t((component << 2) | (component >> 4));
}

// Where the picture should lie on the screen.
struct Placement {
  int scale, left, top;
};

// The first screen pixel that differs from display memory shown through `palette` at
// `placement`, black around it; empty when all agree.
std::string FirstDifference(const Screenshot& shot, const Video& video, const Placement& placement,
                            const std::function<Rgb6(int)>& palette) {
  if (shot.rgb.empty()) return "no screenshot";
  for (int sy = 0; sy < shot.height; ++sy) {
    for (int sx = 0; sx < shot.width; ++sx) {
      int dx = sx - placement.left;
      int dy = sy - placement.top;
      bool inside = dx >= 0 && dy >= 0 && dx / placement.scale < video.modeWidth() &&
                    dy / placement.scale < video.modeHeight();
      uint8_t expected[3] = {0, 0, 0};
      if (inside) {
        int x = dx / placement.scale;
        int y = dy / placement.scale;
        Rgb6 colour = palette(video.displayMemory()[y * video.modeWidth() + x]);
        expected[0] = Expand(colour.red);
        expected[1] = Expand(colour.green);
        expected[2] = Expand(colour.blue);
      }
      const uint8_t* seen = &shot.rgb[(size_t(sy) * shot.width + sx) * 3];
      if (std::equal(expected, expected + 3, seen)) continue;
      std::ostringstream message;
      message << "screen (" << sx << ", " << sy << ") is " << int(seen[0]) << "," << int(seen[1])
              << "," << int(seen[2]) << ", expected " << int(expected[0]) << "," << int(expected[1])
              << "," << int(expected[2]) << (inside ? " (picture)" : " (black around)");
      return message.str();
    }
  }
  return "";
}

// The X server draws what the window sent when it gets to it; look again until it agrees, or
// give the last difference.
std::string ScreenDifference(SdlWindow& window, const Video& video, const Placement& placement,
                             const std::function<Rgb6(int)>& palette) {
  Keyboard keyboard;
  std::string difference;
  for (int attempt = 0; attempt < 40; ++attempt) {
    window.PollKeys(keyboard);
    window.Present(video, true);
    difference = FirstDifference(TakeScreenshot(), video, placement, palette);
    if (difference.empty()) break;
    std::this_thread::sleep_for(50ms);
  }
  return difference;
}

// What the window has put into the keyboard buffer.
std::vector<uint8_t> Drain(Keyboard& keyboard) {
  std::vector<uint8_t> codes;
  while (!keyboard.Empty()) codes.push_back(keyboard.Pop());
  return codes;
}

// Polls until `count` bytes have arrived or the time is up, then a little longer, so that a key
// delivered twice shows.
std::vector<uint8_t> ReadKeys(SdlWindow& window, size_t count) {
  Keyboard keyboard;
  std::vector<uint8_t> codes;
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (codes.size() < count && std::chrono::steady_clock::now() < deadline) {
    window.WaitEvent(50);
    window.PollKeys(keyboard);
    for (uint8_t code : Drain(keyboard)) codes.push_back(code);
  }
  for (int settle = 0; settle < 4; ++settle) {
    window.WaitEvent(50);
    window.PollKeys(keyboard);
  }
  for (uint8_t code : Drain(keyboard)) codes.push_back(code);
  return codes;
}

// A test against a real X server; skipped only where Xvfb is not installed.
class XvfbTest : public ::testing::Test {
 protected:
  // Starts a server of the given size and points SDL at it.
  void StartServer(int width, int height) {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    server_.emplace(width, height);
    ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
    environment_.Set("DISPLAY", server_->display());
    environment_.Unset("WAYLAND_DISPLAY");
    environment_.Unset("SDL_VIDEODRIVER");
  }

  // The window's X id, found by its title as a user's tools would.
  std::string WindowId() {
    std::string id = Output("timeout 10 xdotool search --sync --name '^KALDRIX$' 2>/dev/null");
    return id.substr(0, id.find('\n'));
  }

  ScopedEnvironment environment_;
  std::optional<XvfbServer> server_;
};

struct ShowCase {
  const char* name;
  int screenWidth, screenHeight;
  uint16_t mode;
  Placement placement;
  // Under a limit the window is drawn by SDL itself instead of a GL driver.
  bool addressSpaceLimited = false;
};

// AddressSanitizer reserves terabytes of shadow memory, which no address-space limit leaves room
// for once SDL and its drivers map more.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool addressSanitizer = true;
#else
constexpr bool addressSanitizer = false;
#endif

// An address-space limit far above what the process uses, for the life of the object.
class ScopedAddressSpaceLimit {
 public:
  explicit ScopedAddressSpaceLimit(bool on) {
    getrlimit(RLIMIT_AS, &saved_);
    rlimit limited = saved_;
    limited.rlim_cur = rlim_t{1} << 40;
    if (on) setrlimit(RLIMIT_AS, &limited);
  }
  ~ScopedAddressSpaceLimit() { setrlimit(RLIMIT_AS, &saved_); }

 private:
  rlimit saved_{};
};

void PrintTo(const ShowCase& c, std::ostream* out) {
  *out << c.name;
}

class SdlWindowShows : public XvfbTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(SdlWindowShows, DisplayMemoryThroughTheDacAtAWholeScaleCentred) {
  const ShowCase& c = GetParam();
  if (c.addressSpaceLimited && addressSanitizer) {
    GTEST_SKIP() << "built with AddressSanitizer: no address-space limit can apply";
  }
  StartServer(c.screenWidth, c.screenHeight);
  if (IsSkipped() || HasFatalFailure()) return;
  Video video;
  SetMode(video, c.mode);
  FillDisplay(video, Pattern);
  LoadDac(video, FirstPalette);

  ScopedAddressSpaceLimit limit(c.addressSpaceLimited);
  SdlWindow window;
  ASSERT_TRUE(window.Open(video));
  EXPECT_EQ(ScreenDifference(window, video, c.placement, FirstPalette), "");

  // The colours come from the DAC of the moment: a new palette shows at the next frame.
  LoadDac(video, SecondPalette);
  EXPECT_EQ(ScreenDifference(window, video, c.placement, SecondPalette), "");
  window.Close();
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SdlWindowShows,
    ::testing::Values(
        // The height limits the scale; black bands above and below.
        ShowCase{"Mode13hTimesFour", 1280, 1024, 0x13, {4, 0, 112}},
        ShowCase{"Mode101hTimesTwo", 1280, 1024, 0x101, {2, 0, 32}},
        ShowCase{"Mode107hFillsTheScreen", 1280, 1024, 0x107, {1, 0, 0}},
        // The width allows 2, the height only 1; an odd margin is split.
        ShowCase{"Mode101hOnAnOddWidth", 1366, 768, 0x101, {1, 363, 144}},
        ShowCase{"Mode103hOnAWideScreen", 1920, 1080, 0x103, {1, 560, 240}},
        // Taller than the screen: the middle rows at scale 1, never shrunk.
        ShowCase{"Mode107hCroppedToTheMiddle", 1366, 768, 0x107, {1, 43, -128}},
        ShowCase{"Mode101hTimesTwoUnderALimit", 1280, 1024, 0x101, {2, 0, 32}, true},
        ShowCase{"Mode107hCroppedUnderALimit", 1366, 768, 0x107, {1, 43, -128}, true}),
    [](const ::testing::TestParamInfo<ShowCase>& info) { return info.param.name; });

class SdlWindowKeys : public XvfbTest {
 protected:
  void SetUp() override {
    StartServer(1280, 1024);
    if (IsSkipped() || HasFatalFailure()) return;
    SetMode(video_, 0x101);
    ASSERT_TRUE(window_.Open(video_));
    Keyboard keyboard;
    window_.PollKeys(keyboard);  // the events of the window's own appearance
    ASSERT_TRUE(keyboard.Empty());
  }

  Video video_;
  SdlWindow window_;
};

SDL_Event Text(const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
  return event;
}

SDL_Event KeyDown(SDL_Keycode key, Uint16 modifiers = KMOD_NONE) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  event.key.keysym.mod = modifiers;
  return event;
}

SDL_Event WindowEvent(Uint8 what) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = what;
  return event;
}

SDL_Event Quit() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  return event;
}

struct KeyCase {
  const char* what;
  std::vector<SDL_Event> events;
  std::vector<uint8_t> codes;
};

TEST_F(SdlWindowKeys, EventsBecomeDosKeyCodes) {
  const KeyCase cases[] = {
      {"letters as typed", {Text("p"), Text("P"), Text("Q")}, {'p', 'P', 'Q'}},
      {"a typed key gives its text, not its key too", {KeyDown(SDLK_p), Text("p")}, {'p'}},
      {"shifted digit", {KeyDown(SDLK_1, KMOD_LSHIFT), Text("!")}, {'!'}},
      {"characters outside ASCII are dropped",
       {Text("a\xC3\xA9"), Text("\xE2\x82\xAC"), Text("b")},
       {'a', 'b'}},
      {"Esc", {KeyDown(SDLK_ESCAPE)}, {27}},
      {"Enter and keypad Enter", {KeyDown(SDLK_RETURN), KeyDown(SDLK_KP_ENTER)}, {13, 13}},
      {"Backspace and Tab", {KeyDown(SDLK_BACKSPACE), KeyDown(SDLK_TAB)}, {8, 9}},
      {"arrows",
       {KeyDown(SDLK_UP), KeyDown(SDLK_DOWN), KeyDown(SDLK_LEFT), KeyDown(SDLK_RIGHT)},
       {0, 0x48, 0, 0x50, 0, 0x4B, 0, 0x4D}},
      {"Home End PgUp PgDn Ins Del",
       {KeyDown(SDLK_HOME), KeyDown(SDLK_END), KeyDown(SDLK_PAGEUP), KeyDown(SDLK_PAGEDOWN),
        KeyDown(SDLK_INSERT), KeyDown(SDLK_DELETE)},
       {0, 0x47, 0, 0x4F, 0, 0x49, 0, 0x51, 0, 0x52, 0, 0x53}},
      {"function keys",
       {KeyDown(SDLK_F1), KeyDown(SDLK_F10), KeyDown(SDLK_F11), KeyDown(SDLK_F12)},
       {0, 0x3B, 0, 0x44, 0, 0x85, 0, 0x86}},
      {"Ctrl with a letter", {KeyDown(SDLK_c, KMOD_LCTRL), KeyDown(SDLK_z, KMOD_RCTRL)}, {3, 26}},
      {"keys with no DOS code", {KeyDown(SDLK_LSHIFT), KeyDown(SDLK_CAPSLOCK)}, {}},
      {"window close", {WindowEvent(SDL_WINDOWEVENT_CLOSE)}, {27}},
      {"quit", {Quit()}, {27}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (SDL_Event event : c.events) ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    Keyboard keyboard;
    window_.PollKeys(keyboard);
    EXPECT_EQ(Drain(keyboard), c.codes);
  }
}

TEST_F(SdlWindowKeys, AnEventThatEndsAWaitIsKeptForPollKeys) {
  SDL_Event event = Text("x");
  ASSERT_EQ(SDL_PushEvent(&event), 1);
  window_.WaitEvent(1000);
  window_.WaitEvent(1000);  // an event is waiting already: returns at once, loses nothing
  Keyboard keyboard;
  window_.PollKeys(keyboard);
  EXPECT_EQ(Drain(keyboard), std::vector<uint8_t>{'x'});
}

TEST_F(SdlWindowKeys, KeysTypedOnTheXServer) {
  std::string id = WindowId();
  ASSERT_FALSE(id.empty()) << "no window titled KALDRIX";
  // eacute has no ASCII code and is dropped; the rest as the terminal would give them.
  ASSERT_EQ(std::system(("xdotool key --window " + id +
                         " p shift+q eacute Escape ctrl+c F1 Up Return KP_Enter Tab BackSpace "
                         "Delete F12")
                            .c_str()),
            0);
  std::vector<uint8_t> expected = {'p', 'Q', 27, 3, 0, 0x3B, 0, 0x48,
                                   13,  13,  9,  8, 0, 0x53, 0, 0x86};
  EXPECT_EQ(ReadKeys(window_, expected.size()), expected);
}

// The window's input method is opened in the C locale for its single keys: in a user's UTF-8
// locale the keys typed are the same, and the environment's locale is the user's again once the
// window is open, whether it named LC_ALL or not.
class SdlWindowInUtf8Locale : public XvfbTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SdlWindowInUtf8Locale, KeysTypedAreTheSameAndTheLocaleIsKept) {
  StartServer(1280, 1024);
  if (IsSkipped() || HasFatalFailure()) return;
  environment_.Set("LANG", "C.UTF-8");
  if (GetParam()) {
    environment_.Set("LC_ALL", GetParam());
  } else {
    environment_.Unset("LC_ALL");
  }
  Video video;
  SetMode(video, 0x101);
  SdlWindow window;
  ASSERT_TRUE(window.Open(video));
  const char* lcAll = std::getenv("LC_ALL");
  if (GetParam()) {
    ASSERT_NE(lcAll, nullptr);
    EXPECT_STREQ(lcAll, GetParam());
  } else {
    EXPECT_EQ(lcAll, nullptr) << lcAll;
  }
  Keyboard keyboard;
  window.PollKeys(keyboard);
  ASSERT_TRUE(keyboard.Empty());
  std::string id = WindowId();
  ASSERT_FALSE(id.empty()) << "no window titled KALDRIX";
  ASSERT_EQ(std::system(("xdotool key --window " + id +
                         " p shift+q asciitilde eacute 7 Escape ctrl+c Up Return")
                            .c_str()),
            0);
  std::vector<uint8_t> expected = {'p', 'Q', '~', '7', 27, 3, 0, 0x48, 13};
  EXPECT_EQ(ReadKeys(window, expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(LcAll, SdlWindowInUtf8Locale,
                         ::testing::Values(static_cast<const char*>(nullptr), "C.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param ? "Named" : "Unset");
                         });

// What a window manager sends when the user closes a window.
constexpr const char* closeWindowScript = R"(
import sys
from Xlib import X, display
from Xlib.protocol import event
d = display.Display()
w = d.create_resource_object('window', int(sys.argv[1]))
protocols = d.intern_atom('WM_PROTOCOLS')
delete = d.intern_atom('WM_DELETE_WINDOW')
w.send_event(event.ClientMessage(window=w, client_type=protocols,
                                 data=(32, [delete, X.CurrentTime, 0, 0, 0])))
d.sync()
)";

TEST_F(SdlWindowKeys, ClosingTheWindowIsOneEsc) {
  std::string id = WindowId();
  ASSERT_FALSE(id.empty()) << "no window titled KALDRIX";
  std::string command =
      std::string("/usr/bin/python3 -c \"$KALDRIX_CLOSE_SCRIPT\" ") + id + " 2>&1";
  environment_.Set("KALDRIX_CLOSE_SCRIPT", closeWindowScript);
  ASSERT_EQ(Output(command), "");
  EXPECT_EQ(ReadKeys(window_, 1), std::vector<uint8_t>{Keyboard::escape});
}

// Xlib ends the process when a request finds the window gone and nobody takes the error.
TEST_F(SdlWindowKeys, AWindowDestroyedByAnotherProgramIsOneEsc) {
  std::string id = WindowId();
  ASSERT_FALSE(id.empty()) << "no window titled KALDRIX";
  ASSERT_EQ(std::system(("xdotool windowclose " + id).c_str()), 0);
  window_.Present(video_, true);
  EXPECT_EQ(ReadKeys(window_, 1), std::vector<uint8_t>{Keyboard::escape});
  window_.Present(video_, true);
  EXPECT_EQ(ReadKeys(window_, 0), std::vector<uint8_t>{});
  EXPECT_FALSE(window_.DisplayLost());
}

// What one process tells another through a pipe, one byte at a time.
class Handshake {
 public:
  Handshake() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    read_ = fds[0];
    write_ = fds[1];
  }
  ~Handshake() {
    close(read_);
    close(write_);
  }
  void Send(char byte) { EXPECT_EQ(write(write_, &byte, 1), 1); }
  // The next byte; 0 when none came within ten seconds.
  char Receive() {
    pollfd wait{read_, POLLIN, 0};
    char byte = 0;
    if (poll(&wait, 1, 10000) != 1 || read(read_, &byte, 1) != 1) return 0;
    return byte;
  }

 private:
  int read_;
  int write_;
};

struct LossCase {
  const char* what;
  bool waiting;  // the window waits for a key, else it is drawn
};

class SdlWindowDisplayLoss : public XvfbTest, public ::testing::WithParamInterface<LossCase> {};

// Until the window notices, at most five seconds of what it does at that time; nothing shows any
// more after, no key comes from it, and it does not open again. The exit code says what failed.
int UseUntilTheDisplayIsLost(SdlWindow& window, const Video& video, bool waiting) {
  Keyboard keyboard;
  for (int round = 0; round < 500 && !window.DisplayLost(); ++round) {
    if (waiting) {
      window.WaitEvent(10);
    } else {
      window.Present(video, true);
    }
    window.PollKeys(keyboard);
  }
  if (!window.DisplayLost()) return 11;
  window.Present(video, true);
  window.WaitEvent(1);
  window.PollKeys(keyboard);
  if (!keyboard.Empty()) return 12;
  window.Close();
  return window.Open(video) ? 13 : 0;
}

// The X server ends under the open window. Xlib would end the process there, so the window is
// used in a child process of its own.
TEST_P(SdlWindowDisplayLoss, TheWindowNoticesAndTheProcessGoesOn) {
  StartServer(1280, 1024);
  if (IsSkipped() || HasFatalFailure()) return;
  Handshake opened;
  Handshake serverGone;
  pid_t child = fork();
  if (child == 0) {
    Video video;
    SetMode(video, 0x101);
    FillDisplay(video, Pattern);
    SdlWindow window;
    bool open = window.Open(video);
    opened.Send(open ? 'o' : '-');
    if (!open || serverGone.Receive() != 'k') _exit(10);
    _exit(UseUntilTheDisplayIsLost(window, video, GetParam().waiting));
  }
  ASSERT_EQ(opened.Receive(), 'o');
  server_->Stop();
  serverGone.Send('k');
  int status = 0;
  for (int i = 0; i < 200 && waitpid(child, &status, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(50ms);
  }
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the window hangs once the display is gone";
  }
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Moments, SdlWindowDisplayLoss,
                         ::testing::Values(LossCase{"WhileDrawn", false},
                                           LossCase{"WhileWaiting", true}),
                         [](const ::testing::TestParamInfo<LossCase>& info) {
                           return info.param.what;
                         });

// The host's titles as the desktop shows them, in the real window: while the program draws (from
// the window's opening) and at its wait for the last key.
class HostWindowTitles : public XvfbTest {};

TEST_F(HostWindowTitles, SayWhichKeysWorkWhileDrawingAndAfterTheBeep) {
  StartServer(1280, 1024);
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string waiting = "KALDRIX - done: P saves the picture, any other key leaves";
  const struct {
    const char* capture;
    std::string drawing;
  } cases[] = {{"", "KALDRIX - drawing: Esc stops"},
               {"OUT.PCX", "KALDRIX - drawing: Esc stops; then it saves OUT.PCX and closes"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capture);
    ScopedTempDir directory;
    ASSERT_EQ(mkfifo("keys", 0600), 0);
    // Read and written here, so that it never ends.
    int keys = open("keys", O_RDWR | O_NONBLOCK);
    int nowhere = open("/dev/null", O_WRONLY);
    std::unique_ptr<Frontend> host =
        MakeFrontend(std::make_unique<PlainText>(keys, nowhere), MakeSdlWindow,
                     [&c] { return std::string(c.capture); });
    Video video;
    SetMode(video, 0x101);
    host->ModeChanged(video);
    EXPECT_EQ(Output("timeout 10 xdotool search --sync --name '^KALDRIX' getwindowname"),
              c.drawing + "\n");
    // Once the title has changed, it is read and a key typed, which ends the wait.
    ASSERT_EQ(std::system("(timeout 10 sh -c 'until w=$(xdotool search --name \"^KALDRIX - done\");"
                          " do sleep 0.1; done; xdotool getwindowname $w > title.txt';"
                          " printf p > keys) &"),
              0);
    Keyboard keyboard;
    host->WaitKeys(keyboard, video);
    EXPECT_EQ(Drain(keyboard), std::vector<uint8_t>{'p'});
    std::vector<uint8_t> title = directory.Read("title.txt");
    EXPECT_EQ(std::string(title.begin(), title.end()), waiting + "\n");
    host->RunEnded(video);
    close(keys);
    close(nowhere);
  }
}

TEST(SdlWindowWithoutDisplay, OpenFailsQuietlyAndTheRestDoesNothing) {
  if (std::filesystem::exists("/dev/dri")) {
    GTEST_SKIP() << "a KMS device is present, so SDL may open the console as a display";
  }
  ScopedEnvironment environment;
  environment.Unset("DISPLAY");
  environment.Unset("WAYLAND_DISPLAY");
  environment.Unset("SDL_VIDEODRIVER");
  ScopedTempDir directory;
  Video video;
  SetMode(video, 0x101);
  SdlWindow window;

  // What SDL's probing libraries print goes to the user's terminal: nothing must.
  int savedError = dup(STDERR_FILENO);
  int log = open((directory.path() / "stderr.txt").c_str(), O_WRONLY | O_CREAT, 0600);
  dup2(log, STDERR_FILENO);
  bool opened = window.Open(video);
  dup2(savedError, STDERR_FILENO);
  close(log);
  close(savedError);

  EXPECT_FALSE(opened);
  std::vector<uint8_t> printed = directory.Read("stderr.txt");
  EXPECT_EQ(std::string(printed.begin(), printed.end()), "");
  Keyboard keyboard;
  window.Present(video, true);
  window.PollKeys(keyboard);
  window.WaitEvent(1);
  EXPECT_TRUE(keyboard.Empty());
  window.Close();
}

// The tone as SDL's disk audio device records it: raw 16-bit samples at the rate the window
// asks for (48 kHz).
std::vector<int16_t> RecordTone(uint16_t hz) {
  ScopedTempDir directory;
  ScopedEnvironment environment;
  environment.Set("SDL_AUDIODRIVER", "disk");
  environment.Set("SDL_DISKAUDIOFILE", (directory.path() / "tone.raw").string());
  SdlWindow window;
  EXPECT_TRUE(window.ToneOn(hz));
  std::this_thread::sleep_for(200ms);
  window.ToneOff();
  window.Close();
  std::vector<uint8_t> bytes = directory.Read("tone.raw");
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

TEST(SdlWindowTone, IsASquareWaveOfTheAskedFrequency) {
  const struct {
    uint16_t hz;
    size_t halfPeriod;  // samples at 48 kHz
  } cases[] = {{500, 48}, {1000, 24}, {3000, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    std::vector<int16_t> samples = RecordTone(c.hz);
    // Silence around the tone: the device runs before ToneOn and after ToneOff.
    auto first = std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; });
    auto last = std::find_if(samples.rbegin(), samples.rend(), [](int16_t s) { return s != 0; });
    ASSERT_NE(first, samples.end()) << "no tone recorded";
    std::vector<int16_t> tone(first, last.base());
    std::vector<size_t> runs{1};
    for (size_t i = 1; i < tone.size(); ++i) {
      ASSERT_EQ(std::abs(tone[i]), std::abs(tone[0])) << "sample " << i;
      if (tone[i] == tone[i - 1]) {
        ++runs.back();
      } else {
        runs.push_back(1);
      }
    }
    ASSERT_GE(runs.size(), 10u) << "too short a tone";
    // The first and last half periods may be cut by the start and the stop.
    EXPECT_EQ(std::vector<size_t>(runs.begin() + 1, runs.end() - 1),
              std::vector<size_t>(runs.size() - 2, c.halfPeriod));
  }
}

TEST(SdlWindowTone, NoAudioDeviceIsFalseAndIsNotAskedForAgain) {
  ScopedTempDir directory;
  ScopedEnvironment environment;
  environment.Set("SDL_AUDIODRIVER", "none-such");
  SdlWindow window;
  EXPECT_FALSE(window.ToneOn(500));
  window.ToneOff();
  // A device that would open now is not tried: each beep must not cost another failed probe.
  environment.Set("SDL_AUDIODRIVER", "disk");
  environment.Set("SDL_DISKAUDIOFILE", (directory.path() / "tone.raw").string());
  EXPECT_FALSE(window.ToneOn(500));
  window.Close();
}

}  // namespace

#endif  // KALDRIX_HAVE_SDL2
