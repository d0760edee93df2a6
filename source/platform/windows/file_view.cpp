// Windows: no file views. map() always declines and the table and index
// layers read through File::readAt, which is what they do whenever a view
// cannot be made.
#include "platform/file_view.h"

namespace cnm {

// Nothing to allow: no view is ever made here.
void allowFileViews(bool) {}
bool fileViewsAllowed() { return false; }

FileView::~FileView() { unmap(); }

bool FileView::map(const File&) {
  unmap();
  return false;
}

bool FileView::mapAnew(const File&) { return false; }
bool FileView::refresh(const File&) { return false; }
void FileView::retire() {}

void FileView::unmap() {
  data_ = nullptr;
  length_ = reserved_ = 0;
  slot_ = -1;
  retired_.clear();
}

unsigned FileView::viewFaultsSeen() { return 0; }
bool FileView::brokenEntry() const { return false; }

}  // namespace cnm
