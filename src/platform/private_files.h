#pragma once
// Files that only their owner may read: the notebook's lock and database.
#include <string>

#include "main/result.h"

namespace quorvane::platform {

// An open file descriptor, closed when the owner goes.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();
  int get() const { return descriptor_; }
  int release();

 private:
  int descriptor_ = -1;
};

// The outcome of trying to lock a file that another process may hold.
struct ExclusiveLock {
  FileDescriptor file;  // open and locked when `held_elsewhere` is false
  bool held_elsewhere = false;
};

// Opens `path` (creating it 0600 when absent) and takes an exclusive flock
// on it without waiting. The lock lasts as long as the descriptor, which is
// not inherited by programs this process starts. Fails with the system's
// text when the file cannot be opened or locked for another reason.
Result<ExclusiveLock> lock_exclusively(const std::string& path);

// Creates `path` empty with mode 0600, exclusively, when nothing is there;
// an existing file keeps its mode. The caller's umask is left alone. A
// failure other than "already exists" is reported with the system's text.
Result<void> create_private_file(const std::string& path);

}  // namespace quorvane::platform
