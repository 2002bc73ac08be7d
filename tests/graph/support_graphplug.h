// A plug-in for the graph layer's tests: the standalone base with a few
// parameters and a record of the parameter changes it was told about.
#pragma once

#include <vector>

#include "fx/ifxstandalone.h"

class GraphTestPlug : public IFxStandalone {
 public:
  explicit GraphTestPlug(int nParams = 4);
  void OnParamChange(int idx) override { mParamChanges.push_back(idx); }
  void PreResizeGUI() override {}

  std::vector<int> mParamChanges;
};
