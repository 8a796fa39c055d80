/*
 * Tests the host's front end from both sides: what it shows as text or in a window, and which keys
 * it hands back. In most tests a fake text back-end and a fake window are given to MakeFrontend,
 * and both append to one shared log, so comparing the log checks the order of calls across the
 * two. Keys travel from a fake into a Keyboard, which the test then drains and compares. The
 * plain-text back-end runs over real pipes instead, and the last test forks a child to lose its
 * terminal. Fakes are owned by the front end once handed over; tests steer them through raw
 * pointers that stay useful only while it lives.
 */
#include "host/host.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/plain.h"
#include "host/text_backend.h"
#include "host/window.h"
#include "pc/files.h"
#include "pc/keyboard.h"
#include "pc/pc.h"
#include "pc/registers.h"
#include "pc/video.h"
#include "run/program.h"
#include "support/pcx_fixtures.h"
#include "support/test_machine.h"

namespace {

std::vector<uint8_t> Drain(Keyboard& keyboard) {
  std::vector<uint8_t> keys;
  while (!keyboard.Empty()) keys.push_back(keyboard.Pop());
  return keys;
}

// Columns and rows count from 1. Each byte of the text is one cell's glyph code, not UTF-8, and
// nothing wraps, so the text has to fit in the row from its column on.
void Put(TextScreen& screen, int column, int row, const std::string& text, uint8_t attribute) {
  for (size_t i = 0; i < text.size(); ++i) {
    screen.At(column + int(i), row) = Cell{uint8_t(text[i]), attribute};
  }
}

TEST(FormatPlainScreen, RowsWithoutTrailingBlanksOrEmptyBottomRows) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> rows;  // row and its text from column 1
    std::string plain;
  };
  // A text in row 25 alone gives 24 newlines for the empty rows above it, then its own line, while
  // a blank screen gives no newline at all.
  const Case cases[] = {
      {"blank screen", {}, ""},
      {"trailing blanks", {{1, "Error occured!     "}}, "Error occured!\n"},
      {"inner blanks kept", {{1, "  a  b"}}, "  a  b\n"},
      {"empty rows between", {{1, "top"}, {3, "third"}}, "top\n\nthird\n"},
      {"bottom row only", {{25, "last"}}, std::string(24, '\n') + "last\n"},
      {"glyphs as UTF-8", {{2, "\xDA\xC4\xBF\x01 \xB3"}}, "\n┌─┐☺ │\n"},
      {"full width", {{1, std::string(80, 'x')}}, std::string(80, 'x') + "\n"},
  };
  for (const Case& c : cases) {
    TextScreen screen;
    // The attribute must leave no trace: the expected texts hold characters only.
    for (const auto& [row, text] : c.rows) Put(screen, 1, row, text, 0x4E);
    EXPECT_EQ(FormatPlainScreen(screen), c.plain) << c.name;
  }
}

// Both ends of a pipe, closed on the way out.
struct Pipe {
  // A constructor cannot use ASSERT_EQ, which returns from the function it stands in, so a failed
  // pipe is only recorded.
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    CloseWrite();
    close(read);
  }
  // The -1 marks the end as closed, so the destructor does not close the same number again after a
  // test has called this. A reader sees the end of input only once no write end is open.
  void CloseWrite() {
    if (write >= 0) close(write);
    write = -1;
  }
  // Takes out what has been written so far, so a later call gives only newer text. Without
  // O_NONBLOCK the last read would block for as long as a write end stays open; with it, the read
  // fails on an empty pipe and the loop ends.
  std::string ReadAvailable() const {
    fcntl(read, F_SETFL, O_NONBLOCK);
    std::string text;
    char bytes[4096];
    ssize_t count;
    while ((count = ::read(read, bytes, sizeof bytes)) > 0) text.append(bytes, size_t(count));
    return text;
  }
  // These members hide the system calls of the same names within the struct, hence ::read in
  // ReadAvailable.
  int read;
  int write;
};

TEST(PlainText, WritesEachScreenWaitedOnOnce) {
  Pipe output;
  PlainText plain(-1, output.write);
  TextScreen screen;
  Put(screen, 1, 1, "Press enter to continue or escape to quit...", 0x07);
  plain.ShowAtWait(screen);
  // Neither this call nor the second wait on the unchanged screen may write anything.
  plain.ShowWhileBusy(screen);
  plain.ShowAtWait(screen);
  EXPECT_EQ(output.ReadAvailable(), "Press enter to continue or escape to quit...\n");
  // A changed screen is written again in full, the empty row 2 as an empty line. End then adds
  // nothing, as this screen has already been shown.
  Put(screen, 1, 3, "again", 0x07);
  plain.ShowAtWait(screen);
  plain.End(screen);
  EXPECT_EQ(output.ReadAvailable(), "Press enter to continue or escape to quit...\n\nagain\n");
}

