/*
 * Holds the job's settings in one record and offers two ways to them: direct access by reference
 * through settings(), and access by number through SET. SET finds the number in a table that ties
 * each id to a member of the record, then reads and perhaps writes that member. Both ways work on
 * the same record, so a change made through one is seen at once through the other.
 */
#include "frame/settings.h"

#include <variant>

namespace cnm {
namespace {

Settings g_settings;

using Member = std::variant<bool Settings::*, int Settings::*, std::string Settings::*>;

// The member is kept as a pointer to member, not an address, so a row names a place in the record
// and holds no value that could go stale.
struct Entry {
  SettingId id;
  Member member;
};

// SET takes the first row whose id matches, so each id needs a single row, while the order of the
// rows is free. A setting without a row can still be reached through settings(), but not by
// number.
const Entry kEntries[] = {
    {SettingId::kExact, &Settings::Exact},
    {SettingId::kFixed, &Settings::Fixed},
    {SettingId::kDecimals, &Settings::Decimals},
    {SettingId::kDateFormat, &Settings::DateFormat},
    {SettingId::kEpoch, &Settings::Epoch},
    {SettingId::kPath, &Settings::Path},
    {SettingId::kDefault, &Settings::Default},
    {SettingId::kExclusive, &Settings::Exclusive},
    {SettingId::kSoftSeek, &Settings::SoftSeek},
    {SettingId::kUnique, &Settings::Unique},
    {SettingId::kDeleted, &Settings::Deleted},
    {SettingId::kCancel, &Settings::Cancel},
    {SettingId::kDebug, &Settings::Debug},
    {SettingId::kKeyBufferSize, &Settings::KeyBufferSize},
    {SettingId::kColor, &Settings::Color},
    {SettingId::kCursor, &Settings::Cursor},
    {SettingId::kConsole, &Settings::Console},
    {SettingId::kAlternate, &Settings::Alternate},
    {SettingId::kAltFile, &Settings::AltFile},
    {SettingId::kDevice, &Settings::Device},
    {SettingId::kExtra, &Settings::Extra},
    {SettingId::kExtraFile, &Settings::ExtraFile},
    {SettingId::kPrinter, &Settings::Printer},
    {SettingId::kPrintFile, &Settings::PrintFile},
    {SettingId::kMargin, &Settings::Margin},
    {SettingId::kBell, &Settings::Bell},
    {SettingId::kConfirm, &Settings::Confirm},
    {SettingId::kEscape, &Settings::Escape},
    {SettingId::kInsert, &Settings::Insert},
    {SettingId::kIntensity, &Settings::Intensity},
    {SettingId::kScoreboard, &Settings::Scoreboard},
    {SettingId::kDelimeters, &Settings::Delimeters},
    {SettingId::kDelimchars, &Settings::Delimchars},
    {SettingId::kWrap, &Settings::Wrap},
    {SettingId::kMessage, &Settings::Message},
    {SettingId::kMCenter, &Settings::MCenter},
    {SettingId::kKeyEventMask, &Settings::KeyEventMask},
    {SettingId::kStrictRead, &Settings::StrictRead},
    {SettingId::kShareMode, &Settings::ShareMode},
    {SettingId::kFileNameCase, &Settings::FileNameCase},
    {SettingId::kDirNameCase, &Settings::DirNameCase},
    {SettingId::kPathSeparator, &Settings::PathSeparator},
    {SettingId::kErrorLoopLimit, &Settings::ErrorLoopLimit},
    {SettingId::kLockScheme, &Settings::LockScheme},
    {SettingId::kTrimFileNames, &Settings::TrimFileNames},
    {SettingId::kCommitToDisk, &Settings::CommitToDisk},
    {SettingId::kErrorLogFile, &Settings::ErrorLogFile},
};

}  // namespace

Settings& settings() { return g_settings; }

// Assigns over the record in place, so references already obtained from settings() stay valid and
// show the defaults afterwards.
void resetSettings() { g_settings = Settings{}; }

// Gives the value from before the call. Without newValue it only reads; a newValue of the wrong
// type is ignored without an error, so a text given for Decimals leaves it unchanged and still
// returns the current number.
Value SET(int number, const std::optional<Value>& newValue) {
  for (const Entry& e : kEntries) {
    if (static_cast<int>(e.id) != number) continue;
    // The member's type in the record, not the type of newValue, picks the branch. The old value
    // is taken before the write, since it is the result.
    if (auto* b = std::get_if<bool Settings::*>(&e.member)) {
      Value old = Value::logical(g_settings.*(*b));
      if (newValue && newValue->isLogical()) g_settings.*(*b) = newValue->asLogical();
      return old;
    }
    if (auto* i = std::get_if<int Settings::*>(&e.member)) {
      Value old = Value::integer(g_settings.*(*i));
      if (newValue && newValue->isNumber()) g_settings.*(*i) = static_cast<int>(newValue->asInt());
      return old;
    }
    // Only the string kind is left here. A further type added to Member needs its own branch
    // above, or std::get would throw for it.
    auto s = std::get<std::string Settings::*>(e.member);
    Value old = Value::text(g_settings.*s);
    if (newValue && newValue->isText()) g_settings.*s = newValue->str();
    return old;
  }
  // A number that matches no row changes nothing and gives an empty Value.
  return Value();
}

}  // namespace cnm
