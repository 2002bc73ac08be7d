// CommandHistory: the editor's undo stack of applied edit commands, oldest
// first, at most a fixed number (20 in the editor: one command per channel
// per edit). No redo. Commands are shared: the history holds one reference
// to each, the clipboard and a running edit may hold others, and a command
// lives as long as any of them holds it. Main thread, under the plug-in
// mutex.
#pragma once

#include <deque>
#include <memory>

#include "editor/editcommands.h"

class CommandHistory {
 public:
  explicit CommandHistory(int maxSize) : mMaxSize(maxSize) {}
  virtual ~CommandHistory() = default;

  // Appends; drops the oldest command when then above the maximum.
  void AddCommand(std::shared_ptr<Command> command);
  // Takes the newest command off and runs its Undo on the slice; returns it
  // (null when empty).
  std::shared_ptr<Command> UndoLastCommand(SliceLines* magns, SliceLines* phases);
  // The newest command (kept), or null.
  std::shared_ptr<Command> GetLastCommand() const;
  // The command age steps older than the newest (kept; 0 the newest), or
  // null.
  std::shared_ptr<Command> GetCommand(int age) const;
  void Clear() { mCommands.clear(); }
  int GetSize() const { return static_cast<int>(mCommands.size()); }
  int GetMaxSize() const { return mMaxSize; }

 private:
  std::deque<std::shared_ptr<Command>> mCommands;
  int mMaxSize;
};
