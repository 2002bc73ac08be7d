// zq-vexel: the editor in the standalone application.
//   zq-vexel [FILE...]
#include "editor/vexel.h"
#include "host/app.h"

int main(int argc, char** argv) {
  HostPlugin plugin;
  plugin.make = [](const IFxInstanceInfo& info) {
    return MakePlug(info.mRtMidiOut, info.mMidiOutChan, info.mResizeMainWindow);
  };
  // Handed over while a button's action (its file panel) runs, a document
  // opens once that action is done.
  plugin.openDocument = [](IFxStandalone* plug, const char* path) { static_cast<Vexel*>(plug)->OpenHandedFile(path); };
  return HostMain(argc, argv, plugin);
}
