// Hot loops are built twice, for AVX2 and for the baseline instruction set,
// and the loader picks the version the processor runs. Both perform the same
// IEEE operations in the same order (AVX2 here implies no FMA), so the results
// are identical; only their speed differs. Needs ifunc support (ELF, GCC).
#pragma once

// Defining VOWELSTART_NO_VECTOR_CLONES (CMake: -DVOWELSTART_VECTOR_CLONES=OFF)
// builds the baseline version alone, to test it on a processor that would
// pick AVX2.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__) && \
    !defined(VOWELSTART_NO_VECTOR_CLONES)
#define VOWELSTART_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VOWELSTART_VECTOR_CLONES
#endif
