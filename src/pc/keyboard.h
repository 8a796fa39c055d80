#pragma once

#include <cstdint>
#include <deque>

// The BIOS keyboard buffer as DOS programs read it: a key with a character gives its code, a key
// without one gives 0 followed by its scan code.
class Keyboard {
 public:
  static constexpr uint8_t escape = 27;
  static constexpr uint8_t enter = 13;

  // Queues a key that has a character code.
  void Push(uint8_t character) { queue_.push_back(character); }
  // Queues an extended key (arrows, function keys): 0, then its scan code.
  void PushExtended(uint8_t scanCode) {
    queue_.push_back(0);
    queue_.push_back(scanCode);
  }
  bool Empty() const { return queue_.empty(); }
  // Takes the next byte; the queue must not be empty.
  uint8_t Pop() {
    uint8_t code = queue_.front();
    queue_.pop_front();
    return code;
  }

 private:
  std::deque<uint8_t> queue_;
};