TEST(PlainText, KeysAreInputBytesOneAtATimeAndTheEndIsNoKey) {
  Pipe input;
  PlainText plain(input.read, -1);
  Keyboard keyboard;
  EXPECT_TRUE(plain.ReadKeys(keyboard, 0));  // nothing there yet, and no wait
  EXPECT_TRUE(keyboard.Empty());
  // The length is given because the last byte is zero, which would end a C string. The six bytes
  // must come back in six separate reads: CR and LF each as 13, and the zero byte as the pair 0,
  // 3.
  const std::string typed("p\r\n\x1b\xDA\0", 6);
  ASSERT_EQ(write(input.write, typed.data(), typed.size()), 6);
  // With the write end closed, ReadKeys can report the end after the sixth byte; otherwise the
  // loop below would wait for more.
  input.CloseWrite();
  std::vector<std::vector<uint8_t>> keys;
  while (plain.ReadKeys(keyboard, -1)) keys.push_back(Drain(keyboard));
  EXPECT_EQ(keys, (std::vector<std::vector<uint8_t>>{{'p'}, {13}, {13}, {27}, {0xDA}, {0, 3}}));
  // At the end of input even a call that does not wait returns false, whereas the empty but open
  // pipe above gave true.
  EXPECT_FALSE(plain.ReadKeys(keyboard, 0));
  EXPECT_TRUE(keyboard.Empty());
}

// A text back-end that records what the host asks of it; its input ends after `keys`.
struct FakeText : TextBackEnd {
  std::vector<uint8_t> keys;
  // Shared with the fake window and not owned, so it has to outlive the front end.
  std::vector<std::string>* log;
  std::string notice;  // the last notice shown, as plain lines
  explicit FakeText(std::vector<std::string>* log) : log(log) {}
  void ShowAtWait(const TextScreen&) override { log->push_back("text wait"); }
  void ShowWhileBusy(const TextScreen&) override { log->push_back("text busy"); }
  void ShowNotice(const TextScreen& shown) override {
    log->push_back("text notice");
    notice = FormatPlainScreen(shown);
  }
  // Gives one key a call and ignores the wait time: with no keys left it reports the end at once.
  bool ReadKeys(Keyboard& keyboard, int) override {
    if (keys.empty()) return false;
    keyboard.Push(keys.front());
    keys.erase(keys.begin());
    return true;
  }
  void IgnoreBreak() override { log->push_back("break"); }
  void Bell() override { log->push_back("bell"); }
  void End(const TextScreen&) override { log->push_back("end"); }
};

// A window that records what the host asks of it; it gives a key after `eventsBeforeKey` waits,
// and loses its display at poll number `pollsBeforeLoss`.
struct FakeWindow : GraphicsWindow {
  std::vector<std::string>* log;
  // What Open returns; the attempt is logged either way.
  bool opens = true;
  bool hasAudio = true;
  // Negative means no key ever, and 0 means a key at every poll.
  int eventsBeforeKey = -1;
  int pollsBeforeLoss = -1;
  bool lost = false;
  explicit FakeWindow(std::vector<std::string>* log) : log(log) {}
  bool Open(const Video& video) override {
    // The mode is logged in decimal: 0x13 appears as "open 19" and 0x101 as "open 257".
    log->push_back("open " + std::to_string(video.mode()));
    return opens;
  }
  void Close() override { log->push_back("close"); }
  void Present(const Video&, bool force) override {
    log->push_back(force ? "present now" : "present");
  }
  void PollKeys(Keyboard& keyboard) override {
    // Counted before the key is considered, so the poll that loses the display gives no key. From
    // 2, the first poll leaves 1 and the second reaches 0; a negative count is left alone.
    if (pollsBeforeLoss > 0 && --pollsBeforeLoss == 0) lost = true;
    if (eventsBeforeKey == 0 && !lost) keyboard.Push('w');
  }
  void WaitEvent(int) override {
    // Stops at 0, since going below would turn "a key now" into "no key". It returns without
    // sleeping, so waits cost the tests no time.
    if (eventsBeforeKey > 0) --eventsBeforeKey;
  }
  bool ToneOn(uint16_t hz) override {
    log->push_back("tone " + std::to_string(hz));
    return hasAudio;
  }
  void ToneOff() override { log->push_back("tone off"); }
  void SetTitle(const std::string& title) override { log->push_back("title " + title); }
  bool DisplayLost() override { return lost; }
};

