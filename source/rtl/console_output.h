// What QOUT, QQOUT and OUTSTD print besides the screen: the text form of
// values, and the alternate, extra and printer files.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "frame/value.h"

namespace cnm {

// The text form of a value as QOUT prints it: character values unchanged,
// logical values ".T." / ".F.", numbers as STR gives them, dates by the
// DateFormat setting (dateText of frame/date.h), nil "NIL", arrays "{...}", code blocks "{||...}".
std::string displayText(const Value& v);
// The values' texts separated by one blank.
std::string joinValues(std::span<const Value> values);

// The files an output goes to besides the screen. A file is opened (created
// empty, replacing an old one) the first time text goes to it, under the
// name its setting holds then; a new name closes the old file.
//   alternate: while Alternate is on and AltFile names a file
//   extra:     while ExtraFile names a file
//   printer:   while Printer is on and PrintFile names a file; "PRN" and
//              "LPT1".."LPT3" name a printer device, which this system
//              does not have, so nothing is printed then
// `text` goes to each; the printer gets `printerText`.
void writeOutputFiles(std::string_view text, std::string_view printerText);
// Closes every file above.
void closeOutputFiles();

}  // namespace cnm
