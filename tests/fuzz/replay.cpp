// Replays a harness's seeds and regression inputs through its fuzzing entry
// point in the normal build: each must be handled without a crash (and, in the
// sanitizer build, without a memory or undefined-behaviour error).
#include <gtest/gtest.h>

#include "harness.h"

TEST(FuzzReplay, SeedsAreHandled) {
  std::vector<FuzzCase> seeds = FuzzSeeds();
  ASSERT_FALSE(seeds.empty());
  for (const FuzzCase& c : seeds) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LLVMFuzzerTestOneInput((const uint8_t*)c.bytes.data(), c.bytes.size()), 0);
  }
}

TEST(FuzzReplay, RegressionInputsAreHandled) {
  for (const FuzzCase& c : FuzzRegressions()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LLVMFuzzerTestOneInput((const uint8_t*)c.bytes.data(), c.bytes.size()), 0);
  }
}
