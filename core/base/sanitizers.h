#pragma once

// BRENIT_ADDRESS_SANITIZER is defined where the program is built with the address sanitizer,
// whose allocator stands in for the system's (GCC says so by __SANITIZE_ADDRESS__, clang by
// __has_feature).
#if defined(__SANITIZE_ADDRESS__)
#define BRENIT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRENIT_ADDRESS_SANITIZER 1
#endif
#endif