// Switches the adapter as the BIOS is asked to: VESA modes through function 4F02h.
void SetMode(Video& video, uint16_t mode) {
  Registers registers;
  // Mode 0x101 goes as AX = 4F02h with BX = 101h; mode 0x13 goes as AX = 0013h, function 0 with
  // the mode in AL.
  registers.ax = mode > 0xFF ? 0x4F02 : mode;
  registers.bx = mode;
  video.Int10(registers);
}

const std::string drawingTitle = "KALDRIX - drawing: Esc stops";
const std::string waitingTitle = "KALDRIX - done: P saves the picture, any other key leaves";

class HostTest : public testing::Test {
 protected:
  // The host over the fakes; `window` is what the window maker hands out.
  std::unique_ptr<Frontend> Host(std::unique_ptr<FakeWindow> window, CaptureName captureName = {}) {
    auto fakeText = std::make_unique<FakeText>(&log);
    // Kept before ownership moves to the front end, so that a test can still set keys or read the
    // notice.
    text = fakeText.get();
    this->window = window.get();
    windowToMake = std::move(window);
    return MakeFrontend(
        std::move(fakeText),
        [this] {
          // The fixture has one window to give: a second request would get a null pointer and
          // raise this count to 2.
          ++windowsMade;
          return std::unique_ptr<GraphicsWindow>(std::move(windowToMake));
        },
        std::move(captureName));
  }

  std::vector<std::string> log;
  FakeText* text = nullptr;
  FakeWindow* window = nullptr;
  std::unique_ptr<FakeWindow> windowToMake;
  int windowsMade = 0;
  Video video;
  Keyboard keyboard;
};

TEST_F(HostTest, NoDisplayIsSoughtBeforeGraphicsAndTheWindowComesAndGoesWithIt) {
  auto host = Host(std::make_unique<FakeWindow>(&log));
  text->keys = {'a'};
  host->IgnoreBreak();
  host->PollKeys(keyboard, video);
  EXPECT_EQ(Drain(keyboard), std::vector<uint8_t>{'a'});
  host->ModeChanged(video);
  host->WaitKeys(keyboard, video);  // typed input has ended
  EXPECT_EQ(Drain(keyboard), std::vector<uint8_t>{27});
  EXPECT_EQ(windowsMade, 0);

  SetMode(video, 0x13);
  host->ModeChanged(video);
  host->PollKeys(keyboard, video);
  // Three waits bring the count to 0, and the next poll then pushes 'w'.
  window->eventsBeforeKey = 3;
  host->WaitKeys(keyboard, video);  // typed input has ended: the window gives the key
  EXPECT_EQ(Drain(keyboard), std::vector<uint8_t>{'w'});
  SetMode(video, Video::textMode);
  host->ModeChanged(video);
  host->RunEnded(video);
  EXPECT_EQ(windowsMade, 1);
  // The first ModeChanged, still in text mode, logs nothing. The window's picture is forced out
  // once when the wait begins and not again in each round of it.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "break", "text busy", "text wait", "open 19", "title " + drawingTitle,
                     "present", "title " + waitingTitle, "present now", "close", "end"}));
}

TEST_F(HostTest, WithoutADisplayGraphicsIsOffScreenAndTheEndOfInputIsEsc) {
  auto window = std::make_unique<FakeWindow>(&log);
  window->opens = false;
  auto host = Host(std::move(window));
  SetMode(video, 0x13);
  host->ModeChanged(video);
  host->PollKeys(keyboard, video);
  host->ToneOn(500);
  host->ToneOff();
  host->WaitKeys(keyboard, video);
  EXPECT_EQ(Drain(keyboard), std::vector<uint8_t>{27});
  // Off-screen, neither the poll nor ToneOff leaves an entry, and the bell stands in for the tone.
  EXPECT_EQ(log, (std::vector<std::string>{"open 19", "bell", "text notice"}));
}

