#include "host/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>

#include "host/cp437.h"
#include "pc/ending_signals.h"
#include "pc/keyboard.h"

namespace {

constexpr uint8_t escapeByte = 0x1B;
constexpr uint8_t deleteByte = 0x7F;  // what most terminals send for Backspace
constexpr uint8_t backspace = 8;
// Longer input is garbage, not a key: it is dropped rather than kept back without end.
constexpr size_t longestSequence = 32;

// PC scan codes of the keys without a character.
namespace scan {
constexpr uint8_t f1 = 0x3B, f2 = 0x3C, f3 = 0x3D, f4 = 0x3E, f5 = 0x3F, f6 = 0x40, f7 = 0x41,
                  f8 = 0x42, f9 = 0x43, f10 = 0x44, f11 = 0x85, f12 = 0x86;
constexpr uint8_t home = 0x47, up = 0x48, pageUp = 0x49, left = 0x4B, right = 0x4D, end = 0x4F,
                  down = 0x50, pageDown = 0x51, insert = 0x52, del = 0x53;
}  // namespace scan

enum class SequenceState { unfinished, complete, broken };

// How far `sequence` (ESC, then '[' or 'O', then what came so far) has got. Parameter bytes
// (digits, ';' and the like) lead to one final byte; a control byte inside makes it broken.
// The Linux console's F1-F5 are ESC [ [ and one letter.
SequenceState ExamineSequence(std::string_view sequence) {
  size_t start = sequence.substr(1, 2) == "[[" ? 3 : 2;
  for (size_t i = start; i < sequence.size(); ++i) {
    auto byte = static_cast<uint8_t>(sequence[i]);
    if (byte < 0x20 || byte > 0x7E) return SequenceState::broken;
    if (start == 3 || byte < 0x30 || byte > 0x3F) return SequenceState::complete;
  }
  return SequenceState::unfinished;
}

// The key of a sequence with a letter at its end: the same for CSI and SS3, with or without
// modifier parameters (xterm's ESC [ 1 ; 5 A is Ctrl-Up).
uint8_t ScanCodeOfLetter(char letter) {
  switch (letter) {
    case 'A':
      return scan::up;
    case 'B':
      return scan::down;
    case 'C':
      return scan::right;
    case 'D':
      return scan::left;
    case 'H':
      return scan::home;
    case 'F':
      return scan::end;
    case 'P':
      return scan::f1;
    case 'Q':
      return scan::f2;
    case 'R':
      return scan::f3;
    case 'S':
      return scan::f4;
    default:
      return 0;
  }
}

// The key of ESC [ n ~ (vt220, tmux/screen, rxvt, Linux console).
uint8_t ScanCodeOfNumber(int number) {
  switch (number) {
    case 1:
    case 7:
      return scan::home;
    case 2:
      return scan::insert;
    case 3:
      return scan::del;
    case 4:
    case 8:
      return scan::end;
    case 5:
      return scan::pageUp;
    case 6:
      return scan::pageDown;
    case 11:
      return scan::f1;
    case 12:
      return scan::f2;
    case 13:
      return scan::f3;
    case 14:
      return scan::f4;
    case 15:
      return scan::f5;
    case 17:
      return scan::f6;
    case 18:
      return scan::f7;
    case 19:
      return scan::f8;
    case 20:
      return scan::f9;
    case 21:
      return scan::f10;
    case 23:
      return scan::f11;
    case 24:
      return scan::f12;
    default:
      return 0;
  }
}

// The scan code of a complete sequence, or 0 for a key the PC has no code for here.
uint8_t ScanCodeOfSequence(std::string_view sequence) {
  if (sequence.substr(1, 2) == "[[") {
    char letter = sequence[3];
    return letter >= 'A' && letter <= 'E' ? static_cast<uint8_t>(scan::f1 + (letter - 'A')) : 0;
  }
  std::string_view parameters = sequence.substr(2, sequence.size() - 3);
  char final = sequence.back();
  if (parameters.find_first_not_of("0123456789;") != std::string_view::npos) return 0;
  if (final != '~') return ScanCodeOfLetter(final);
  if (sequence[1] != '[') return 0;
  int number = 0;
  for (char digit : parameters.substr(0, parameters.find(';'))) {
    number = std::min(number * 10 + (digit - '0'), 1000);
  }
  return ScanCodeOfNumber(number);
}

// The length of a UTF-8 character from its first byte; 0 when it cannot start one.
size_t Utf8Length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

char32_t DecodeUtf8(std::string_view bytes) {
  static constexpr uint8_t leadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
  char32_t character = static_cast<uint8_t>(bytes[0]) & leadMask[bytes.size()];
  for (char byte : bytes.substr(1)) character = (character << 6) | (byte & 0x3F);
  return character;
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, Keyboard& keyboard) {
  for (char byte : bytes) Take(static_cast<uint8_t>(byte), keyboard);
}

void KeyDecoder::Flush(Keyboard& keyboard) {
  if (pending_.size() == 1 && pending_[0] == escapeByte) keyboard.Push(Keyboard::escape);
  pending_.clear();
}

void KeyDecoder::Take(uint8_t byte, Keyboard& keyboard) {
  if (!pending_.empty()) {
    if (pending_[0] == static_cast<char>(escapeByte)) {
      TakeEscapeByte(byte, keyboard);
    } else {
      TakeUtf8Byte(byte, keyboard);
    }
  } else if (byte == escapeByte || Utf8Length(byte) > 0) {
    pending_ = static_cast<char>(byte);
  } else if (byte == deleteByte) {
    keyboard.Push(backspace);
  } else if (byte < 0x80) {
    PushByteKey(keyboard, byte);
  }
  // A byte from 80h up that cannot start a UTF-8 character is dropped.
}

void KeyDecoder::TakeEscapeByte(uint8_t byte, Keyboard& keyboard) {
  if (pending_.size() == 1) {
    if (byte == escapeByte) {
      // Esc twice: the first is a key, the second may start a sequence.
      keyboard.Push(Keyboard::escape);
    } else if (byte == '[' || byte == 'O') {
      pending_ += static_cast<char>(byte);
    } else {
      pending_.clear();  // Alt with a key: no code for it here
    }
    return;
  }
  pending_ += static_cast<char>(byte);
  switch (ExamineSequence(pending_)) {
    case SequenceState::unfinished:
      if (pending_.size() > longestSequence) pending_.clear();
      return;
    case SequenceState::complete:
      if (uint8_t scanCode = ScanCodeOfSequence(pending_)) keyboard.PushExtended(scanCode);
      pending_.clear();
      return;
    case SequenceState::broken:
      // The byte that broke it (a control key, a new Esc) is a key of its own.
      pending_.clear();
      Take(byte, keyboard);
      return;
  }
}

void KeyDecoder::TakeUtf8Byte(uint8_t byte, Keyboard& keyboard) {
  if ((byte & 0xC0) != 0x80) {
    pending_.clear();  // a character cut short is dropped; the byte starts afresh
    Take(byte, keyboard);
    return;
  }
  pending_ += static_cast<char>(byte);
  if (pending_.size() < Utf8Length(static_cast<uint8_t>(pending_[0]))) return;
  std::optional<uint8_t> code = UnicodeToCp437(DecodeUtf8(pending_));
  pending_.clear();
  // Byte 0 would be taken for the prefix of an extended key.
  if (code && *code != 0) keyboard.Push(*code);
}

namespace {

// PC colour numbers (blue is 1, red 4) in ANSI's order (red is 1, blue 4).
constexpr int ansiColourOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string CursorTo(int column, int row) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace

std::string AttributeSgr(uint8_t attribute) {
  if (attribute == 0x07) return "\x1b[0m";
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  std::string sgr = "\x1b[0;" +
                    std::to_string((foreground < 8 ? 30 : 90) + ansiColourOf[foreground & 7]) +
                    ";" + std::to_string(40 + ansiColourOf[background]);
  if (attribute & 0x80) sgr += ";5";
  return sgr + "m";
}

std::string ScreenPainter::Paint(const TextScreen& screen, TerminalSize size) {
  std::string out;
  if (!shown_ || size != shownSize_) {
    // A cleared terminal shows blanks in its default colours, which stand for 07h.
    out = "\x1b[0m\x1b[H\x1b[2J";
    shown_.emplace();
    shownSize_ = size;
    placedColumn_ = 0;
  }
  const int columns = std::min(size.columns, TextScreen::columns);
  const int rows = std::min(size.rows, TextScreen::rows);
  std::string cells;
  int attribute = -1;
  int nextColumn = 0;
  int nextRow = 0;  // where the terminal's cursor is after the last cell written
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const Cell& cell = screen.At(column, row);
      if (cell == shown_->At(column, row)) continue;
      if (column != nextColumn || row != nextRow) cells += CursorTo(column, row);
      if (cell.attribute != attribute) {
        attribute = cell.attribute;
        cells += AttributeSgr(cell.attribute);
      }
      AppendUtf8(cells, Cp437ToUnicode(cell.character));
      nextColumn = column + 1;
      nextRow = row;
    }
  }
  shown_ = screen;
  if (!cells.empty()) out += "\x1b[?25l" + cells + "\x1b[0m";
  const int cursorColumn = std::clamp<int>(screen.cursorColumn, 1, columns);
  const int cursorRow = std::clamp<int>(screen.cursorRow, 1, rows);
  if (!out.empty() || cursorColumn != placedColumn_ || cursorRow != placedRow_) {
    out += CursorTo(cursorColumn, cursorRow) + "\x1b[?25h";
    placedColumn_ = cursorColumn;
    placedRow_ = cursorRow;
  }
  return out;
}

