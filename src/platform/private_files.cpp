/*
 * Keeps POSIX descriptors in a move-only owner that closes them once, and opens the notebook's
 * files with mode 0600 passed to open itself. lock_exclusively hands the locked descriptor back,
 * and the lock lasts only while the caller keeps it. When another holder has the lock, the result
 * is a success with held_elsewhere set and an empty descriptor.
 */
#include "platform/private_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/folders.h"

namespace quorvane::platform {

constexpr mode_t kOwnerOnly = 0600;

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = other.release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

int FileDescriptor::release() { return std::exchange(descriptor_, -1); }

Result<ExclusiveLock> lock_exclusively(const std::string& path) {
  FileDescriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kOwnerOnly));
  if (file.get() < 0) return fail(os_error_text(errno));
  for (;;) {
    if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0) return ExclusiveLock{std::move(file), false};
    // An interrupting signal retries the flock instead of failing it.
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return ExclusiveLock{FileDescriptor(), true};
    return fail(os_error_text(errno));
  }
}

Result<void> create_private_file(const std::string& path) {
  const int descriptor =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnly);
  if (descriptor >= 0) {
    ::close(descriptor);
    return {};
  }
  // An existing file counts as created.
  if (errno == EEXIST) return {};
  return fail(os_error_text(errno));
}

}  // namespace quorvane::platform
