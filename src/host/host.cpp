#include "host/host.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <string_view>
#include <thread>

#include "host/plain.h"
#include "host/terminal.h"
#include "host/text_backend.h"
#include "host/window.h"
#include "pc/keyboard.h"
#include "pc/video.h"

namespace {

// How long one wait for a window event lasts while typed keys are watched as well.
constexpr int windowWaitMs = 10;

// What a person at the terminal sees while the program waits for a key in a graphics mode that
// no window shows: otherwise the screen would sit there blank.
TextScreen OffScreenNotice(const Video& video, bool displayLost) {
  const std::string lines[] = {
      "The " + std::to_string(video.modeWidth()) + "x" + std::to_string(video.modeHeight()) +
          " picture is drawn off-screen: " +
          (displayLost ? "the display went away." : "no display could be opened."),
      "Press P to save it as a PCX file, or any other key to end without saving."};
  TextScreen notice;
  notice.Fill(0x07);
  int row = 12;
  for (const std::string& line : lines) {
    int column = (TextScreen::columns - static_cast<int>(line.size())) / 2 + 1;
    for (size_t i = 0; i < line.size(); ++i) {
      notice.At(column + static_cast<int>(i), row) = Cell{static_cast<uint8_t>(line[i]), 0x07};
    }
    ++row;
  }
  notice.cursorColumn = 1;
  notice.cursorRow = static_cast<uint8_t>(row + 1);
  return notice;
}

// The window's title says which keys work at this moment. While the program draws, Esc stops it;
// then it saves the picture under the name it was given and leaves, or it waits for a key.
std::string DrawingTitle(const std::string& captureName) {
  if (captureName.empty()) return "KALDRIX - drawing: Esc stops";
  return "KALDRIX - drawing: Esc stops; then it saves " + captureName + " and closes";
}
constexpr const char* waitingTitle = "KALDRIX - done: P saves the picture, any other key leaves";

// Said on standard error once the run is over, below its last screen; a log gets it as well.
constexpr std::string_view displayLostLine =
    "kaldrix: the display went away; the run went on off-screen.\n";

// Text through a text back-end, graphics through a window that is made only when the adapter
// first switches to graphics, so that a run that stays in text never looks for a display. When
// the display goes away under the window, the run goes on off-screen, as if there had been none.
class HostFrontend final : public Frontend {
 public:
  HostFrontend(std::unique_ptr<TextBackEnd> text,
               std::function<std::unique_ptr<GraphicsWindow>()> makeWindow, CaptureName captureName)
      : text_(std::move(text)),
        makeWindow_(std::move(makeWindow)),
        captureName_(std::move(captureName)) {}

  void PollKeys(Keyboard& keyboard, const Video& video) override {
    text_->ReadKeys(keyboard, 0);
    if (windowOpen_) {
      window_->PollKeys(keyboard);
      window_->Present(video, false);
      CheckDisplay();
    } else if (!video.graphicsMode()) {
      text_->ShowWhileBusy(video.text);
    }
  }

  void WaitKeys(Keyboard& keyboard, const Video& video) override {
    ShowForWait(video);
    while (keyboard.Empty()) {
      if (windowOpen_) {
        WaitOnWindowAndText(keyboard);
        if (!windowOpen_) ShowForWait(video);
      } else if (!text_->ReadKeys(keyboard, -1) && keyboard.Empty()) {
        // Nothing can give a key any more.
        keyboard.Push(Keyboard::escape);
      }
    }
  }

  void IgnoreBreak() override { text_->IgnoreBreak(); }

  void ModeChanged(const Video& video) override {
    if (windowOpen_ && (!video.graphicsMode() || video.mode() != windowMode_)) CloseWindow();
    if (!video.graphicsMode() || windowOpen_ || displayLost_) return;
    if (!windowMade_) {
      window_ = makeWindow_();
      windowMade_ = true;
    }
    windowOpen_ = window_ && window_->Open(video);
    windowMode_ = video.mode();
    if (windowOpen_) window_->SetTitle(DrawingTitle(captureName_ ? captureName_() : ""));
  }

