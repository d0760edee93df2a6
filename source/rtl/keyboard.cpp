/*
 * Turns input events into key codes and buffers them until INKEY takes them. The state is one
 * shared record, made on first use, that holds the event source, the type-ahead ring and the last
 * mouse position. The polls read one event through readKey, act on the cancel and debug keys, and
 * put what remains into the ring. INKEY repeats poll, check and short sleep until a key its mask
 * asks for waits, the time is up or a quit is requested. An event source must be attached before
 * ordinary keys can arrive, but the break flag works without one.
 */
#include "rtl/keyboard.h"

#include <cstdio>
#include <string>

#include "frame/callchain.h"
#include "frame/frame.h"
#include "frame/settings.h"
#include "platform/clock.h"
#include "platform/console_device.h"
#include "rtl/console.h"

namespace cnm {

// ---- The ring ----------------------------------------------------------------

KeyRing::KeyRing(int size) : size_(size), single_(size <= 0) {
  if (!single_) slots_.assign(static_cast<size_t>(size), 0);
}

bool KeyRing::put(int key) {
  if (single_) {
    // Zero marks the single slot as free, so a key code of 0 cannot be held here.
    if (singleKey_ != 0) return false;
    singleKey_ = key;
    return true;
  }
  // One slot stays unused so that a full ring differs from an empty one, where the indices are
  // equal. With 50 slots, write 49 and read 0, the next index wraps to 0 and the key is refused.
  size_t next = (write_ + 1) % slots_.size();
  if (next == read_) return false;
  slots_[write_] = key;
  write_ = next;
  return true;
}

int KeyRing::take() {
  if (single_) {
    int k = singleKey_;
    singleKey_ = 0;
    return k;
  }
  if (read_ == write_) return 0;
  int k = slots_[read_];
  read_ = (read_ + 1) % slots_.size();
  return k;
}

int KeyRing::peek() const {
  if (single_) return singleKey_;
  return read_ == write_ ? 0 : slots_[read_];
}

bool KeyRing::empty() const { return single_ ? singleKey_ == 0 : read_ == write_; }

size_t KeyRing::count() const {
  if (single_) return singleKey_ != 0;
  // Adding the size first keeps the unsigned difference from wrapping: with 50 slots, write 3 and
  // read 48 it gives 5 keys.
  return (write_ + slots_.size() - read_) % slots_.size();
}

size_t KeyRing::capacity() const { return single_ ? 1 : slots_.size() - 1; }

// ---- The reader ----------------------------------------------------------------

namespace {

struct KeyboardState {
  EventSource source;
  KeyRing ring{50};
  int mouseRow = 0, mouseCol = 0;
};

KeyboardState& kb() {
  static KeyboardState state;
  return state;
}

// The ring follows the KeyBufferSize setting; a new size keeps what fits.
KeyRing& ring() {
  KeyboardState& s = kb();
  // Keys move over oldest first. When the new ring is smaller, put refuses those that no longer
  // fit, so the newest are lost.
  if (s.ring.size() != settings().KeyBufferSize) {
    KeyRing fresh(settings().KeyBufferSize);
    while (!s.ring.empty()) fresh.put(s.ring.take());
    s.ring = std::move(fresh);
  }
  return s.ring;
}

}  // namespace

void keyboardAttach(EventSource source) { kb().source = std::move(source); }

void keyboardDetach() { kb().source = nullptr; }

bool keyboardPresent() { return static_cast<bool>(kb().source); }

void keyboardReset() {
  kb().ring = KeyRing(settings().KeyBufferSize);
  kb().mouseRow = kb().mouseCol = 0;
  // Taking the break flag clears it; the result is not needed.
  consoleDeviceTakeBreak();
}

int readKey(int eventMask) {
  if (consoleDeviceTakeBreak()) return key::kBreak;
  KeyboardState& s = kb();
  if (!s.source) return 0;
  InputEvent ev = s.source();
  switch (ev.kind) {
    case InputEvent::kKey:
      return ev.code;
    case InputEvent::kMouse:
      // The position is stored before the mask is tested, so MROW and MCOL also follow events
      // whose code is held back.
      s.mouseRow = ev.row;
      s.mouseCol = ev.col;
      return (eventMask & ev.mask) ? ev.code : 0;
    default:
      return 0;
  }
}

void cancelRun() {
  std::string out = "\n";
  char line[512];
  std::snprintf(line, sizeof line, "Cancelled at: %s (%i)\n", PROCNAME(0).c_str(), PROCLINE(0));
  out += line;
  // Level 0 is already in the first line. The walk goes outward until PROCNAME gives an empty
  // name.
  for (int level = 1;; ++level) {
    std::string name = PROCNAME(level);
    if (name.empty()) break;
    std::snprintf(line, sizeof line, "%s (%u)\n", name.c_str(), static_cast<unsigned>(PROCLINE(level)));
    out += line;
  }
  writeErrorOutput(out);
  internal::QUIT();
}

void pollKeyboard(int eventMask) {
  int k = readKey(eventMask);
  if (k == 0) return;
  if (k == key::kBreak || k == key::kAltC) {
    if (settings().Cancel) {
      cancelRun();
      k = key::kCtrlC;
    } else if (k == key::kBreak) {
      return;
    }
  } else if (k == key::kAltD && settings().Debug) {
    return;
  }
  ring().put(k);
}

void entryPoll() {
  int k = readKey(settings().KeyEventMask);
  if (k == 0 || k == key::kAltD) return;
  if (k == key::kBreak || k == key::kAltC) {
    if (settings().Cancel) cancelRun();
    return;
  }
  ring().put(k);
}

bool putKey(int key) { return ring().put(key); }

int MROW() { return kb().mouseRow; }
int MCOL() { return kb().mouseCol; }

// ---- INKEY -----------------------------------------------------------------------

namespace {
constexpr unsigned kPollSleepMs = 20;

// Whether a key that `mask` asks for waits in the buffer; mouse codes
// before it that the mask does not ask for are dropped.
bool keyWaiting(int mask) {
  // Key codes have the bit kKeyboardMask, so a mask without 128 discards them from the ring as
  // well.
  KeyRing& r = ring();
  while (!r.empty() && !(key::maskBit(r.peek()) & mask)) r.take();
  return !r.empty();
}
}  // namespace

int INKEY(std::optional<double> seconds, std::optional<int> eventMask) {
  ProcScope scope("INKEY");
  int mask = eventMask.value_or(settings().KeyEventMask);
  if (seconds) {
    // Seconds become milliseconds: 0.5 gives 500 and a timed wait. Anything below 1, such as 0 or
    // a negative number, selects the wait without a limit.
    double limit = *seconds * 1000;
    pollKeyboard(mask);
    if (limit >= 1) {
      uint64_t start = elapsedMs();
      while (!keyWaiting(mask) && static_cast<double>(elapsedMs() - start) < limit) {
        if (quitRequested()) return 0;
        sleepMs(kPollSleepMs);
        pollKeyboard(mask);
      }
    } else if (keyboardPresent()) {
      // Without a keyboard this wait could never end: it is no wait then.
      while (!keyWaiting(mask)) {
        if (quitRequested()) return 0;
        sleepMs(kPollSleepMs);
        pollKeyboard(mask);
      }
    }
    // The poll may have just stored the cancel key and requested the quit; the caller then gets 0,
    // not that key.
    if (quitRequested()) return 0;
  }
  // Without a seconds argument this is the only poll, so INKEY looks once and returns at once.
  pollKeyboard(mask);
  return keyWaiting(mask) ? ring().take() : 0;
}

}  // namespace cnm
