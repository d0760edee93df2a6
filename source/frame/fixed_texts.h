// Fixed output: the frame's texts that people and other programs read on
// the error output and standard output, byte for byte as they have always
// been (scripts and support staff search for them, so even a typo stays).
// They are kept here, apart from the code that writes them, so that a
// change to one is a deliberate change of this file and never a side
// effect of tidying the code. The descriptions of the generic codes are
// the table in error.cpp; the index driver's texts are in
// rdd/dbfntx/ntx_fixed_texts.h; the failure report and the error log lay
// out their own lines (rtl/errorsys.cpp, rtl/logerror.cpp).
#pragma once

namespace cnm::fixed_text {

// ---- Unrecoverable errors (frame.cpp) ----------------------------------------
// The title, with the error's number; the text follows it on the same line.
inline constexpr char kUnrecoverableTitle[] = "Unrecoverable error %lu: ";
// The call chain, one line per procedure from the running one outwards;
// the second line alone when no procedure runs.
inline constexpr char kCalledFrom[] = "Called from %s(%i)\n";
inline constexpr char kCalledFromShutdown[] = "Called from (shutdown)(0)\n";
// The texts of the frame's own unrecoverable errors (frame.h, namespace fatal).
inline constexpr char kRecoveryFailure[] = "Error recovery failure";               // 9001
inline constexpr char kNoHandler[] = "No ERRORBLOCK() for error";                  // 9002
inline constexpr char kHandlerNesting[] = "Too many recursive error handler calls"; // 9003
inline constexpr char kDriverLoad[] = "RDD invalid or failed to load";             // 9004
inline constexpr char kMemory[] = "vq_xgrab can't allocate memory";                // 9006
inline constexpr char kNoStartProcedure[] = "No starting procedure";               // 9013
// Memory exhausted while its own report was being made: the whole text at
// once, written without allocating.
inline constexpr char kMemoryBare[] = "\nUnrecoverable error 9006: vq_xgrab can't allocate memory\n";

// ---- Start-up with //INFO (frame.cpp) ----------------------------------------
// The line of memory figures after the version, system and compiler lines:
// free and total memory in KB, then fixed values (no expanded memory, no
// memory statistics, one thread of work, no options).
inline constexpr char kInfoMemoryLine[] = "DS avail=%luKB  OS avail=%luKB  EMM avail=%luKB  MemStat:%s  MT:%s  Opt:%i";

// ---- The minimal failure handler (launch.cpp) --------------------------------
// "Error!" and a line end, then one line per field of the record, each
// ended by a carriage return and a line feed.
inline constexpr char kMinimalHeading[] = "Error!\n";
inline constexpr char kMinimalOperation[] = "Operation: ";
inline constexpr char kMinimalDescription[] = "Description: ";
inline constexpr char kMinimalSource[] = "Source: ";
inline constexpr char kMinimalProcedure[] = "Procedure: ";
inline constexpr char kMinimalLine[] = "Line: ";
inline constexpr char kMinimalLineEnd[] = "\r\n";

}  // namespace cnm::fixed_text
