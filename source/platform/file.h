// The file layer: every file the table engine touches goes through here.
//
// A file is opened either exclusively ("deny all") or shared ("deny none"),
// so a second exclusive open of the same file is refused even from the
// same process. On Windows these are the share modes of CreateFileA. On a
// POSIX system they are open-file-description locks on the whole file:
//
//   exclusive open  -> write lock on the whole file (refused if any other
//                      open holds a lock)
//   shared open     -> read lock on the whole file (refused only while an
//                      exclusive open holds it)
//
// Failures carry the numeric OS codes the error records report (on Windows
// GetLastError's codes as they are):
//   2 file not found, 3 path not found, 5 access denied, 32 sharing
//   violation, 1 not a regular file (directory, FIFO, device), 112 disk full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cnm {

// OS codes used by error records.
inline constexpr int kOsFileNotFound = 2;
inline constexpr int kOsPathNotFound = 3;
inline constexpr int kOsAccessDenied = 5;
inline constexpr int kOsSharingViolation = 32;
inline constexpr int kOsNotRegularFile = 1;
inline constexpr int kOsDiskFull = 112;

// Maps an errno value to the OS code of an error record (POSIX systems;
// on Windows the codes are the system's own and pass unchanged).
int osCodeFromErrno(int err);

enum class Share { kExclusive, kShared };

inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing regular file. On failure returns false and sets *osCode.
  bool open(const std::string& name, bool readOnly, Share share, int* osCode);

  // Creates `name` for reading and writing with exclusive access, replacing
  // an existing file. The lock is taken before the old contents are cut, so
  // a file another open holds is never destroyed (fails with code 32).
  bool create(const std::string& name, int* osCode);

  bool isOpen() const { return handle_ != -1; }
  void close();

  // Reads up to n bytes at offset; *got receives the count read. Returns
  // false only on an OS error (a short read at end of file is not one).
  bool readAt(uint64_t offset, void* buf, size_t n, size_t* got, int* osCode = nullptr) const;
  // Writes all n bytes at offset; false (with the OS code) when not all went
  // out. *written, when given, receives the number of bytes that did.
  bool writeAt(uint64_t offset, const void* buf, size_t n, int* osCode = nullptr, size_t* written = nullptr);
  bool size(uint64_t* out) const;
  bool truncate(uint64_t length, int* osCode = nullptr);
  // Forces written data to disk.
  bool sync();

  const std::string& name() const { return name_; }

  // Creates a new, unique temporary file in the system's temporary folder
  // ($TMPDIR, else /tmp; on Windows GetTempPathA's, named by
  // GetTempFileNameA), opened exclusively. The caller removes it when done.
  static bool createTemp(File* file, int* osCode);

 private:
  friend class FileView;  // maps the open file
  // The POSIX descriptor, or the Windows HANDLE; -1 when closed (which is
  // also INVALID_HANDLE_VALUE).
  intptr_t handle_ = -1;
  std::string name_;
};

// Writes all of `text` to an open descriptor (standard output, the error
// output; on Windows 1 and 2 name the standard handles and any other number
// is a handle); false when not all of it went out.
bool writeToDescriptor(int fd, std::string_view text);

// Whether a file (of any kind) exists under `name`.
bool fileExists(const std::string& name);

// Deletes `name`. The file is locked exclusively first, so a file that
// another open holds is not deleted (fails with code 32).
bool removeFile(const std::string& name, int* osCode);

}  // namespace cnm
