/*
 * Commands enter and are undone at the deque's back, while the oldest fall off its front.
 */
#include "editor/commandhistory.h"

void CommandHistory::AddCommand(std::shared_ptr<Command> command) {
  mCommands.push_back(std::move(command));
  if (static_cast<int>(mCommands.size()) > mMaxSize) mCommands.pop_front();
}

std::shared_ptr<Command> CommandHistory::UndoLastCommand(SliceLines* magns, SliceLines* phases) {
  if (mCommands.empty()) return nullptr;
  // A copy of the pointer, because pop_back destroys the deque's own before Undo runs.
  std::shared_ptr<Command> command = mCommands.back();
  mCommands.pop_back();
  command->Undo(magns, phases);
  return command;
}

std::shared_ptr<Command> CommandHistory::GetLastCommand() const { return GetCommand(0); }

std::shared_ptr<Command> CommandHistory::GetCommand(int age) const {
  if (age < 0 || age >= GetSize()) return nullptr;
  // With 3 commands, age 0 reads index 2; the check above stops the unsigned subtraction from
  // wrapping.
  return mCommands[mCommands.size() - 1 - static_cast<size_t>(age)];
}
