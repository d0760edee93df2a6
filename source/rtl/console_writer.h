// The console writer: prints bytes on the cell screen the way a teletype
// would, from the screen's cursor, in one colour.
//
//   7  bell             ignored
//   8  backspace        one column left; from column 0 to the last column of
//                       the row above (not past the top left cell)
//   10 line feed        next row, column 0
//   13 carriage return  column 0; CR LF together count as one line feed
//   other bytes         written at the cursor, which moves one right; a byte
//                       written in the last column sends the cursor to
//                       column 0 of the next row at once
//
// Bytes are gathered into chunks of at most kChunkBytes that are written at
// the position where they began. When a chunk ends below the last row, the
// whole screen scrolls up by the rows it is below (new rows blank in the
// colour) and the cursor goes to column 0 of the last row.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "rtl/screen.h"

namespace cnm {

inline constexpr size_t kChunkBytes = 512;

// Sees every chunk as it is written (row, column, bytes); tests use it.
using ChunkObserver = std::function<void(int row, int col, std::string_view bytes)>;

// Writes `text` at the screen's cursor in `attr` and leaves the cursor after
// it. Does nothing on a screen of 0 x 0.
void consoleWrite(Screen& screen, std::string_view text, uint8_t attr, const ChunkObserver& observer = {});

}  // namespace cnm
