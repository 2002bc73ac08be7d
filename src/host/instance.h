// One program per user and display: the first one listens on a local socket
// ($XDG_RUNTIME_DIR/zq-vexel-DISPLAY.sock, else in the settings folder); a
// program started while it runs hands its document paths over and ends, and
// the running one brings its window forward and opens them. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The socket's path for this user and display ("" when none can be had).
std::string InstanceSocketPath();

// Hands the paths (made absolute) to a running program; true when one took
// them (the caller then ends).
bool HandOverToRunningInstance(const std::vector<std::string>& paths);

// Starts listening; every path a later program hands over goes to open
// (an empty list: the later program had none). Call PollOtherInstances
// regularly on the main thread; StopListening removes the socket (unless
// another program has put its own in its place since).
bool ListenForOtherInstances(std::function<void(const std::vector<std::string>&)> open);
void PollOtherInstances();
void StopListening();
