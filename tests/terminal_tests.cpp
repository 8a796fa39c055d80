#include "host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/window.h"
#include "pc/ending_signals.h"
#include "pc/keyboard.h"
#include "pc/video.h"

namespace {

// Named so that the expectations below read as what the terminal is told.
const std::string clearTerminal = "\x1b[0m\x1b[H\x1b[2J";
const std::string hideCursor = "\x1b[?25l";
const std::string showCursor = "\x1b[?25h";
const std::string defaultColours = "\x1b[0m";
const std::string yellowOnRed = "\x1b[0;93;41m";

std::vector<uint8_t> Drain(Keyboard& keyboard) {
  std::vector<uint8_t> keys;
  while (!keyboard.Empty()) keys.push_back(keyboard.Pop());
  return keys;
}

std::vector<uint8_t> Extended(uint8_t scanCode) {
  return {0, scanCode};
}

struct KeyCase {
  std::string input;
  std::vector<uint8_t> keys;
};

const KeyCase keyCases[] = {
    {"aZ5 ", {'a', 'Z', '5', ' '}},
    {"\r", {13}},
    {"\n", {13}},
    {"\x7f", {8}},
    {"\b", {8}},
    {"\t", {9}},
    {"\x03", {3}},
    {std::string(1, '\0'), Extended(0x03)},
    {"\x1b", {27}},  // a lone Esc, once no more bytes come
    {"\x1b\x1b", {27, 27}},
    // Cursor keys, CSI and SS3 (application cursor mode).
    {"\x1b[A", Extended(0x48)},
    {"\x1b[B", Extended(0x50)},
    {"\x1b[C", Extended(0x4D)},
    {"\x1b[D", Extended(0x4B)},
    {"\x1bOA", Extended(0x48)},
    {"\x1bOB", Extended(0x50)},
    {"\x1bOC", Extended(0x4D)},
    {"\x1bOD", Extended(0x4B)},
    // Home and End as xterm, tmux/screen/Linux console and rxvt send them.
    {"\x1b[H", Extended(0x47)},
    {"\x1bOH", Extended(0x47)},
    {"\x1b[1~", Extended(0x47)},
    {"\x1b[7~", Extended(0x47)},
    {"\x1b[F", Extended(0x4F)},
    {"\x1bOF", Extended(0x4F)},
    {"\x1b[4~", Extended(0x4F)},
    {"\x1b[8~", Extended(0x4F)},
    {"\x1b[5~", Extended(0x49)},
    {"\x1b[6~", Extended(0x51)},
    {"\x1b[2~", Extended(0x52)},
    {"\x1b[3~", Extended(0x53)},
    // Function keys: xterm SS3, vt220/rxvt numbers, the Linux console's ESC [ [.
    {"\x1bOP", Extended(0x3B)},
    {"\x1bOQ", Extended(0x3C)},
    {"\x1bOR", Extended(0x3D)},
    {"\x1bOS", Extended(0x3E)},
    {"\x1b[11~", Extended(0x3B)},
    {"\x1b[12~", Extended(0x3C)},
    {"\x1b[13~", Extended(0x3D)},
    {"\x1b[14~", Extended(0x3E)},
    {"\x1b[[A", Extended(0x3B)},
    {"\x1b[[E", Extended(0x3F)},
    {"\x1b[15~", Extended(0x3F)},
    {"\x1b[17~", Extended(0x40)},
    {"\x1b[18~", Extended(0x41)},
    {"\x1b[19~", Extended(0x42)},
    {"\x1b[20~", Extended(0x43)},
    {"\x1b[21~", Extended(0x44)},
    {"\x1b[23~", Extended(0x85)},
    {"\x1b[24~", Extended(0x86)},
    // Modifiers do not change the key.
    {"\x1b[1;5A", Extended(0x48)},
    {"\x1b[1;2P", Extended(0x3B)},
    {"\x1b[15;5~", Extended(0x3F)},
    // Unknown sequences vanish whole, and what follows is intact.
    {"\x1b[99~x", {'x'}},
    {"\x1b[Z\r", {13}},
    {"\x1b[?1;2cy", {'y'}},
    {"\x1bOwq", {'q'}},
    {"\x1b[[Zq", {'q'}},
    {"\x1bx", {}},
    // Several keys in one read; Esc before a sequence.
    {"\x1b[A\x1b[Bk", {0, 0x48, 0, 0x50, 'k'}},
    {"\x1b\x1b[A", {27, 0, 0x48}},
    // A control byte cuts a sequence short and counts as a key.
    {"\x1b[1\r", {13}},
    // UTF-8: the code page 437 byte, or nothing.
    {"\xc3\xa9", {0x82}},
    {"\xe2\x94\x8c", {0xDA}},
    {"\xe2\x98\xba", {0x01}},
    {"\xe2\x82\xac!", {'!'}},
    {"\xc3z", {'z'}},
    {"\xff\x80w", {'w'}},
};

TEST(KeyDecoder, SequencesBecomePcKeysHoweverTheReadsSplitThem) {
  for (const KeyCase& c : keyCases) {
    // Every way of cutting the input into two reads gives the same keys.
    for (size_t cut = 0; cut <= c.input.size(); ++cut) {
      KeyDecoder decoder;
      Keyboard keyboard;
      decoder.Feed(c.input.substr(0, cut), keyboard);
      decoder.Feed(c.input.substr(cut), keyboard);
      decoder.Flush(keyboard);
      EXPECT_EQ(Drain(keyboard), c.keys)
          << "input " << testing::PrintToString(c.input) << " cut at " << cut;
    }
    // And so does one byte per read.
    KeyDecoder decoder;
    Keyboard keyboard;
    for (char byte : c.input) decoder.Feed(std::string(1, byte), keyboard);
    decoder.Flush(keyboard);
    EXPECT_EQ(Drain(keyboard), c.keys) << "bytewise " << testing::PrintToString(c.input);
  }
}

TEST(KeyDecoder, EscIsHeldBackUntilTheTimeoutTellsItFromASequence) {
  KeyDecoder decoder;
  Keyboard keyboard;
  decoder.Feed("\x1b", keyboard);
  EXPECT_TRUE(decoder.Pending());
  EXPECT_TRUE(keyboard.Empty());
  decoder.Feed("[", keyboard);
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed("A", keyboard);
  EXPECT_FALSE(decoder.Pending());
  EXPECT_EQ(Drain(keyboard), Extended(0x48));
  // An unfinished sequence at the timeout is not an Esc.
  decoder.Feed("\x1b[1", keyboard);
  decoder.Flush(keyboard);
  EXPECT_TRUE(keyboard.Empty());
  EXPECT_FALSE(decoder.Pending());
}

TEST(AttributeSgr, PcColoursInAnsiTerms) {
  struct Case {
    uint8_t attribute;
    std::string sgr;
  };
  const Case cases[] = {
      {0x07, "\x1b[0m"},         {0x4E, "\x1b[0;93;41m"},   {0x40, "\x1b[0;30;41m"},
      {0x4C, "\x1b[0;91;41m"},   {0x70, "\x1b[0;30;47m"},   {0x78, "\x1b[0;90;47m"},
      {0x74, "\x1b[0;31;47m"},   {0x1F, "\x1b[0;97;44m"},   {0x06, "\x1b[0;33;40m"},
      {0x23, "\x1b[0;36;42m"},   {0x5D, "\x1b[0;95;45m"},   {0x0F, "\x1b[0;97;40m"},
      {0x8C, "\x1b[0;91;40;5m"}, {0xF0, "\x1b[0;30;47;5m"},
  };
  for (const Case& c : cases) EXPECT_EQ(AttributeSgr(c.attribute), c.sgr) << int(c.attribute);
}

TEST(ScreenPainter, PaintsOnlyWhatChangedAndPlacesTheCursor) {
  ScreenPainter painter;
  TextScreen screen;
  screen.At(3, 2) = Cell{'A', 0x4E};
  screen.cursorColumn = 1;
  screen.cursorRow = 5;
  EXPECT_EQ(painter.Paint(screen, {}), clearTerminal + hideCursor + "\x1b[2;3H" + yellowOnRed +
                                           "A" + defaultColours + "\x1b[5;1H" + showCursor);
  EXPECT_EQ(painter.Paint(screen, {}), "");

  // A later paint writes the changed cells alone; box drawing comes as Unicode.
  screen.At(4, 2) = Cell{0xDA, 0x4E};
  screen.At(80, 25) = Cell{0xC4, 0x07};
  EXPECT_EQ(painter.Paint(screen, {}), hideCursor + "\x1b[2;4H" + yellowOnRed + "┌" +
                                           "\x1b[25;80H" + defaultColours + "─" + defaultColours +
                                           "\x1b[5;1H" + showCursor);

  screen.cursorColumn = 2;
  screen.cursorRow = 23;
  EXPECT_EQ(painter.Paint(screen, {}), "\x1b[23;2H" + showCursor);
}

TEST(ScreenPainter, ASmallerTerminalGetsWhatFitsAndAResizeRepaintsAll) {
  ScreenPainter painter;
  TextScreen screen;
  screen.Fill(0x1F);
  for (Cell& cell : screen.cells) cell.character = 'X';
  screen.cursorColumn = 70;
  screen.cursorRow = 24;
  std::string small = painter.Paint(screen, {40, 10});
  EXPECT_EQ(small.rfind(clearTerminal, 0), 0u);
  EXPECT_EQ(std::count(small.begin(), small.end(), 'X'), 400);
  EXPECT_EQ(small.find("\x1b[11;"), std::string::npos);
  EXPECT_NE(small.find("\x1b[10;40H" + showCursor), std::string::npos);

  std::string full = painter.Paint(screen, {});
  EXPECT_EQ(full.rfind(clearTerminal, 0), 0u);
  EXPECT_EQ(std::count(full.begin(), full.end(), 'X'), 80 * 25);
}

// A child process whose controlling terminal is a new pseudo-terminal, as a terminal emulator
// would give it. The parent keeps reading what the child paints, as a terminal does.
class PtyChild {
 public:
  explicit PtyChild(const std::function<void(int report)>& body) {
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    tcgetattr(slave_, &before);
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      close(pipeFds[0]);
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      body(pipeFds[1]);
      _exit(0);
    }
    close(pipeFds[1]);
    report_ = pipeFds[0];
    fcntl(report_, F_SETFL, O_NONBLOCK);
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~PtyChild() {
    if (!ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(report_);
    close(slave_);
    if (master_ >= 0) close(master_);
  }

  termios before{};    // the terminal's modes before the child touched them
  std::string output;  // all the child wrote to the terminal

  termios Modes() const {
    termios modes{};
    tcgetattr(slave_, &modes);
    return modes;
  }
  void Type(const std::string& bytes) {
    EXPECT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  void Kill(int signal) { kill(pid_, signal); }
  void HangUp() {
    close(master_);
    master_ = -1;
  }
  // The next `count` bytes the child reports; fewer when five seconds pass first.
  std::string Report(size_t count) {
    std::string reported;
    Pump([&] {
      char byte;
      while (reported.size() < count && read(report_, &byte, 1) == 1) reported += byte;
      return reported.size() >= count;
    });
    return reported;
  }
  // The child's wait status once it has ended; -1 when it is still running after five seconds.
  int Status() {
    int status = -1;
    Pump([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
    ended_ = status != -1;
    ReadTerminal();
    return status;
  }

 private:
  void Pump(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      pollfd fds[2] = {{report_, POLLIN, 0}, {master_, POLLIN, 0}};
      poll(fds, master_ >= 0 ? 2 : 1, 10);
      ReadTerminal();
    }
  }
  void ReadTerminal() {
    char bytes[4096];
    ssize_t count;
    while (master_ >= 0 && (count = read(master_, bytes, sizeof bytes)) > 0) {
      output.append(bytes, size_t(count));
    }
  }

  int master_ = -1;
  int slave_ = -1;
  int report_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
};

void Report(int fd, const std::string& text) {
  ssize_t ignored = write(fd, text.data(), text.size());
  (void)ignored;
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void ExpectRaw(const termios& modes, bool breakIsSignal) {
  EXPECT_EQ(modes.c_lflag & (ECHO | ICANON), 0u);
  EXPECT_EQ(modes.c_iflag & ICRNL, 0u);
  EXPECT_EQ((modes.c_lflag & ISIG) != 0, breakIsSignal);
}

// Opens the terminal, says so, and waits for whatever ends the process.
void OpenAndWait(int report) {
  std::unique_ptr<Terminal> terminal = Terminal::Open();
  Report(report, terminal ? "r" : "-");
  for (;;) pause();
}

// The host on the terminal: reports keys as they come, `count` in all, then ends the run with
// the screen showing a title in a frame, and the cursor on row 3.
void ReportKeys(int report, size_t count) {
  std::unique_ptr<Frontend> frontend = MakeFrontend(Terminal::Open(), [] { return nullptr; });
  frontend->IgnoreBreak();
  Video video;
  const std::string title = "\xDA\xC4 KALDRIX \xC4\xBF";
  for (size_t i = 0; i < title.size(); ++i) {
    video.text.At(int(i) + 1, 2) = Cell{uint8_t(title[i]), 0x4E};
  }
  video.text.cursorRow = 3;
  Report(report, "r");
  Keyboard keyboard;
  for (size_t reported = 0; reported < count;) {
    frontend->WaitKeys(keyboard, video);
    for (; !keyboard.Empty(); ++reported) Report(report, std::string(1, char(keyboard.Pop())));
  }
  frontend->RunEnded(video);
}

TEST(TerminalModes, RawWhileRunningAndRestoredWhenASignalEndsTheProgram) {
  for (int signal = 1; signal < NSIG; ++signal) {
    if (!IsEndingSignal(signal)) continue;
    SCOPED_TRACE(strsignal(signal));
    PtyChild child([signal](int report) {
      std::signal(signal, SIG_DFL);  // a sanitizer's own handler would end it otherwise
      OpenAndWait(report);
    });
    ASSERT_EQ(child.Report(1), "r");
    ExpectRaw(child.Modes(), true);
    child.Kill(signal);
    int status = child.Status();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_TRUE(SameModes(child.Modes(), child.before));
    EXPECT_NE(child.output.find(showCursor), std::string::npos);
  }
}

// Xlib calls exit() when its display goes away, deep inside a call of the window's: the objects on
// the stack are never destroyed then, the terminal's included.
TEST(TerminalModes, RestoredWhenALibraryEndsTheProgramWithExit) {
  PtyChild child([](int report) {
    std::unique_ptr<Terminal> terminal = Terminal::Open();
    Report(report, terminal ? "r" : "-");
    std::exit(3);
  });
  ASSERT_EQ(child.Report(1), "r");
  int status = child.Status();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_TRUE(SameModes(child.Modes(), child.before));
  EXPECT_NE(child.output.find(showCursor), std::string::npos);
}

// A handler put in place over the terminal's that passes the signal on to it, as the file
// services' handler does while a capture is being written.
struct HandlerOnTop {
  int report = -1;
  struct sigaction previous {};
} handlerOnTop;

void ReportAndPassOn(int signal) {
  Report(handlerOnTop.report, "h");
  sigaction(signal, &handlerOnTop.previous, nullptr);
  raise(signal);
}

// One that stays after the terminal has ended still gets the signal, and passes it on to the
// terminal's, which passes it on to whatever came before it.
TEST(TerminalModes, AHandlerPutOverTheTerminalsStaysWhenTheTerminalEnds) {
  PtyChild child([](int report) {
    handlerOnTop.report = report;
    std::unique_ptr<Terminal> terminal = Terminal::Open();
    struct sigaction action {};
    action.sa_handler = ReportAndPassOn;
    sigaction(SIGTERM, &action, &handlerOnTop.previous);
    terminal.reset();
    Report(report, "r");
    for (;;) pause();
  });
  ASSERT_EQ(child.Report(1), "r");
  child.Kill(SIGTERM);
  EXPECT_EQ(child.Report(1), "h");
  int status = child.Status();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(SameModes(child.Modes(), child.before));
}

TEST(TerminalModes, CtrlCEndsTheProgramUntilBreakIsIgnored) {
  PtyChild child(OpenAndWait);
  ASSERT_EQ(child.Report(1), "r");
  child.Type("\x03");
  int status = child.Status();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_TRUE(SameModes(child.Modes(), child.before));
}

TEST(Terminal, KeysAreReadRawAndANormalEndRestoresTheModes) {
  PtyChild child([](int report) { ReportKeys(report, 6); });
  ASSERT_EQ(child.Report(1), "r");
  ExpectRaw(child.Modes(), false);
  // Ctrl-C is a key now. A lone Esc comes through once the terminal has been quiet.
  child.Type("\x03\x1b[A\r\x1b");
  EXPECT_EQ(child.Report(5), std::string("\x03\x00\x48\x0d\x1b", 5));
  child.Type("\xc3\xa9");
  EXPECT_EQ(child.Report(1), "\x82");
  int status = child.Status();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(SameModes(child.Modes(), child.before));
  // Painted at the first wait: frame and title in colour, the cursor below them at the end.
  EXPECT_NE(child.output.find(clearTerminal), std::string::npos);
  EXPECT_NE(child.output.find(yellowOnRed + "┌─ KALDRIX ─┐"), std::string::npos);
  EXPECT_EQ(child.output.substr(child.output.rfind("\x1b[3;1H")),
            "\x1b[3;1H" + showCursor + defaultColours + showCursor);
}

// An Esc typed ahead is a key at the next poll that may not wait, as one typed while the
// program waits: otherwise a drawing shorter than the Esc timeout could not be stopped.
TEST(Terminal, AnEscTypedAheadReachesAPollThatDoesNotWait) {
  PtyChild child([](int report) {
    std::unique_ptr<Terminal> terminal = Terminal::Open();
    Report(report, "r");
    // The same terminal, only to see that the Esc is there before the poll.
    pollfd typed{open("/dev/tty", O_RDONLY | O_NOCTTY), POLLIN, 0};
    poll(&typed, 1, 5000);
    Keyboard keyboard;
    terminal->ReadKeys(keyboard, 0);
    Report(report, keyboard.Empty() ? "-" : std::string(1, char(keyboard.Pop())));
  });
  ASSERT_EQ(child.Report(1), "r");
  child.Type("\x1b");
  EXPECT_EQ(child.Report(1), "\x1b");
}

TEST(Terminal, AHangUpIsEscSoTheRunEnds) {
  PtyChild child([](int report) {
    signal(SIGHUP, SIG_IGN);  // so that the child outlives the hang-up and can tell what it read
    ReportKeys(report, 1);
  });
  ASSERT_EQ(child.Report(1), "r");
  child.HangUp();
  EXPECT_EQ(child.Report(1), "\x1b");
  int status = child.Status();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
