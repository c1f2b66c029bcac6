// How the command line is stopped: SIGINT, SIGTERM and SIGHUP, and a closed
// output pipe (SIGPIPE), only raise a flag that the run polls, so it ends
// between two steps, with every completed page kept and its page folder gone.
#pragma once

#include <atomic>

namespace gleanwright {

// Installs the handlers. A stop signal that was ignored when the program
// started (nohup, a background job) stays ignored; SIGPIPE is always caught.
// SIGXFSZ is ignored, so a file-size limit fails a write (EFBIG) instead of
// killing the program half-way through the result file.
void InstallStopSignals();

// Raised by the first stop signal; give it to THarvestOptions::Stop.
const std::atomic<bool>& StopRequested();

// The first stop signal that came, 0 when none did.
int StopSignal();

}  // namespace gleanwright
