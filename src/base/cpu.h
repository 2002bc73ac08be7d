// Which vector kernels the processor runs. SSE2 is the baseline of every
// x86-64 machine; the wider AVX2 kernels are chosen at run time where the
// processor has AVX2 and FMA. ZQ_SSE2_ONLY=1 in the environment keeps the
// baseline kernels everywhere (to measure a machine without AVX2).
#pragma once

// True where the AVX2 kernels may run. Decided on the first call; any thread.
bool BASE_cpu_has_avx2();
