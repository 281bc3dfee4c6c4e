#pragma once
// QM_ASSERT(condition, message): an internal invariant, checked in debug and sanitizer builds
// and compiled out of release builds. Not for bad input: content, saves and scenarios get their
// own errors with file and place. A failed check names the condition and the source line on
// standard error and aborts, so the first broken assumption is where the run stops.
#include <cstdio>
#include <cstdlib>

#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(QM_ASSERTIONS)
#define QM_ASSERTIONS_ON 1
#define QM_ASSERT(condition, message)                                                                   \
    do {                                                                                                \
        if (!(condition)) {                                                                             \
            std::fprintf(stderr, "%s:%d: internal check failed: %s (%s)\n", __FILE__, __LINE__, #condition, \
                         message);                                                                      \
            std::abort();                                                                               \
        }                                                                                               \
    } while (false)
#else
#define QM_ASSERTIONS_ON 0
#define QM_ASSERT(condition, message) \
    do {                              \
        (void)sizeof(condition);      \
    } while (false)
#endif
