// A file that replaces another whole or not at all: written under a
// temporary name beside it, put in place by commit(), removed by discard()
// and by the destructor; a name already taken is never opened.
#include "platform/replacing_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "support/scratch_dir.h"

namespace cnm {
namespace {

namespace fs = std::filesystem;

// Drives ReplacingFile against the real file system. Cases that touch files first set up a
// ScratchDir, then create, write and either commit or give up, and compare file contents through
// readFile and the folder listing through names(). The exact listings are what show that no
// temporary file stays behind. Temporary names contain the process id, so processId() lets a case
// predict them.
unsigned long processId() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(::getpid());
#endif
}

// Binary mode keeps "\n" as one byte on Windows too. The unnamed stream closes at the end of the
// statement, so the file is complete before the next line of a test.
void writeFile(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in the current folder.
std::vector<std::string> names() {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(".")) out.push_back(entry.path().filename().string());
  // A directory iterator gives entries in no set order, so sorting makes the lists comparable.
  std::sort(out.begin(), out.end());
  return out;
}

// A failed ASSERT leaves only this helper: the test is marked failed, but its caller runs on.
void write(ReplacingFile* file, const std::string& text) {
  std::string reason;
  ASSERT_TRUE(file->write(text.data(), text.size(), &reason)) << reason;
}

TEST(ReplacingFileTest, TemporaryNamesLieBesideTheFinalName) {
  EXPECT_EQ(temporaryNameBeside("run.csv", 42, 0), ".run.csv.42.0.tmp");
  EXPECT_EQ(temporaryNameBeside("out/run.csv", 42, 3), "out/.run.csv.42.3.tmp");
  EXPECT_EQ(temporaryNameBeside("C:\\data\\run.csv", 7, 1), "C:\\data\\.run.csv.7.1.tmp");
}

TEST(ReplacingFileTest, CommitReplacesTheOldFileWholeAndLeavesNoTemporaryFile) {
  test::ScratchDir dir;
  writeFile("report.csv", "old contents\n");
  ReplacingFile file;
  std::string reason;
  ASSERT_TRUE(file.create("report.csv", &reason)) << reason;
  EXPECT_EQ(file.temporaryName(), temporaryNameBeside("report.csv", processId(), 0));
  write(&file, "new ");
  write(&file, "contents\n");
  // Until the commit the old file is all anyone sees.
  EXPECT_EQ(readFile("report.csv"), "old contents\n");
  ASSERT_TRUE(file.commit(&reason)) << reason;
  EXPECT_EQ(readFile("report.csv"), "new contents\n");
  EXPECT_EQ(names(), std::vector<std::string>{"report.csv"});
}

TEST(ReplacingFileTest, DiscardAndTheDestructorLeaveTheOldFileAndNothingElse) {
  test::ScratchDir dir;
  writeFile("report.csv", "old\n");
  std::string reason;
  {
    ReplacingFile file;
    ASSERT_TRUE(file.create("report.csv", &reason)) << reason;
    write(&file, "half a line");
    file.discard();
    EXPECT_FALSE(file.isOpen());
    // The same object can be created again after a discard. This time no call ends it, so the
    // cleanup falls to the destructor.
    ASSERT_TRUE(file.create("report.csv", &reason)) << reason;
    write(&file, "another half");
  }  // the destructor
  EXPECT_EQ(readFile("report.csv"), "old\n");
  EXPECT_EQ(names(), std::vector<std::string>{"report.csv"});
  {
    ReplacingFile file;
    ASSERT_TRUE(file.create("fresh.csv", &reason)) << reason;
  }
  EXPECT_EQ(names(), std::vector<std::string>{"report.csv"});  // absent stays absent
}

TEST(ReplacingFileTest, ANameAlreadyTakenIsPassedOverNotOpened) {
  test::ScratchDir dir;
  // This is the name create() tries first, with attempt number 0. Finding it taken, create() must
  // move on to attempt 1.
  std::string taken = temporaryNameBeside("report.csv", processId(), 0);
  writeFile(taken, "someone else's\n");
  ReplacingFile file;
  std::string reason;
  ASSERT_TRUE(file.create("report.csv", &reason)) << reason;
  EXPECT_EQ(file.temporaryName(), temporaryNameBeside("report.csv", processId(), 1));
  write(&file, "mine\n");
  ASSERT_TRUE(file.commit(&reason)) << reason;
  EXPECT_EQ(readFile(taken), "someone else's\n");
  EXPECT_EQ(readFile("report.csv"), "mine\n");
}

TEST(ReplacingFileTest, AFileThatCannotBeMadeFailsWithTheSystemsReason) {
  test::ScratchDir dir;
  fs::create_directory("folder");
  // The first name lies in a folder that does not exist. The second is itself a folder, beside
  // which a temporary file could be made, so the listing below also checks that none is left.
  for (const char* name : {"no such folder/report.csv", "folder"}) {
    SCOPED_TRACE(name);
    ReplacingFile file;
    std::string reason;
    EXPECT_FALSE(file.create(name, &reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(file.isOpen());
  }
  EXPECT_EQ(names(), std::vector<std::string>{"folder"});
  EXPECT_TRUE(fs::is_empty("folder"));
}

}  // namespace
}  // namespace cnm