TEST_F(HostTest, TheToneSoundsInTheWindowWhereItHasAudioElseTheBellRings) {
  for (bool hasAudio : {true, false}) {
    log.clear();
    auto window = std::make_unique<FakeWindow>(&log);
    window->hasAudio = hasAudio;
    auto host = Host(std::move(window));
    SetMode(video, 0x101);
    host->ModeChanged(video);
    host->ToneOn(500);
    host->ToneOff();
    host->RunEnded(video);
    // The tone is tried in the window even without audio; its refusal is what makes the bell ring,
    // and then there is no tone to turn off.
    std::vector<std::string> expected = {"open 257", "title " + drawingTitle, "tone 500"};
    if (hasAudio) {
      expected.push_back("tone off");
    } else {
      expected.push_back("bell");
    }
    expected.insert(expected.end(), {"close", "end"});
    EXPECT_EQ(log, expected) << "audio " << hasAudio;
  }
}

// A pause times the tone; where none sounds in the window, the run does not wait. There the
// longest pause there is (over a minute) is asked for, so that a wait cannot pass for none.
TEST_F(HostTest, APauseWaitsOnlyWhileTheWindowSoundsTheTone) {
  struct Case {
    bool opens;
    bool hasAudio;
  };
  for (Case c : {Case{true, true}, Case{true, false}, Case{false, true}}) {
    auto window = std::make_unique<FakeWindow>(&log);
    window->opens = c.opens;
    window->hasAudio = c.hasAudio;
    auto host = Host(std::move(window));
    SetMode(video, 0x101);
    host->ModeChanged(video);
    host->ToneOn(500);
    bool sounds = c.opens && c.hasAudio;
    auto start = std::chrono::steady_clock::now();
    // In milliseconds: 65535 is about 65.5 seconds, so the 30-second limit below tells a skipped
    // pause from a real one even on a slow machine.
    host->Pause(sounds ? 20 : 65535);
    auto waited = std::chrono::steady_clock::now() - start;
    if (sounds) {
      EXPECT_GE(waited, std::chrono::milliseconds(20));
    } else {
      EXPECT_LT(waited, std::chrono::seconds(30)) << "window " << c.opens;
    }
    host->ToneOff();
  }
}

// What is written to standard error while the object lives.
class CapturedStandardError {
 public:
  // Nothing reads the pipe before Text is called, so what is written meanwhile has to fit in the
  // pipe's buffer or the writer would block.
  CapturedStandardError() : saved_(dup(STDERR_FILENO)) { dup2(pipe_.write, STDERR_FILENO); }
  ~CapturedStandardError() { Release(); }
  // Puts standard error back before reading, so later messages are not captured.
  std::string Text() {
    Release();
    return pipe_.ReadAvailable();
  }

