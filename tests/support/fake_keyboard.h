// A keyboard for tests: input events queued by the test, handed to the
// keyboard one at a time as the console device would.
#pragma once

#include <deque>
#include <functional>

#include "platform/console_device.h"
#include "rtl/keyboard.h"

namespace cnm::test {

class FakeKeyboard {
 public:
  // Attaches the queue as the keyboard's event source; `onRead`, when given,
  // runs before every read.
  void attach(std::function<void()> onRead = nullptr) {
    onRead_ = std::move(onRead);
    keyboardAttach([this] {
      if (onRead_) onRead_();
      if (events_.empty()) return InputEvent{};
      InputEvent ev = events_.front();
      events_.pop_front();
      return ev;
    });
  }
  void press(int code) { events_.push_back(InputEvent{InputEvent::kKey, code, 0, 0, 0}); }
  // A mouse event with its event-mask bit, at a 0-based position.
  void mouse(int code, int mask, int row, int col) {
    events_.push_back(InputEvent{InputEvent::kMouse, code, mask, row, col});
  }
  void clear() { events_.clear(); }

 private:
  std::deque<InputEvent> events_;
  std::function<void()> onRead_;
};

}  // namespace cnm::test
