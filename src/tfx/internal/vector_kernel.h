#pragma once
// TFX_VECTOR_KERNEL marks the converters' data-parallel loops. On x86-64 ELF
// systems the compiler builds each such function twice, for AVX2 and for the
// baseline, and the loader picks the one the processor runs (function
// multiversioning through ifunc); the binary still runs on any x86-64. The
// loops are integer (or exact integer-valued) arithmetic, so both versions
// give identical results. Elsewhere (MinGW has no ifunc, MSVC no
// multiversioning) it is empty and the one plain version is built.

#if defined(__GNUC__) && defined(__x86_64__) && defined(__ELF__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define TFX_VECTOR_KERNEL __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef TFX_VECTOR_KERNEL
#define TFX_VECTOR_KERNEL
#endif

namespace tfx_detail {

// Cells handled per call of a row kernel: a row of the demo's screen; wider
// rows go in pieces.
inline constexpr int kKernelCells = 80;

}  // namespace tfx_detail
