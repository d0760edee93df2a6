/*
 * Makes the printed text of values and copies output to up to three files chosen by the settings.
 * The settings are read again on each call, so a changed file name takes effect at the next write,
 * and a file whose switch is turned off stays open and continues where it stopped. The three file
 * objects last for the whole process until closeOutputFiles resets them.
 */
#include "rtl/console_output.h"

#include <cctype>

#include "frame/date.h"
#include "frame/settings.h"
#include "platform/file.h"
#include "rtl/text.h"

namespace cnm {
namespace {

struct OutputFile {
  std::string name;  // the name it was opened under; empty: closed
  File file;
  // Offset of the next write; it advances only when a write succeeds.
  uint64_t end = 0;
  bool failed = false;  // creating it failed: not tried again under this name

  // Callers must pass a non-empty name, because an empty one matches the closed state and skips
  // the create.
  void write(const std::string& wanted, std::string_view text) {
    if (wanted != name) {
      file.close();
      name = wanted;
      end = 0;
      int os = 0;
      failed = !file.create(name, &os);
    }
    // This test follows the create, so even an empty text brings the file into being.
    if (failed || text.empty()) return;
    if (file.writeAt(end, text.data(), text.size())) end += text.size();
  }
  // Forgetting the name makes the next write create the file again, from offset 0, even under the
  // same name.
  void close() {
    file.close();
    name.clear();
    failed = false;
  }
};

OutputFile g_alternate, g_extra, g_printer;

// Case and trailing colons don't matter: "lpt1:" becomes "LPT1" and matches.
bool isPrinterDevice(const std::string& name) {
  std::string up;
  for (char c : name) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  while (!up.empty() && up.back() == ':') up.pop_back();
  return up == "PRN" || up == "LPT1" || up == "LPT2" || up == "LPT3";
}

}  // namespace

std::string displayText(const Value& v) {
  switch (v.type()) {
    case Type::kCharacter: return v.str();
    case Type::kLogical: return v.asLogical() ? ".T." : ".F.";
    case Type::kNumber: return STR(v).str();
    case Type::kDate: return dateText(v.dayNumber(), settings().DateFormat);
    case Type::kArray: return "{...}";
    case Type::kBlock: return "{||...}";
    default: return "NIL";
  }
}

std::string joinValues(std::span<const Value> values) {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += ' ';
    out += displayText(values[i]);
  }
  return out;
}

void writeOutputFiles(std::string_view text, std::string_view printerText) {
  const Settings& s = settings();
  if (s.Alternate && !s.AltFile.empty()) g_alternate.write(s.AltFile, text);
  if (!s.ExtraFile.empty()) g_extra.write(s.ExtraFile, text);
  if (s.Printer && !s.PrintFile.empty() && !isPrinterDevice(s.PrintFile)) g_printer.write(s.PrintFile, printerText);
}

void closeOutputFiles() {
  g_alternate.close();
  g_extra.close();
  g_printer.close();
}

}  // namespace cnm
