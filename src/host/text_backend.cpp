#include "host/text_backend.h"

#include <unistd.h>

#include <cerrno>

#include "pc/keyboard.h"

namespace {
// Scan code of Ctrl-2 / Ctrl-@, the key that types NUL on a PC keyboard.
constexpr uint8_t ctrlAtScanCode = 0x03;
}  // namespace

void PushByteKey(Keyboard& keyboard, uint8_t byte) {
  if (byte == '\r' || byte == '\n') {
    keyboard.Push(Keyboard::enter);
  } else if (byte == 0) {
    keyboard.PushExtended(ctrlAtScanCode);
  } else {
    keyboard.Push(byte);
  }
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}
