#include "host/sdl_window.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "host/sdl_x11_watch.h"
#include "pc/keyboard.h"
#include "pc/video.h"

namespace {

// Keys that give a character code but no text event (SDL posts no text for control characters).
struct ControlKey {
  SDL_Keycode key;
  uint8_t code;
};
constexpr ControlKey controlKeys[] = {
    {SDLK_ESCAPE, Keyboard::escape},
    {SDLK_RETURN, Keyboard::enter},
    {SDLK_KP_ENTER, Keyboard::enter},
    {SDLK_BACKSPACE, 8},
    {SDLK_TAB, 9},
};

// Keys without a character: the BIOS gives 0 and the PC keyboard's scan code.
struct ExtendedKey {
  SDL_Keycode key;
  uint8_t scanCode;
};
constexpr ExtendedKey extendedKeys[] = {
    {SDLK_UP, 0x48},     {SDLK_DOWN, 0x50},   {SDLK_LEFT, 0x4B},   {SDLK_RIGHT, 0x4D},
    {SDLK_HOME, 0x47},   {SDLK_END, 0x4F},    {SDLK_PAGEUP, 0x49}, {SDLK_PAGEDOWN, 0x51},
    {SDLK_INSERT, 0x52}, {SDLK_DELETE, 0x53}, {SDLK_F1, 0x3B},     {SDLK_F2, 0x3C},
    {SDLK_F3, 0x3D},     {SDLK_F4, 0x3E},     {SDLK_F5, 0x3F},     {SDLK_F6, 0x40},
    {SDLK_F7, 0x41},     {SDLK_F8, 0x42},     {SDLK_F9, 0x43},     {SDLK_F10, 0x44},
    {SDLK_F11, 0x85},    {SDLK_F12, 0x86},
};

constexpr int framesPerSecond = 60;
constexpr int toneSampleRate = 48000;
constexpr Uint16 toneBufferSamples = 512;  // about 11 ms, so a 20 ms beep is not stretched
constexpr int16_t toneAmplitude = 6000;

uint32_t DacColour(const std::array<uint8_t, 768>& dac, int index) {
  return 0xFF000000u | uint32_t{DacComponentTo8Bits(dac[index * 3])} << 16 |
         uint32_t{DacComponentTo8Bits(dac[index * 3 + 1])} << 8 |
         DacComponentTo8Bits(dac[index * 3 + 2]);
}

// One axis of the picture on the output: centred at `scale`; a mode larger than the output (scale
// 1) shows its middle part.
void FitAxis(int size, int output, int scale, int& sourcePos, int& sourceLength, int& targetPos,
             int& targetLength) {
  int scaled = size * scale;
  if (scaled <= output) {
    sourcePos = 0;
    sourceLength = size;
    targetPos = (output - scaled) / 2;
    targetLength = scaled;
  } else {
    sourcePos = (size - output) / 2;
    sourceLength = output;
    targetPos = 0;
    targetLength = output;
  }
}

// Whether a path that `pattern` matches may be used as `accessMode` (of access(2)) asks.
bool AnyPathMatches(const char* pattern, int accessMode) {
  glob_t paths{};
  bool found = false;
  if (glob(pattern, 0, nullptr, &paths) == 0) {
    for (size_t i = 0; i < paths.gl_pathc && !found; ++i) {
      found = access(paths.gl_pathv[i], accessMode) == 0;
    }
  }
  globfree(&paths);
  return found;
}

// A GPU that this process may render with: a render node it can open.
bool GpuAvailable() {
  return AnyPathMatches("/dev/dri/renderD*", R_OK | W_OK);
}

bool AddressSpaceLimited() {
  rlimit limit{};
  return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

// Settings SDL reads when it starts a subsystem.
void SetSdlHints(const SdlLibrary& sdl) {
  // The host decides what SIGINT and SIGTERM do (restore the terminal), not SDL.
  sdl.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A window close is reported once, as a window event, not again as a quit event.
  sdl.SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // The user fuses the picture; it must not vanish when another window takes the focus.
  sdl.SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // Smoothing would blur the pattern and shift the separations the eyes must fuse.
  sdl.SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  // SDL draws the window itself, through the display server's own images, where a GL driver
  // would do worse: under an address-space limit it may not get the room it reserves, and Mesa's
  // then ends the process (llvmpipe does below about 2.5 GB); without a GPU it is Mesa's
  // software rasteriser, whose threads go on drawing through a connection that has broken when
  // the display goes away, and crash.
  if (AddressSpaceLimited() || !GpuAvailable()) {
    sdl.SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    sdl.SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
}

// While SDL probes for a display or a sound device, the libraries it tries (Wayland, ALSA) write
// their failures to standard error, which is the user's terminal; a missing device is expected
// and handled, so those lines are kept off the screen.
class QuietStandardError {
 public:
  QuietStandardError() : saved_(dup(STDERR_FILENO)) {
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, STDERR_FILENO);
      close(null);
    }
  }
  ~QuietStandardError() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_;
};

// Whether SDL could find a display at all: an X server or a Wayland compositor the environment
// names, the Wayland compositor that libwayland falls back on when none is named, a KMS device
// for the Linux console, or a video driver the user chose. Where none is, loading SDL and the
// dozens of libraries it needs would only end in its failed probes.
bool DisplayMayExist() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "SDL_VIDEODRIVER"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  if (!std::getenv("WAYLAND_DISPLAY") && runtimeDir && *runtimeDir &&
      access((std::string(runtimeDir) + "/wayland-0").c_str(), F_OK) == 0) {
    return true;
  }
  return AnyPathMatches("/dev/dri/card*", F_OK);
}

