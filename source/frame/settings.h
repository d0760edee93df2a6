// The settings record: process-wide settings, each with a number, filled
// with their defaults at start-up. The job never changes one; tests do.
#pragma once

#include <optional>
#include <string>

#include "frame/value.h"

namespace cnm {

// Setting numbers, as SET() reads and writes them.
enum class SettingId : int {
  kExact = 1,
  kFixed = 2,
  kDecimals = 3,
  kDateFormat = 4,
  kEpoch = 5,
  kPath = 6,
  kDefault = 7,
  kExclusive = 8,
  kSoftSeek = 9,
  kUnique = 10,
  kDeleted = 11,
  kCancel = 12,
  kDebug = 13,
  kKeyBufferSize = 14,
  kColor = 15,
  kCursor = 16,
  kConsole = 17,
  kAlternate = 18,
  kAltFile = 19,
  kDevice = 20,
  kExtra = 21,
  kExtraFile = 22,
  kPrinter = 23,
  kPrintFile = 24,
  kMargin = 25,
  kBell = 26,
  kConfirm = 27,
  kEscape = 28,
  kInsert = 29,
  kIntensity = 31,
  kScoreboard = 32,
  kDelimeters = 33,
  kDelimchars = 34,
  kWrap = 35,
  kMessage = 36,
  kMCenter = 37,
  kKeyEventMask = 39,
  kStrictRead = 43,
  kShareMode = 47,
  kFileNameCase = 105,
  kDirNameCase = 106,
  kPathSeparator = 107,
  kErrorLoopLimit = 108,
  kLockScheme = 110,
  kTrimFileNames = 112,
  kCommitToDisk = 116,
  kErrorLogFile = 119,
};

struct Settings {
  bool Exact = false;
  bool Fixed = false;
  int Decimals = 2;
  std::string DateFormat = "mm/dd/yy";
  int Epoch = 1900;
  std::string Path;
  std::string Default;
  bool Exclusive = true;
  bool SoftSeek = false;
  bool Unique = false;
  bool Deleted = false;
  bool Cancel = true;
  bool Debug = false;
  int KeyBufferSize = 50;
  std::string Color = "W/N,N/W,N/N,N/N,N/W";
  int Cursor = 1;
  bool Console = true;
  bool Alternate = false;
  std::string AltFile;  // none: reads as the empty text
  std::string Device = "SCREEN";
  bool Extra = false;
  std::string ExtraFile;
  bool Printer = false;
  std::string PrintFile = "PRN";
  int Margin = 0;
  bool Bell = false;
  bool Confirm = false;
  bool Escape = true;
  bool Insert = false;
  bool Intensity = true;
  bool Scoreboard = true;
  bool Delimeters = false;
  std::string Delimchars = "::";
  bool Wrap = false;
  int Message = 0;
  bool MCenter = false;
  int KeyEventMask = 128;
  bool StrictRead = false;
  int ShareMode = 0;
  int FileNameCase = 0;
  int DirNameCase = 0;
  std::string PathSeparator = "\\";
  int ErrorLoopLimit = 8;
  int LockScheme = 0;
  bool TrimFileNames = false;
  bool CommitToDisk = true;
  std::string ErrorLogFile = "error.log";
  bool ErrorLogAppend = false;
};

// The one settings record of the process.
Settings& settings();

// Fills the settings record with its defaults (start-up step 3; frame.cpp
// lists the steps).
void resetSettings();

// SET(number [, new value]): gives the setting's value before the call and,
// when a value of the setting's kind is given, stores it. An unknown number
// gives nil.
Value SET(int number, const std::optional<Value>& newValue = std::nullopt);

}  // namespace cnm
