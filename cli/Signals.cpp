#include "Signals.h"

#include <csignal>

namespace gleanwright {

namespace {

// A handler may touch only lock-free atomics and sig_atomic_t.
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<bool> Stop{false};
volatile std::sig_atomic_t FirstSignal = 0;

extern "C" void OnStopSignal(int signal) {
    if (FirstSignal == 0) FirstSignal = signal;
    Stop.store(true);
}

bool IgnoredAtStart(int signal) {
    struct sigaction current {};
    return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void Catch(int signal) {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // output and file writes carry on; the flag is polled
    sigaction(signal, &action, nullptr);
}

}  // namespace

void InstallStopSignals() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        if (!IgnoredAtStart(signal)) Catch(signal);
    Catch(SIGPIPE);
    std::signal(SIGXFSZ, SIG_IGN);
}

const std::atomic<bool>& StopRequested() { return Stop; }

int StopSignal() { return FirstSignal; }

}  // namespace gleanwright
