// BASE_RunBeside: fork and join for the long parts of one operation. `side`
// runs on a helper thread while `here` runs on the calling thread; both have
// finished when it returns. Where no thread can be started, `side` runs on
// the calling thread after `here`. The two must not touch anything the other
// writes, and `side` must not throw (it may run on its own thread). Any
// thread but the audio thread (it starts a thread).
#pragma once

#include <functional>

void BASE_RunBeside(const std::function<void()>& side, const std::function<void()>& here);
