// Test support for the table engine: the engine reset, the fixtures'
// paths, and the shared support the engine tests use (a scratch directory,
// a failure handler that records every error record, the byte-level table
// writer and file readers, what a test needs of the system).
#pragma once

#include <string>

#include "frame/error.h"
#include "frame/frame.h"
#include "frame/launch.h"
#include "frame/settings.h"
#include "frame/value.h"
#include "rdd/dbfdbt/dbfdbt1.h"
#include "rdd/workarea.h"
#include "support/dbf_bytes.h"
#include "support/file_bytes.h"
#include "support/recording_handler.h"
#include "support/scratch_dir.h"
#include "support/system_needs.h"

namespace cnm::test {

// Source tree paths of checked-in fixtures.
inline std::string fixturePath(const std::string& relative) {
  return std::string(CNM_SOURCE_DIR) + "/tests/fixtures/" + relative;
}

// The engine tests' failure handler (see support/recording_handler.h).
using TestHandler = RecordingHandler;

// Registers the drivers, restores the settings and leaves no table open.
struct EngineReset {
  EngineReset() {
    resetSettings();
    dbfdbtInitialise();
    internal::RDDSETDEFAULT(Value::text("DBFDBT"));
    closeAllAreas();
    clearActionRequest();
  }
  ~EngineReset() {
    closeAllAreas();
    clearActionRequest();
    resetSettings();
  }
};

}  // namespace cnm::test