// Whether SDL could find a sound output: a sound server's socket, an ALSA or OSS device, an ALSA
// configuration of the user's own, or an audio driver the user chose. Where none is, SDL's
// probes cost about 100 ms before the beep, and the terminal's bell rings instead.
bool AudioMayExist() {
  for (const char* name : {"SDL_AUDIODRIVER", "PULSE_SERVER", "AUDIODEV"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  if (runtimeDir && *runtimeDir) {
    for (const char* socket : {"/pulse/native", "/pipewire-0"}) {
      if (access((std::string(runtimeDir) + socket).c_str(), F_OK) == 0) return true;
    }
  }
  const char* home = std::getenv("HOME");
  if (home && *home && access((std::string(home) + "/.asoundrc").c_str(), F_OK) == 0) return true;
  return access("/var/run/pulse/native", F_OK) == 0 || AnyPathMatches("/dev/snd/pcmC*", F_OK) ||
         AnyPathMatches("/dev/dsp*", F_OK);
}

// While SDL opens its video, the environment names the C locale for its input method. The window
// reads single keys, never composed text, and the keys the program takes are ASCII in every
// locale; in the user's own (a UTF-8 one), Xlib would first parse that locale's table of compose
// sequences, some 10 ms of every start. SDL puts the program's locale back itself.
class InputMethodInCLocale {
 public:
  InputMethodInCLocale() {
    if (const char* value = std::getenv(name_)) saved_ = value;
    setenv(name_, "C", 1);
  }
  ~InputMethodInCLocale() {
    if (saved_) {
      setenv(name_, saved_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  InputMethodInCLocale(const InputMethodInCLocale&) = delete;
  InputMethodInCLocale& operator=(const InputMethodInCLocale&) = delete;

 private:
  static constexpr const char* name_ = "LC_ALL";
  std::optional<std::string> saved_;
};

// SDL's stand-ins for a display draw into memory that nobody sees: for the user that is no display.
bool ShowsNothing(const char* driver) {
  return driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
         std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "evdev") == 0;
}

}  // namespace

SdlWindow::~SdlWindow() {
  Close();
}

bool SdlWindow::Open(const Video& video) {
  if (!video.graphicsMode() || displayLost_) return false;
  if (window_) return CreateTexture(video.modeWidth(), video.modeHeight());
  if (!DisplayMayExist() || !LoadSdl() || !StartVideo()) return false;
  // Made at the desktop's size from the start: where no window manager turns the full-screen
  // request into a resize (a bare X server), the window covers the screen all the same. In
  // device pixels, so that a desktop's fractional scaling cannot stretch the picture again.
  SDL_DisplayMode desktop{};
  if (sdl_->SDL_GetDesktopDisplayMode(0, &desktop) != 0) {
    desktop.w = video.modeWidth();
    desktop.h = video.modeHeight();
  }
  window_ = sdl_->SDL_CreateWindow(
      "KALDRIX", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, desktop.w, desktop.h,
      SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (window_) renderer_ = sdl_->SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_ || !CreateTexture(video.modeWidth(), video.modeHeight())) {
    CloseVideo();
    return false;
  }
  // Full screen is the window manager's to grant. Asked through SDL, it is asked again as the
  // window is shown, and SDL then waits 100 ms for a change of size that a window made at the
  // screen's size never makes; on X11 the request goes with the window as it is first shown.
  if (!AskX11FullScreen(*sdl_, window_)) {
    sdl_->SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  sdl_->SDL_ShowWindow(window_);
  // Only now: SDL may have made the window anew for its renderer.
  KeepX11Running(*sdl_, window_);
  sdl_->SDL_ShowCursor(SDL_DISABLE);
  // Mouse movement would only wake the key waits.
  sdl_->SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
  sdl_->SDL_StartTextInput();
  Present(video, true);
  return true;
}

void SdlWindow::Close() {
  if (!sdl_) return;
  if (audio_) sdl_->SDL_CloseAudioDevice(audio_);
  audio_ = 0;
  tone_.hz = 0;
  CloseVideo();
  if (displayLost_) {
    sdl_->SDL_QuitSubSystem(SDL_INIT_AUDIO);
  } else {
    sdl_->SDL_Quit();
  }
}

bool SdlWindow::LoadSdl() {
  if (!sdl_) sdl_ = LoadSdlLibrary();
  return sdl_.has_value();
}

bool SdlWindow::StartVideo() {
  SetSdlHints(*sdl_);
  WatchX11();
  windowDestroyed_ = false;
  QuietStandardError quiet;
  InputMethodInCLocale cLocale;
  if (sdl_->SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  if (!ShowsNothing(sdl_->SDL_GetCurrentVideoDriver())) return true;
  sdl_->SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return false;
}

// Through a broken connection, SDL would close the second connection it keeps to the same
// server as well, where Xlib's exit is still in place: what SDL holds of the video is left to the
// process's end then.
void SdlWindow::CloseVideo() {
  if (!DisplayLost()) {
    if (texture_) sdl_->SDL_DestroyTexture(texture_);
    if (renderer_) sdl_->SDL_DestroyRenderer(renderer_);
    if (window_) sdl_->SDL_DestroyWindow(window_);
    sdl_->SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  textureWidth_ = textureHeight_ = 0;
  pending_.reset();
}

bool SdlWindow::DisplayLost() {
  if (window_ && X11ConnectionBroken()) displayLost_ = true;
  return displayLost_;
}

bool SdlWindow::Shown() {
  return window_ && !DisplayLost() && !windowDestroyed_;
}

void SdlWindow::SetTitle(const std::string& title) {
  if (Shown()) sdl_->SDL_SetWindowTitle(window_, title.c_str());
}

bool SdlWindow::CreateTexture(uint16_t width, uint16_t height) {
  if (texture_ && width == textureWidth_ && height == textureHeight_) return true;
  if (texture_) sdl_->SDL_DestroyTexture(texture_);
  texture_ = sdl_->SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, width, height);
  textureWidth_ = texture_ ? width : 0;
  textureHeight_ = texture_ ? height : 0;
  return texture_ != nullptr;
}

void SdlWindow::Present(const Video& video, bool force) {
  if (!Shown() || !video.graphicsMode()) return;
  if (!force && (sdl_->SDL_GetTicks64() - lastPresentMs_) * framesPerSecond < 1000) return;
  if (!CreateTexture(video.modeWidth(), video.modeHeight())) return;
  // The DAC of this moment, so that a palette change shows at the next frame.
  for (int i = 0; i < 256; ++i) colours_[i] = DacColour(video.dac(), i);
  void* pixels = nullptr;
  int pitch = 0;
  if (sdl_->SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
  const uint8_t* source = video.displayMemory();
  for (int y = 0; y < textureHeight_; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
    for (int x = 0; x < textureWidth_; ++x) row[x] = colours_[source[x]];
    source += textureWidth_;
  }
  sdl_->SDL_UnlockTexture(texture_);
  Render();
  lastPresentMs_ = sdl_->SDL_GetTicks64();
}

void SdlWindow::Render() {
  if (!texture_ || !Shown()) return;
  int outputWidth = 0;
  int outputHeight = 0;
  if (sdl_->SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight) != 0) return;
  int scale = std::max(1, std::min(outputWidth / textureWidth_, outputHeight / textureHeight_));
  SDL_Rect source;
  SDL_Rect target;
  FitAxis(textureWidth_, outputWidth, scale, source.x, source.w, target.x, target.w);
  FitAxis(textureHeight_, outputHeight, scale, source.y, source.h, target.y, target.h);
  sdl_->SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  sdl_->SDL_RenderClear(renderer_);
  sdl_->SDL_RenderCopy(renderer_, texture_, &source, &target);
  sdl_->SDL_RenderPresent(renderer_);
}

void SdlWindow::PollKeys(Keyboard& keyboard) {
  if (!Shown()) return;
  if (pending_) HandleEvent(*pending_, keyboard);
  pending_.reset();
  SDL_Event event;
  while (Shown() && sdl_->SDL_PollEvent(&event)) HandleEvent(event, keyboard);
  // Destroyed by another program (xdotool windowclose, xkill): closed, only more abruptly.
  if (window_ && !windowDestroyed_ && TakeX11WindowDestroyed()) {
    windowDestroyed_ = true;
    keyboard.Push(Keyboard::escape);
  }
}

void SdlWindow::HandleEvent(const SDL_Event& event, Keyboard& keyboard) {
  switch (event.type) {
    case SDL_QUIT:
      keyboard.Push(Keyboard::escape);
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) keyboard.Push(Keyboard::escape);
      // The texture still holds the last frame: enough while the program waits for a key.
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        Render();
      }
      break;
    case SDL_TEXTINPUT:
      // The keyboard speaks ASCII here; the bytes of other characters are dropped.
      for (const char* c = event.text.text; *c; ++c) {
        auto byte = static_cast<uint8_t>(*c);
        if (byte < 0x80) keyboard.Push(byte);
      }
      break;
    case SDL_KEYDOWN:
      PushKeyWithoutText(event.key.keysym, keyboard);
      break;
    default:
      break;
  }
}

// Keys that have text arrive as SDL_TEXTINPUT; only those without text are taken from here.
void SdlWindow::PushKeyWithoutText(const SDL_Keysym& keysym, Keyboard& keyboard) {
  for (const ControlKey& key : controlKeys) {
    if (keysym.sym == key.key) return keyboard.Push(key.code);
  }
  for (const ExtendedKey& key : extendedKeys) {
    if (keysym.sym == key.key) return keyboard.PushExtended(key.scanCode);
  }
  bool control = (keysym.mod & KMOD_CTRL) && !(keysym.mod & KMOD_ALT);
  if (control && keysym.sym >= SDLK_a && keysym.sym <= SDLK_z) {
    keyboard.Push(static_cast<uint8_t>(keysym.sym - SDLK_a + 1));
  }
}

void SdlWindow::WaitEvent(int timeoutMs) {
  if (!Shown()) return std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
  if (pending_) return;
  SDL_Event event;
  if (sdl_->SDL_WaitEventTimeout(&event, timeoutMs)) pending_ = event;
}

bool SdlWindow::ToneOn(uint16_t hz) {
  if (!audio_ && (audioFailed_ || !OpenAudio())) {
    audioFailed_ = true;
    return false;
  }
  tone_.hz = hz;
  sdl_->SDL_PauseAudioDevice(audio_, 0);
  return true;
}

void SdlWindow::ToneOff() {
  if (!audio_) return;
  sdl_->SDL_PauseAudioDevice(audio_, 1);
  tone_.hz = 0;
}

bool SdlWindow::OpenAudio() {
  if (!AudioMayExist() || !LoadSdl()) return false;
  SetSdlHints(*sdl_);
  QuietStandardError quiet;
  if (sdl_->SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec wanted{};
  wanted.freq = toneSampleRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = toneBufferSamples;
  wanted.callback = FillTone;
  wanted.userdata = &tone_;
  SDL_AudioSpec obtained{};
  audio_ =
      sdl_->SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (!audio_) {
    sdl_->SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  tone_.sampleRate = obtained.freq;
  return true;
}

// Runs on SDL's audio thread: a square wave at the tone's frequency, or silence.
void SdlWindow::FillTone(void* state, Uint8* stream, int length) {
  auto& tone = *static_cast<ToneState*>(state);
  auto* samples = reinterpret_cast<int16_t*>(stream);
  uint32_t hz = tone.hz;
  for (int i = 0; i < length / 2; ++i) {
    if (hz == 0) {
      samples[i] = 0;
      continue;
    }
    tone.phase = (tone.phase + hz) % tone.sampleRate;
    samples[i] = tone.phase < tone.sampleRate / 2 ? toneAmplitude : -toneAmplitude;
  }
}

std::unique_ptr<GraphicsWindow> MakeSdlWindow() {
  return std::make_unique<SdlWindow>();
}
