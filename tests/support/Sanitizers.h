#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define ORVALO_TEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVALO_TEST_LEAK_CHECK 1
#endif
#endif

#ifdef ORVALO_TEST_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

// Whether a sanitizer's allocator stands in for the C library's heap, whose
// settings (mallopt) and page use a test may then not rely on.
#if defined(ORVALO_TEST_LEAK_CHECK) || defined(__SANITIZE_THREAD__)
#define ORVALO_TEST_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORVALO_TEST_SANITIZER_HEAP 1
#endif
#endif

namespace orvalo::test {

// While one lives, what is allocated is not reported as a leak by the address
// sanitizer's leak check; without that sanitizer it does nothing. Only for a test
// that drives a path known to leak by design, such as an exception that the last
// resort catches after it has unwound Qt's own frames and the event they held.
class LeaksIgnored {
 public:
  LeaksIgnored() {
#ifdef ORVALO_TEST_LEAK_CHECK
    __lsan_disable();
#endif
  }
  ~LeaksIgnored() {
#ifdef ORVALO_TEST_LEAK_CHECK
    __lsan_enable();
#endif
  }
  LeaksIgnored(const LeaksIgnored&) = delete;
  LeaksIgnored& operator=(const LeaksIgnored&) = delete;
};

}  // namespace orvalo::test
