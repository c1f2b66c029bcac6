// Starts the built gleanwright-cli as a child process that a test can signal,
// limit and wait for.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace gleanwright::testing {

struct TCliRun {
    std::vector<std::string> Arguments;
    std::string Folder;           // the working folder; out.txt and err.txt land here
    std::string TempFolder;       // TMPDIR, where the page folder is made
    std::string Stdout;           // a file name; empty: Folder/out.txt
    int StdoutFd = -1;            // a descriptor to write to instead (a terminal)
    long FileSizeLimit = 0;       // RLIMIT_FSIZE in bytes; 0: none
    std::vector<int> Ignored;     // signals ignored from the start, as under nohup
    int StderrFd = -1;            // as StdoutFd, for standard error; -1: Folder/err.txt
};

class TCliProcess {
public:
    explicit TCliProcess(const TCliRun& run);
    ~TCliProcess();  // a child still running is killed
    TCliProcess(const TCliProcess&) = delete;
    TCliProcess& operator=(const TCliProcess&) = delete;

    bool Running();
    void Signal(int signal) const;
    // The exit status; -1 when a signal killed it, -2 when it outlived timeout
    // (then it is killed).
    int Wait(int timeoutSeconds = 30);

private:
    pid_t Pid = -1;
    bool Ended = false;
    int Status = 0;
};

}  // namespace gleanwright::testing
