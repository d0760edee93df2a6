// Test support for the job: a fresh frame with the table and index drivers
// registered, "DBFNTX" the default, and every table closed before and after.
#pragma once

#include "rdd/dbcmd.h"
#include "rdd/dbfdbt/dbfdbt1.h"
#include "rdd/dbfntx/dbfntx1.h"
#include "rdd/workarea.h"
#include "support/recording_handler.h"

namespace cnm::test {

class JobEngineTest : public FreshFrameTest {
 protected:
  void SetUp() override {
    closeAllAreas();
    dbfdbtInitialise();
    dbfntxInitialise();
    internal::RDDSETDEFAULT(Value::text("DBFNTX"));
  }
  void TearDown() override { closeAllAreas(); }
};

}  // namespace cnm::test
