// A disk that takes long to sync, for the end-to-end tests: loaded with LD_PRELOAD,
// this fsync() waits $ORVALO_TEST_SYNC_DELAY_MS before it syncs, and first creates
// the file $ORVALO_TEST_SYNC_MARK, so that a test knows the wait has begun.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
  using Fsync = int (*)(int);
  static const Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  const char* delay = std::getenv("ORVALO_TEST_SYNC_DELAY_MS");
  if (delay != nullptr) {
    if (const char* mark = std::getenv("ORVALO_TEST_SYNC_MARK")) {
      const int made = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      if (made >= 0) {
        close(made);
      }
    }
    const long ms = std::atol(delay);
    timespec left{ms / 1000, (ms % 1000) * 1000000L};
    const int saved = errno;
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    errno = saved;
  }
  return real(fd);
}
