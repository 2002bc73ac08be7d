// Every headless test of the window layer runs on the platform's driven
// clock: timers fire at their due times without the test waiting for them.
#include <gtest/gtest.h>

#include "shim/platform.h"

namespace {

class DrivenClock : public ::testing::Environment {
 public:
  void SetUp() override { ShimPlatform_DriveClock(true); }
};

const ::testing::Environment* const kClock = ::testing::AddGlobalTestEnvironment(new DrivenClock);

}  // namespace