 private:
  void Release() {
    // Negative once restored, which lets the destructor follow Text without restoring twice.
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  Pipe pipe_;
  int saved_;
};

// Drawn in a window whose display goes away at a given poll, the run goes on off-screen: the
// window is closed, the wait shows the off-screen notice with the reason, no window is opened
// again for a later graphics mode, and the end of the run says it on standard error.
TEST_F(HostTest, WhenTheDisplayGoesAwayTheRunGoesOnOffScreenAndSaysSo) {
  const std::string offScreen = "drawn off-screen: the display went away.";
  const std::string said = "kaldrix: the display went away; the run went on off-screen.\n";
  struct Case {
    const char* what;
    // With 2, the second drawing poll loses the display, so the third presents nothing. With 5,
    // three polls pass while drawing and the loss comes at the second poll of the first waiting
    // round.
    int pollsBeforeLoss;  // three while drawing, then two in each round of the wait
    std::vector<std::string> log;
    std::string stderrText;
    uint8_t key;
  } cases[] = {
      {"never",
       -1,
       {"open 257", "title " + drawingTitle, "present", "present", "present",
        "title " + waitingTitle, "present now", "close", "open 257", "title " + drawingTitle,
        "close", "end"},
       "",
       'w'},
      {"while drawing",
       2,
       {"open 257", "title " + drawingTitle, "present", "present", "close", "text notice", "end"},
       said,
       27},
      {"while waiting",
       5,
       {"open 257", "title " + drawingTitle, "present", "present", "present",
        "title " + waitingTitle, "present now", "close", "text notice", "end"},
       said,
       27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    auto window = std::make_unique<FakeWindow>(&log);
    window->pollsBeforeLoss = c.pollsBeforeLoss;
    // Where the display stays, one wait leads to the key 'w'; in the other cases the window gives
    // none and the wait has to end with Esc.
    window->eventsBeforeKey = c.pollsBeforeLoss < 0 ? 1 : -1;
    auto host = Host(std::move(window));
    SetMode(video, 0x101);
    host->ModeChanged(video);
    for (int poll = 0; poll < 3; ++poll) host->PollKeys(keyboard, video);
    EXPECT_TRUE(keyboard.Empty());
    host->WaitKeys(keyboard, video);  // typed input has ended: only the window can give a key
    EXPECT_EQ(Drain(keyboard), std::vector<uint8_t>{c.key});
    SetMode(video, Video::textMode);
    host->ModeChanged(video);
    // A second graphics mode shows whether the window comes back: it is reopened where the display
    // stayed, and nothing is logged where it was lost.
    SetMode(video, 0x101);
    host->ModeChanged(video);
    // Captures from here on only, as the message is expected from RunEnded.
    CapturedStandardError standardError;
    host->RunEnded(video);
    EXPECT_EQ(standardError.Text(), c.stderrText);
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(text->notice.find(offScreen) != std::string::npos, !c.stderrText.empty())
        << text->notice;
    // Reopening uses the window already made, so the maker is asked once even where "open 257" is
    // logged twice.
    EXPECT_EQ(windowsMade, 1);
    windowsMade = 0;
  }
}

// The whole program on the host: at each step the window's title says which keys work then,
// and what happens at the end.
TEST(HostWindowTitle, SaysWhichKeysWorkAtEachStepOfARun) {
  struct Case {
    std::vector<std::string> arguments;
    // In the order they are set. A run that saves its picture by itself does not wait for a key,
    // so it has just one.
    std::vector<std::string> titles;
    const char* capture;
  } cases[] = {
      {{"D.PCX", "M:640x480"}, {drawingTitle, waitingTitle}, ""},
      {{"D.PCX", "M:640x480", "P:out"},
       {"KALDRIX - drawing: Esc stops; then it saves OUT.PCX and closes"},
       "OUT.PCX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    ScopedTempDir directory;
    directory.Write("D.PCX", EncodePcx(MakePicture(64, 48, [](uint32_t x, uint32_t y) {
                      return uint8_t(x / 8 + y / 8);
                    })));
    std::vector<std::string> log;
    auto window = std::make_unique<FakeWindow>(&log);
    window->eventsBeforeKey = 0;  // a key at every poll: thrown away while drawing
    ::Run* run = nullptr;
    std::unique_ptr<Frontend> frontend = MakeFrontend(
        std::make_unique<FakeText>(&log),
        [&window] { return std::unique_ptr<GraphicsWindow>(std::move(window)); },
        [&run] { return run->settings.outputFile; });
    HostFiles files;
    auto pc = std::make_unique<Pc>(files, *frontend, c.arguments);
    auto theRun = std::make_unique<::Run>(*pc);
    // The front end is made first because Pc needs it and Run needs Pc. The capture-name callback
    // reads this pointer through a reference, so it must be set before the program runs.
    run = theRun.get();
    EXPECT_EQ(RunProgram(*run), 0);
    frontend->RunEnded(pc->video);
    std::vector<std::string> titles;
    for (const std::string& entry : log) {
      if (entry.starts_with("title ")) titles.push_back(entry.substr(6));
    }
    EXPECT_EQ(titles, c.titles);
    if (*c.capture) {
      EXPECT_TRUE(std::filesystem::exists(directory.path() / c.capture));
    }
  }
}

TEST(MakeFrontend, WithoutATerminalTheScreenGoesToStandardOutput) {
  // setsid leaves the process without a controlling terminal, so /dev/tty cannot be opened.
  Pipe output;
  // setsid fails in a process that leads its group, which a fresh child does not; the test process
  // also keeps its own terminal and descriptors.
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(output.write, 1);
    // Reading /dev/null reports the end of input at once, which the wait below must turn into Esc.
    int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, 0);
    std::unique_ptr<Frontend> host = MakeFrontend({});
    Video video;
    Put(video.text, 1, 1, "\xDA\xC4\xBF", 0x40);
    Keyboard keyboard;
    host->WaitKeys(keyboard, video);
    // A failed expectation in the child would not reach the parent's results, so the exit status
    // carries it.
    if (Drain(keyboard) != std::vector<uint8_t>{27}) _exit(3);
    host->RunEnded(video);
    // Leaves without running the exit handlers or flushing the buffers copied from the parent, so
    // the pipe holds only what the host itself wrote out.
    _exit(0);
  }
  output.CloseWrite();
  int status = 0;
  // Waiting comes before reading because ReadAvailable does not wait for output still to come.
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(output.ReadAvailable(), "┌─┐\n");
}

}  // namespace
