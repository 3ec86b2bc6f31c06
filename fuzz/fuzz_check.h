// fuzz_check.h - the one way a fuzz target reports a broken property.
//
// A failed check prints what was expected and aborts, which libFuzzer records as a crash and
// keeps the input that caused it. Checks stay on in every build type (no assert/NDEBUG).
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, what)                                                          \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "%s:%d: check failed: %s (%s)\n", __FILE__, __LINE__, #condition, \
                   what);                                                                    \
      std::abort();                                                                          \
    }                                                                                        \
  } while (0)