namespace {

// Written when the program leaves the terminal. On an abrupt end (a signal, an exit from inside a
// library) it starts with CAN, which abandons an escape sequence that may have been cut in half.
constexpr char resetCodes[] = "\x1b[0m\x1b[?25h";
constexpr char abruptResetCodes[] = "\x18\x1b[0m\x1b[?25h";

// What the signal handler and the exit handler need. A handler can reach no object, so this one
// piece of state is static; it is filled before the handlers are installed.
struct SignalRestore {
  int fd = -1;
  termios found{};
  volatile sig_atomic_t armed = 0;
  EndingSignalHandler handler;
  bool exitHandlerRegistered = false;
} signalRestore;

// Async-signal-safe: only tcsetattr and write.
void RestoreAbruptly() {
  if (!signalRestore.armed) return;
  signalRestore.armed = 0;
  ssize_t ignored = write(signalRestore.fd, abruptResetCodes, sizeof abruptResetCodes - 1);
  (void)ignored;
  tcsetattr(signalRestore.fd, TCSANOW, &signalRestore.found);
}

// Async-signal-safe: only tcsetattr, write, sigaction and raise.
void RestoreAndResignal(int signal) {
  int savedErrno = errno;
  RestoreAbruptly();
  PassSignalOn(signalRestore.handler, signal);
  errno = savedErrno;
}

void InstallSignalRestore(int fd, const termios& found) {
  signalRestore.fd = fd;
  signalRestore.found = found;
  signalRestore.armed = 1;
  // A library may end the program with exit() (Xlib does when its display goes away): the
  // objects on the stack are then never destroyed, but the exit handlers run.
  if (!signalRestore.exitHandlerRegistered) {
    signalRestore.exitHandlerRegistered = std::atexit(RestoreAbruptly) == 0;
  }
  InstallEndingSignalHandler(signalRestore.handler, RestoreAndResignal, 0);
}

void RemoveSignalRestore() {
  signalRestore.armed = 0;
  RemoveEndingSignalHandler(signalRestore.handler);
}

}  // namespace

