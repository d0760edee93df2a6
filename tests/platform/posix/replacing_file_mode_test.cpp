// The permission bits of a replacing file: those of the file it replaces
// (a private report stays private, an open one open), the usual mode of a
// new file where it takes a free name or replaces a link; the link's
// target keeps its own.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/replacing_file.h"
#include "support/scratch_dir.h"

namespace cnm {
namespace {

mode_t modeOf(const char* name) {
  struct stat st;
  EXPECT_EQ(::lstat(name, &st), 0) << name;
  return st.st_mode & 07777;
}

// Sets the umask for one test and puts the old one back.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

void replace(const char* name) {
  ReplacingFile file;
  std::string reason;
  ASSERT_TRUE(file.create(name, &reason)) << reason;
  ASSERT_TRUE(file.write("new\n", 4, &reason)) << reason;
  ASSERT_TRUE(file.commit(&reason)) << reason;
}

TEST(ReplacingFileModeTest, AReplacedFilesPermissionBitsAreKept) {
  test::ScratchDir dir;
  Umask mask(027);  // a new file: 0640
  enum class Before { kFile, kLinkToAFile, kNothing };
  struct Case {
    Before before;
    mode_t mode;   // of the file, or of the link's target
    mode_t after;  // of the report
  } cases[] = {
      {Before::kFile, 0600, 0600},
      {Before::kFile, 0640, 0640},
      {Before::kFile, 0644, 0644},  // wider than the umask lets a new file be
      {Before::kFile, 0666, 0666},
      {Before::kFile, 0755, 0755},
      {Before::kFile, 0444, 0444},
      {Before::kFile, 0000, 0000},
      {Before::kFile, 06750, 0750},  // set-user-ID and set-group-ID are not handed on
      {Before::kLinkToAFile, 0604, 0640},
      {Before::kNothing, 0, 0640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.before)) + " " + std::to_string(c.mode));
    if (c.before == Before::kFile) {
      std::ofstream("report.csv") << "old\n";
      ASSERT_EQ(::chmod("report.csv", c.mode), 0);
    } else if (c.before == Before::kLinkToAFile) {
      std::ofstream("target") << "old target\n";
      ASSERT_EQ(::chmod("target", c.mode), 0);
      ASSERT_EQ(::symlink("target", "report.csv"), 0);
    }
    replace("report.csv");
    EXPECT_EQ(modeOf("report.csv"), c.after);
    if (c.before == Before::kLinkToAFile) {
      EXPECT_EQ(modeOf("target"), c.mode);  // the link went; its target is as it was
      ::unlink("target");
    }
    ::unlink("report.csv");
  }
}

}  // namespace
}  // namespace cnm
