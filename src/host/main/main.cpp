// zq-vexel: the editor in the standalone application.
//   zq-vexel [FILE...]
#include "editor/vexel.h"
#include "host/app.h"

int main(int argc, char** argv) {
  HostPlugin plugin;
  plugin.make = [](const IFxInstanceInfo& info) {
    return MakePlug(info.mRtMidiOut, info.mMidiOutChan, info.mResizeMainWindow);
  };
  plugin.openDocument = [](IFxStandalone* plug, const char* path) { static_cast<Vexel*>(plug)->OpenFile(path); };
  return HostMain(argc, argv, plugin);
}