TerminalModes::TerminalModes(int fd, const termios& found) : fd_(fd), raw_(found), found_(found) {
  raw_.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw_.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
  raw_.c_cc[VMIN] = 1;
  raw_.c_cc[VTIME] = 0;
  InstallSignalRestore(fd_, found_);
  tcsetattr(fd_, TCSADRAIN, &raw_);
}

void TerminalModes::IgnoreBreak() {
  raw_.c_lflag &= ~ISIG;
  if (active_) tcsetattr(fd_, TCSADRAIN, &raw_);
}

void TerminalModes::Restore() {
  if (!active_) return;
  active_ = false;
  // The handler stays armed until the modes are back, so a signal in between still restores.
  WriteAll(fd_, resetCodes);
  tcsetattr(fd_, TCSADRAIN, &found_);
  RemoveSignalRestore();
}

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left of `totalMs` from `start`; -1 (no limit) stays -1.
int MsLeft(Clock::time_point start, int totalMs) {
  if (totalMs < 0) return -1;
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  return elapsed.count() >= totalMs ? 0 : totalMs - static_cast<int>(elapsed.count());
}

// True when `fd` has input, or has hung up, within `timeoutMs`.
bool WaitForInput(int fd, int timeoutMs) {
  pollfd input{fd, POLLIN, 0};
  return poll(&input, 1, timeoutMs) > 0;
}

}  // namespace

