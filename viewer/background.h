// Running a blocking call away from the user-interface thread while that thread keeps its windows
// painted but takes no input, so the desktop never sees the viewer as hung and no handler of ours
// can run in the middle of the call because of a click or a key.
#pragma once

#include <functional>

namespace sorvani {

// Runs `work` on a thread of its own and returns when it has finished, rethrowing what it threw.
// Meanwhile the calling thread's events run (painting, timers, queued calls) except user input
// and window-close requests, which are dropped. Without an application object, or off the
// application's thread, it simply waits.
void RunWithoutInput(const std::function<void()>& work);

}  // namespace sorvani
