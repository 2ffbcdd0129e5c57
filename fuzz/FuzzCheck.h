#pragma once

// What a fuzz target asserts: a property that fails aborts the process, which
// libFuzzer reports as a crash with its input, and the corpus replay as a
// failed test.

#include <cstdio>
#include <cstdlib>

namespace editdb::fuzz {

inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::abort();
}

}  // namespace editdb::fuzz