std::unique_ptr<Terminal> Terminal::Open() {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  termios found;
  if (tcgetattr(fd, &found) != 0) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<Terminal>(new Terminal(fd, found));
}

Terminal::Terminal(int fd, const termios& found) : fd_(fd), modes_(fd, found) {}

Terminal::~Terminal() {
  modes_.Restore();
  close(fd_);
}

void Terminal::ShowWhileBusy(const TextScreen& screen) {
  if (Clock::now() - lastPaint_ >= std::chrono::milliseconds(busyPaintMs)) Paint(screen);
}

bool Terminal::ReadKeys(Keyboard& keyboard, int timeoutMs) {
  const Clock::time_point start = Clock::now();
  while (!inputEnded_) {
    int waitMs = keyboard.Empty() ? MsLeft(start, timeoutMs) : 0;
    // A key that has begun is finished before the call returns, even when the caller may not
    // wait: an Esc typed ahead of a drawing shorter than the timeout would otherwise still be
    // held back when the drawing ends, and the drawing could not be stopped.
    if (decoder_.Pending()) waitMs = MsLeft(lastByte_, escapeTimeoutMs);
    if (WaitForInput(fd_, waitMs)) {
      ReadInput(keyboard);
    } else if (decoder_.Pending() && MsLeft(lastByte_, escapeTimeoutMs) == 0) {
      decoder_.Flush(keyboard);
    }
    if (decoder_.Pending()) continue;
    if (!keyboard.Empty() || MsLeft(start, timeoutMs) == 0) return true;
  }
  return false;
}

void Terminal::Bell() {
  WriteAll(fd_, "\a");
}

void Terminal::End(const TextScreen& screen) {
  Paint(screen);
  modes_.Restore();
}

void Terminal::Paint(const TextScreen& screen) {
  WriteAll(fd_, painter_.Paint(screen, Size()));
  lastPaint_ = Clock::now();
}

TerminalSize Terminal::Size() const {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return {};
  return {size.ws_col, size.ws_row};
}

void Terminal::ReadInput(Keyboard& keyboard) {
  char bytes[256];
  ssize_t count = read(fd_, bytes, sizeof bytes);
  if (count > 0) {
    decoder_.Feed(std::string_view(bytes, static_cast<size_t>(count)), keyboard);
    lastByte_ = Clock::now();
    return;
  }
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
  // The terminal has hung up: no key can come any more.
  decoder_.Flush(keyboard);
  inputEnded_ = true;
  modes_.Restore();
}
