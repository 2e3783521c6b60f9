#pragma once
// Arrays that start zeroed without being written: calloc hands out fresh pages
// that the system zeroes on first use, so an error memory that is never used
// costs no page faults when the converters are built.

#include <cstdlib>
#include <new>

#include "tfx/converter.h"

namespace tfx_detail {

template <typename T>
ZeroedArray<T> zeroedArray(std::size_t count) {
    void* p = std::calloc(count, sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return ZeroedArray<T>(static_cast<T*>(p));
}

}  // namespace tfx_detail
