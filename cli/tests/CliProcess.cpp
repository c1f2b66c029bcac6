/*
 * Starts the program in a forked child and lets the caller poll, signal and reap it. The
 * constructor builds the argument and environment arrays before fork; in the child, RunChild
 * redirects output, applies the limit and signal settings and ends in execve. In the parent,
 * Running and Wait share Status and Ended, since a child can be reaped just once and its status
 * must be kept for later calls.
 */
#include "CliProcess.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace gleanwright::testing {

namespace {

// The environment with TMPDIR replaced, built before fork: the child may only
// make async-signal-safe calls.
std::vector<std::string> Environment(const std::string& tempFolder) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "TMPDIR=", 7) != 0) environment.emplace_back(*entry);
    if (!tempFolder.empty()) environment.push_back("TMPDIR=" + tempFolder);
    return environment;
}

// The pointers lead into texts, which must stay unchanged until execve; the closing null ends the
// list as execve requires.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Each failing step ends the child with its own code, which Wait returns: 120 for chdir, 121 for
// the outputs, 122 for the size limit, 127 for execve.
[[noreturn]] void RunChild(const TCliRun& run, const char* out, const char* err, char** argv, char** envp) {
    if (::chdir(run.Folder.c_str()) != 0) ::_exit(120);
    const int outFd = run.StdoutFd >= 0 ? run.StdoutFd : ::open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = run.StderrFd >= 0 ? run.StderrFd : ::open(err, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (outFd < 0 || errFd < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0) ::_exit(121);
    // Runs after dup2 has made its copies: an inherited pipe or terminal end kept open here could
    // hide its closing from the reader.
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    if (run.FileSizeLimit > 0) {
        const rlimit limit{static_cast<rlim_t>(run.FileSizeLimit), static_cast<rlim_t>(run.FileSizeLimit)};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(122);
    }
    // As a shell starts a program: default dispositions, nothing blocked.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) ::signal(signal, SIG_DFL);
    // Comes after the defaults so that a signal in both lists ends up ignored, which execve
    // preserves.
    for (int signal : run.Ignored) ::signal(signal, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(argv[0], argv, envp);
    ::_exit(127);
}

}  // namespace

TCliProcess::TCliProcess(const TCliRun& run) {
    std::vector<std::string> arguments{GLEANWRIGHT_CLI_PATH};
    arguments.insert(arguments.end(), run.Arguments.begin(), run.Arguments.end());
    std::vector<std::string> environment = Environment(run.TempFolder);
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    const std::string out = run.Stdout.empty() ? run.Folder + "/out.txt" : run.Stdout;
    const std::string err = run.Folder + "/err.txt";
    Pid = ::fork();
    if (Pid < 0) throw std::runtime_error("fork failed");
    if (Pid == 0) RunChild(run, out.c_str(), err.c_str(), argv.data(), envp.data());
}

TCliProcess::~TCliProcess() {
    if (Running()) {
        ::kill(Pid, SIGKILL);
        Wait();
    }
}

bool TCliProcess::Running() {
    if (Ended) return false;
    if (::waitpid(Pid, &Status, WNOHANG) == Pid) Ended = true;
    return !Ended;
}

void TCliProcess::Signal(int signal) const { ::kill(Pid, signal); }

int TCliProcess::Wait(int timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (Running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, &Status, 0);
            // Keeps the destructor from killing or awaiting a process ID already reaped.
            Ended = true;
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

}  // namespace gleanwright::testing
