// A slow disk for the end-to-end tests, loaded with LD_PRELOAD: fsync() waits
// $ORVALO_TEST_SYNC_DELAY_MS and ftruncate() $ORVALO_TEST_TRUNCATE_DELAY_MS before
// they do their work, each first creating the file named in
// $ORVALO_TEST_SYNC_MARK or $ORVALO_TEST_TRUNCATE_MARK, so that a test knows the
// wait has begun.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

void Wait(const char* delayName, const char* markName) {
  const char* delay = std::getenv(delayName);
  if (delay == nullptr) {
    return;
  }
  const int saved = errno;
  if (const char* mark = std::getenv(markName)) {
    const int made = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (made >= 0) {
      close(made);
    }
  }
  const long ms = std::atol(delay);
  timespec left{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  errno = saved;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
  using Fsync = int (*)(int);
  static const Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  Wait("ORVALO_TEST_SYNC_DELAY_MS", "ORVALO_TEST_SYNC_MARK");
  return real(fd);
}

extern "C" __attribute__((visibility("default"))) int ftruncate(int fd, off_t length) {
  using Ftruncate = int (*)(int, off_t);
  static const Ftruncate real = reinterpret_cast<Ftruncate>(dlsym(RTLD_NEXT, "ftruncate"));
  Wait("ORVALO_TEST_TRUNCATE_DELAY_MS", "ORVALO_TEST_TRUNCATE_MARK");
  return real(fd, length);
}
