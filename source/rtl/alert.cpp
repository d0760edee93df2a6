// ALERT on the console: draws the box, runs the key loop, puts the screen
// back as it was.
#include <string>
#include <vector>

#include "frame/frame.h"
#include "frame/switches.h"
#include "rtl/alert.h"
#include "rtl/console.h"
#include "rtl/errorsys.h"
#include "rtl/keyboard.h"

namespace cnm {
namespace {

// Without a keyboard (no terminal) no key can ever come.
bool keysCanCome() { return keyboardPresent(); }

void drawButtons(const AlertLayout& box, int current) {
  for (size_t i = 0; i < box.choices.size(); ++i)
    DISPOUTAT(box.buttonRow, box.buttonCols[i], " " + box.choices[i] + " ", kAlertBoxColor);
  DISPOUTAT(box.buttonRow, box.buttonCols[current], " " + box.choices[current] + " ", kAlertButtonColor);
}

std::vector<std::string> choiceTexts(const Value& choices) {
  std::vector<std::string> texts;
  if (!choices.isArray()) return texts;
  for (const Value& c : choices.items())
    if (c.isText()) texts.push_back(c.str());
  return texts;
}

}  // namespace

Value ALERT(const Value& message, const Value& choices) {
  if (findSwitch("NOALERT")) return Value();
  if (!message.isText()) return Value();
  // Unattended: nobody can answer, so waiting would hang the run for ever.
  if (!keysCanCome()) return Value();

  AlertLayout box = layoutAlert(message.str(), choiceTexts(choices), MAXROW(), MAXCOL());

  const int nesting = DISPCOUNT();
  while (DISPCOUNT() > 0) DISPEND();
  const int row = ROW();
  const int col = COL();
  const int shape = SETCURSOR(0);
  const std::string saved = SAVESCREEN(box.top, box.left, box.bottom, box.right);

  DISPBEGIN();
  DISPBOX(box.top, box.left, box.bottom, box.right, kAlertFrame, kAlertBoxColor);
  for (size_t i = 0; i < box.lines.size(); ++i)
    DISPOUTAT(box.top + 1 + static_cast<int>(i), box.lineCols[i], box.lines[i], kAlertBoxColor);
  int current = 0;
  drawButtons(box, current);
  DISPEND();

  int chosen = 0;
  while (true) {
    int key = INKEY(0, 255);
    if (key == 0 && quitRequested()) break;  // a cancel ends the wait: the run is over
    if (key == 0 && !keysCanCome()) {        // the terminal went away
      chosen = -1;
      break;
    }
    AlertKeyResult r = alertKey(box, key, key == key::kLeftClick ? MROW() : -1,
                                key == key::kLeftClick ? MCOL() : -1, &current, &chosen);
    if (r == AlertKeyResult::kChosen) break;
    if (r == AlertKeyResult::kEscape) {
      chosen = 0;
      break;
    }
    drawButtons(box, current);
  }

  RESTSCREEN(box.top, box.left, box.bottom, box.right, saved);
  SETCURSOR(shape);
  SETPOS(row, col);
  for (int i = 0; i < nesting; ++i) DISPBEGIN();
  return chosen < 0 ? Value() : Value::integer(chosen);
}

}  // namespace cnm
