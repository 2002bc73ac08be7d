/*
 * Gives the standalone base fixed settings; only the parameter count varies between instances.
 */
#include "support_graphplug.h"

GraphTestPlug::GraphTestPlug(int nParams)
    : IFxStandalone(IFxInstanceInfo(), nParams, "1-1-0 2-2-0", 1, "Graph Test", "", "Maker", 0x10000, 0x67727068,
                    0x4D6B7231, 0, false, false, false) {}