  void ToneOn(uint16_t hz) override {
    toneInWindow_ = windowOpen_ && window_->ToneOn(hz);
    if (!toneInWindow_) text_->Bell();
  }

  void ToneOff() override {
    if (toneInWindow_) window_->ToneOff();
    toneInWindow_ = false;
  }

  // The only pause the program makes times its beep. Where the tone is the terminal's bell, or
  // nothing sounds at all off screen, there is nothing to wait for.
  void Pause(uint16_t ms) override {
    if (toneInWindow_) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }

  void RunEnded(const Video& video) override {
    if (windowOpen_) CloseWindow();
    text_->End(video.text);
    if (displayLost_) WriteAll(STDERR_FILENO, displayLostLine);
  }

 private:
  // In graphics mode the only key the program waits for is the one after its beep.
  void ShowForWait(const Video& video) {
    if (windowOpen_) {
      window_->SetTitle(waitingTitle);
      window_->Present(video, true);
      CheckDisplay();
    }
    if (windowOpen_) return;
    if (!video.graphicsMode()) {
      text_->ShowAtWait(video.text);
      return;
    }
    TextScreen notice = OffScreenNotice(video, displayLost_);
    if (displayLost_) {
      text_->ShowDisplayLost(notice);
    } else {
      text_->ShowNotice(notice);
    }
  }

  // The window is the keyboard, typed keys count as well; the end of typed input is no key.
  void WaitOnWindowAndText(Keyboard& keyboard) {
    window_->PollKeys(keyboard);
    if (keyboard.Empty()) text_->ReadKeys(keyboard, 0);
    if (keyboard.Empty()) window_->WaitEvent(windowWaitMs);
    CheckDisplay();
  }

  void CheckDisplay() {
    if (!window_->DisplayLost()) return;
    displayLost_ = true;
    CloseWindow();
  }

  void CloseWindow() {
    ToneOff();
    window_->Close();
    windowOpen_ = false;
  }

  std::unique_ptr<TextBackEnd> text_;
  std::function<std::unique_ptr<GraphicsWindow>()> makeWindow_;
  CaptureName captureName_;
  std::unique_ptr<GraphicsWindow> window_;
  bool windowMade_ = false;
  bool windowOpen_ = false;
  bool displayLost_ = false;
  uint16_t windowMode_ = 0;
  bool toneInWindow_ = false;
};

// A standard descriptor that is closed at start would be the next file opened: the plain text
// back-end would then take a picture's bytes for keys and write its screens into a capture.
// Each closed one is taken by /dev/null instead.
void OpenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is this one.
    if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) return;
  }
}

}  // namespace

std::unique_ptr<Frontend> MakeFrontend(std::unique_ptr<TextBackEnd> text,
                                       std::function<std::unique_ptr<GraphicsWindow>()> makeWindow,
                                       CaptureName captureName) {
  return std::make_unique<HostFrontend>(std::move(text), std::move(makeWindow),
                                        std::move(captureName));
}

std::unique_ptr<Frontend> MakeFrontend(CaptureName captureName) {
  OpenClosedStandardDescriptors();
  // Screens written into a pipe whose reader has gone are lost, but the run is not: without
  // this the first such write would end it, before its capture was saved.
  signal(SIGPIPE, SIG_IGN);
  // A capture that reaches the file-size limit fails like one on a full disk (the old file is
  // kept, the temporary one removed, the error shown) instead of ending the run on the spot.
  signal(SIGXFSZ, SIG_IGN);
  std::unique_ptr<TextBackEnd> text = Terminal::Open();
  if (!text) text = std::make_unique<PlainText>();
  return MakeFrontend(std::move(text), MakeSdlWindow, std::move(captureName));
}
