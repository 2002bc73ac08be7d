/*
 * Builds the plug-in base from a test's configuration and puts the recording in front of it. A
 * parameter change is listed before the test's hook runs, and the processing hook runs before the
 * base handles the block.
 */
#include "support_plug.h"

TestPlug::TestPlug(const TestPlugConfig& config)
    : IFxStandalone(config.info, config.nParams, config.channelIOs, config.nPresets, "Test Plug", "", "Maker", 0x50906,
                    0x74737431, 0x4D6B7231, 0, config.doesMidi, config.doesChunks, false) {}

void TestPlug::OnParamChange(int idx) {
  mParamChanges.push_back(idx);
  if (mOnParamChange) mOnParamChange(idx);
}

void TestPlug::ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) {
  if (mOnProcess) mOnProcess();
  IFxStandalone::ProcessDoubleReplacing(inputs, outputs, nFrames);
}

TestPlug* MakeTestPlug(const char* channelIOs, int nParams) {
  TestPlugConfig config;
  config.channelIOs = channelIOs;
  config.nParams = nParams;
  return new TestPlug(config);
}
