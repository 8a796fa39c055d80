#include "host/web/web_frontend.h"

#include <emscripten.h>

#include <string>

#include "host/plain.h"
#include "host/web/suspending_js.h"
#include "pc/keyboard.h"
#include "pc/video.h"

// The page's side: window.kaldrixHost, set up by the page before a run starts.
// clang-format off
EM_JS(void, PageShow, (const uint8_t* rgba, int width, int height, const char* text), {
  kaldrixHost.show(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height,
                   UTF8ToString(text));
});
EM_JS(void, PageClear, (int width, int height), { kaldrixHost.clear(width, height); });
// The next byte of the page's key queue (a character code, or 0 and then a scan code), or -1.
EM_JS(int, PageNextKey, (), { return kaldrixHost.nextKey(); });
// Whether the program waits for a key: the page says so, and tests know when to press one.
EM_JS(void, PageWaiting, (int waiting), { kaldrixHost.waiting(waiting); });
EM_JS(void, PageToneOn, (int hz), { kaldrixHost.toneOn(hz); });
EM_JS(void, PageToneOff, (), { kaldrixHost.toneOff(); });
// The browser's turn: its events, a frame drawn, and `ms` of a pause.
KALDRIX_SUSPENDING_JS(void, PageSleep, (int ms), {
  await new Promise((resume) => setTimeout(resume, ms));
});
// clang-format on

namespace {

// While the program draws, the page is shown and the browser gets its event loop back about
// every other frame: often enough for Esc and for a drawing to be seen growing, seldom enough
// that handing it over costs little of the run.
constexpr double drawingFrameMs = 33;
// The program polls once a row or tile; the clock, a call out to the browser, is read at every
// 16th poll, well within a frame at every mode.
constexpr int pollsPerClockLook = 16;
// How long one wait for a key sleeps before it looks at the queue again.
constexpr int keyWaitMs = 10;

}  // namespace

void WebFrontend::PollKeys(Keyboard& keyboard, const Video& video) {
  TakeKeys(keyboard);
  if (++pollsSinceClock_ < pollsPerClockLook) return;
  pollsSinceClock_ = 0;
  if (emscripten_get_now() - lastShownMs_ < drawingFrameMs) return;
  Show(video);
  Yield(0);
  TakeKeys(keyboard);
}

void WebFrontend::WaitKeys(Keyboard& keyboard, const Video& video) {
  Show(video);
  PageWaiting(1);
  while (!TakeKeys(keyboard)) Yield(keyWaitMs);
  PageWaiting(0);
}

// A graphics mode starts black: the page clears its canvas to the mode's size, and the drawing
// is shown as it grows. A text screen is shown at once.
void WebFrontend::ModeChanged(const Video& video) {
  video_ = &video;
  if (!video.graphicsMode()) return Show(video);
  PageClear(video.modeWidth(), video.modeHeight());
  lastShownMs_ = emscripten_get_now();
}

void WebFrontend::ToneOn(uint16_t hz) {
  PageToneOn(hz);
}

void WebFrontend::ToneOff() {
  PageToneOff();
}

// The only pause times the beep, which comes when the drawing is complete: the picture is shown
// in the pause's first milliseconds, and the pause lasts as long as it would have.
void WebFrontend::Pause(uint16_t ms) {
  const double start = emscripten_get_now();
  ShowLast();
  const double left = ms - (emscripten_get_now() - start);
  if (left > 0) Yield(static_cast<int>(left));
}

void WebFrontend::RunEnded(const Video& video) {
  PageToneOff();
  Show(video);
}

// The text screen goes to the page as plain lines as well, for readers that do not see the
// canvas and for tests.
void WebFrontend::Show(const Video& video) {
  const double start = emscripten_get_now();
  video_ = &video;
  DrawScreen(video, font_, image_);
  const std::string text = video.graphicsMode() ? std::string() : FormatPlainScreen(video.text);
  PageShow(image_.rgba.data(), image_.width, image_.height, text.c_str());
  lastShownMs_ = emscripten_get_now();
  shownMs_ += lastShownMs_ - start;
}

void WebFrontend::ShowLast() {
  if (video_) Show(*video_);
}

void WebFrontend::Yield(int ms) {
  const double start = emscripten_get_now();
  PageSleep(ms);
  waitedMs_ += emscripten_get_now() - start;
}

bool WebFrontend::TakeKeys(Keyboard& keyboard) {
  bool any = false;
  for (int code = PageNextKey(); code >= 0; code = PageNextKey()) {
    keyboard.Push(static_cast<uint8_t>(code));
    any = true;
  }
  return any;
}
