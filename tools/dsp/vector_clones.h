// Hot loops are built twice, for AVX2 and for the baseline instruction set,
// and the loader picks the version the processor runs. Both perform the same
// IEEE operations in the same order (AVX2 here implies no FMA), so the results
// are identical; only their speed differs. Needs ifunc support (ELF, GCC).
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__)
#define VOWELSTART_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VOWELSTART_VECTOR_CLONES
#endif
