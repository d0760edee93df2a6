// The read path an engine test binary runs on. The table, memo and index
// readers take one of two paths: through a view of the file (exclusive
// opens where a view can be made) or through buffered reads (shared opens,
// a failed mapping, and every read of the Windows build). ctest runs each
// engine test binary once per path: with CNM_FILE_VIEWS=off in its
// environment, read_path.cpp turns views off for the whole process before
// the first test, so every case takes the buffered path.
#pragma once

#include <gtest/gtest.h>

#include "platform/file_view.h"

// The environment variable that selects the buffered path ("off").
#define CNM_FILE_VIEWS_VARIABLE "CNM_FILE_VIEWS"

// For a case that checks a view itself: skipped where no view can be made
// (the buffered path, the Windows build), with the reason.
#define CNM_SKIP_WITHOUT_FILE_VIEWS()                                                        \
  if (!::cnm::fileViewsAllowed())                                                            \
  GTEST_SKIP() << "checks a view of the file, and this run makes none "                      \
                  "(" CNM_FILE_VIEWS_VARIABLE "=off, or a build without views)"
