// The keyboard: the type-ahead ring, the reader that takes one input event
// at a time from the console device, the polls, the cancel keys and INKEY
// (declared in rtl/console.h).
//
// Reading one key (0: none):
//   1. a raised break flag (a break event of the console device) gives the
//      break key 256;
//   2. otherwise the next input event is taken from the event source;
//   3. mouse events give their code only when the event mask has their bit;
//      keys always give theirs. A mouse event sets MROW and MCOL.
//
// A wait with a wider mask (the failure box asks for mouse events) may
// leave mouse codes in the type-ahead buffer: a later INKEY passes over
// those its own mask does not ask for, so they neither end its wait nor
// come out of it.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/console_device.h"

namespace cnm {

// The type-ahead buffer: a ring of `size` slots with a read and a write
// index; equal indices mean empty, so it holds size - 1 keys. A key put into
// a full ring is dropped. A size of 0 (or less) gives a single slot.
class KeyRing {
 public:
  explicit KeyRing(int size = 50);
  // False when the key was dropped.
  bool put(int key);
  // The oldest key, removed; 0 when empty.
  int take();
  // The oldest key, left in place; 0 when empty.
  int peek() const;
  bool empty() const;
  size_t count() const;
  size_t capacity() const;
  int size() const { return size_; }

 private:
  int size_;
  std::vector<int> slots_;
  size_t read_ = 0, write_ = 0;
  bool single_;
  int singleKey_ = 0;
};

// Where the reader gets input events: the next one, without waiting; an
// event of kind kNone when nothing waits.
using EventSource = std::function<InputEvent()>;

// Connects the keyboard to an event source (the console device; tests use
// a fake). An empty source means no keyboard: no key ever comes, only the
// break key.
void keyboardAttach(EventSource source);
void keyboardDetach();
bool keyboardPresent();
// Empties the ring and clears the break flag (tests).
void keyboardReset();

// One key from the reader (steps above), or 0.
int readKey(int eventMask);
// Reads one key and stores it (INKEY's poll): the break key and Alt+C end
// the run when Cancel is on and are stored as 3 (without Cancel the break
// key is dropped and Alt+C stays a key); Alt+D is dropped when Debug is on.
void pollKeyboard(int eventMask);
// The frame's poll on procedure entries: the break key and Alt+C end the run
// when Cancel is on (and are dropped otherwise), Alt+D is dropped, any other
// key is stored.
void entryPoll();
// Writes the "Cancelled at: " lines to the error output and requests quit.
void cancelRun();

}  // namespace cnm
