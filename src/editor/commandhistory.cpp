#include "editor/commandhistory.h"

void CommandHistory::AddCommand(std::shared_ptr<Command> command) {
  mCommands.push_back(std::move(command));
  if (static_cast<int>(mCommands.size()) > mMaxSize) mCommands.pop_front();
}

std::shared_ptr<Command> CommandHistory::UndoLastCommand(SliceLines* magns, SliceLines* phases) {
  if (mCommands.empty()) return nullptr;
  std::shared_ptr<Command> command = mCommands.back();
  mCommands.pop_back();
  command->Undo(magns, phases);
  return command;
}

std::shared_ptr<Command> CommandHistory::GetLastCommand() const {
  return mCommands.empty() ? nullptr : mCommands.back();
}
