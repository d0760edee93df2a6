// Writes a workbook of one cell with the workbook library the way the match
// report is to write its rows: streamed through a temporary file (constant
// memory) in a folder the caller names. check_workbook.py starts it and
// reads the workbook back, in each build:
//
//   cnm_workbook_probe WORKBOOK TMPDIR
//
// While the sheet is open it prints "temporary: NAME" for each entry of
// TMPDIR (on Windows the library's temporary file lies there until it is
// closed; a POSIX system drops the name at once). Exit code 0 once the
// workbook is written, 1 with the library's message when it is not.
#include <xlsxwriter.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// The cell's text, in UTF-8 as the workbook stores it; check_workbook.py
// expects the same.
constexpr char kCellText[] = "Zażółć gęślą jaźń";

void listTemporaryFolder(const char* folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    std::printf("temporary: %s\n", entry.path().filename().string().c_str());
}

int fail(const char* step, lxw_error error) {
  std::fprintf(stderr, "cnm_workbook_probe: %s: %s\n", step, lxw_strerror(error));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cnm_workbook_probe WORKBOOK TMPDIR\n");
    return 2;
  }
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = argv[2];
  lxw_workbook* workbook = workbook_new_opt(argv[1], &options);
  if (!workbook) return fail("workbook_new_opt", LXW_ERROR_MEMORY_MALLOC_FAILED);
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Report");
  lxw_error written = sheet ? worksheet_write_string(sheet, 0, 0, kCellText, nullptr)
                            : LXW_ERROR_CREATING_TMPFILE;
  listTemporaryFolder(argv[2]);
  // Closing writes the file and frees the workbook, also after a failure.
  lxw_error closed = workbook_close(workbook);
  if (written != LXW_NO_ERROR) return fail("writing the cell", written);
  if (closed != LXW_NO_ERROR) return fail("workbook_close", closed);
  return 0;
}
