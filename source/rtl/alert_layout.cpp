// The message box's geometry and key handling, without the console.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "rtl/alert.h"
#include "rtl/console.h"

namespace cnm {
namespace {

// The integer part of x (toward zero), as the box geometry takes it.
int integerPart(double x) { return static_cast<int>(std::trunc(x)); }

void trimTrailingBlanks(std::string* s) {
  while (!s->empty() && s->back() == ' ') s->pop_back();
}

}  // namespace

std::vector<std::string> splitAlertMessage(std::string_view message) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t semi = message.find(';', start);
    std::string_view line = message.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start);
    while (line.size() > kAlertLineLimit) {
      // Break at the last blank or tab of the first kAlertLineLimit characters.
      size_t breakAt = kAlertLineLimit - 1;
      for (size_t i = kAlertLineLimit; i-- > 0;) {
        if (line[i] == ' ' || line[i] == '\t') {
          breakAt = i;
          break;
        }
      }
      std::string head(line.substr(0, breakAt + 1));
      trimTrailingBlanks(&head);
      lines.push_back(std::move(head));
      line.remove_prefix(breakAt + 1);
    }
    lines.emplace_back(line);
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  return lines;
}

AlertLayout layoutAlert(std::string_view message, const std::vector<std::string>& choices, int maxRow, int maxCol) {
  AlertLayout box;
  box.lines = splitAlertMessage(message);
  for (const std::string& c : choices)
    if (!c.empty()) box.choices.push_back(c);
  if (box.choices.empty()) box.choices.push_back("Ok");

  const int lineCount = static_cast<int>(box.lines.size());
  int longest = 0;
  for (const std::string& l : box.lines) longest = std::max(longest, static_cast<int>(l.size()));
  int buttonsWidth = 0;
  for (const std::string& c : box.choices) buttonsWidth += static_cast<int>(c.size()) + 4;

  box.width = std::max(longest + 2 + (lineCount == 1 ? 4 : 0), buttonsWidth + 2);
  box.top = integerPart((maxRow - (lineCount + 4)) / 2.0 + 0.5);
  box.left = integerPart((maxCol - (box.width + 2)) / 2.0 + 0.5);
  box.bottom = box.top + lineCount + 3;
  box.right = box.left + box.width + 1;

  for (const std::string& l : box.lines)
    box.lineCols.push_back(box.left + 1 + integerPart((box.width - static_cast<int>(l.size())) / 2.0 + 0.5));

  box.buttonRow = box.top + lineCount + 2;
  int col = box.left + 2 + integerPart((box.width - buttonsWidth) / 2.0);
  for (const std::string& c : box.choices) {
    box.buttonCols.push_back(col);
    col += static_cast<int>(c.size()) + 4;
  }
  return box;
}

AlertKeyResult alertKey(const AlertLayout& box, int key, int mouseRow, int mouseCol, int* current, int* chosen) {
  const int count = static_cast<int>(box.choices.size());
  switch (key) {
    case key::kEnter:
    case key::kSpace:
      *chosen = *current + 1;
      return AlertKeyResult::kChosen;
    case key::kEsc:
      return AlertKeyResult::kEscape;
    case key::kLeft:
    case key::kShiftTab:
      if (count > 1) *current = *current == 0 ? count - 1 : *current - 1;
      return AlertKeyResult::kNone;
    case key::kRight:
    case key::kTab:
      if (count > 1) *current = *current == count - 1 ? 0 : *current + 1;
      return AlertKeyResult::kNone;
    case key::kLeftClick:
      if (mouseRow != box.buttonRow) return AlertKeyResult::kNone;
      for (int i = 0; i < count; ++i) {
        // The button's blanks belong to it.
        int first = box.buttonCols[i];
        int last = first + static_cast<int>(box.choices[i].size()) + 1;
        if (mouseCol >= first && mouseCol <= last) {
          *current = i;
          *chosen = i + 1;
          return AlertKeyResult::kChosen;
        }
      }
      return AlertKeyResult::kNone;
    default:
      break;
  }
  if (key > 0 && key < 256) {
    int letter = std::toupper(key);
    for (int i = 0; i < count; ++i) {
      if (std::toupper(static_cast<unsigned char>(box.choices[i][0])) == letter) {
        *current = i;
        *chosen = i + 1;
        return AlertKeyResult::kChosen;
      }
    }
  }
  return AlertKeyResult::kNone;
}

}  // namespace cnm
