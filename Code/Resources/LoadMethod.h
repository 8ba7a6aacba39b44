#pragma once
#include <cstdint>

namespace kst {

// Whether a kind of resource comes from loose files or from the archives; fixed by the first success.
enum LoadMethod : std::uint8_t {
    LOAD_UNDECIDED = 0,
    LOAD_FROM_STREAM = 1,
    LOAD_FROM_FILE = 2,
};

} // namespace kst
