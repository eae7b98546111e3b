// Whether the test runs on the C library's own heap: a sanitizer brings a heap of its own, whose
// statistics and mappings the C library's calls do not see.
#pragma once

namespace test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool PlainHeap = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
inline constexpr bool PlainHeap = false;
#else
inline constexpr bool PlainHeap = true;
#endif
#else
inline constexpr bool PlainHeap = true;
#endif

} // namespace test
