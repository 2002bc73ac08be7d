// Which vector kernels the processor runs. SSE2 is the baseline of every
// x86-64 machine; the wider AVX2 kernels are chosen at run time where the
// processor has AVX2 and FMA. ZQ_SSE2_ONLY=1 in the environment keeps the
// baseline kernels everywhere (to measure a machine without AVX2).
#pragma once

// True where the AVX2 kernels may run. Decided on the first call; any thread.
bool BASE_cpu_has_avx2();

// BASE_AVX2_BEGIN ... BASE_AVX2_END: the functions between are compiled for
// AVX2 (call them only where BASE_cpu_has_avx2() is true).
#if defined(__clang__)
#define BASE_AVX2_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define BASE_AVX2_END _Pragma("clang attribute pop")
#else
#define BASE_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define BASE_AVX2_END _Pragma("GCC pop_options")
#endif
