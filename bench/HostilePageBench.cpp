// The largest page a run accepts, built to make a scan work hardest: 64 MiB
// (less a little, under the page limit) of one JSON-escaped address
// ("https:\/\/a" and then "\/b" over and over), fetched by the real
// gleanwright-cli from a local server, in the default mode and in media mode.
// Prints each run's exit status, wall and CPU time and peak memory (the
// child's ru_maxrss).
//
//   hostile_page_bench [MEBIBYTES]     default: 64
#include <httplib.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchProxy.h"

extern char** environ;

namespace {

std::string EscapedPage(std::size_t bytes) {
    std::string page = "<script>{\"u\":\"https:\\/\\/a";
    const std::string end = ".jpg\"}</script>";
    while (page.size() + 3 + end.size() <= bytes) page += "\\/b";
    page += end;
    return page;
}

struct TRun {
    int Status = -1;
    double Seconds = 0;
    double CpuSeconds = 0;  // user and system: what a busy machine does not stretch
    long PeakMiB = 0;
};

TRun RunCli(const std::vector<std::string>& arguments, const std::string& errors) {
    std::vector<std::string> all{GLEANWRIGHT_CLI_PATH};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    TRun run;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return run;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.PeakMiB = usage.ru_maxrss / 1024;
    run.CpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const long mebibytes = argc > 1 ? std::atol(argv[1]) : 64;
    const std::string page = EscapedPage(std::size_t(mebibytes) << 20);
    httplib::Server server;
    server.Get(".*", [&page](const httplib::Request&, httplib::Response& response) {
        response.set_content(page, "text/html");
    });
    std::thread serving = ServeAsProxy(server);
    const std::filesystem::path result = std::filesystem::temp_directory_path() / "hostile-page-bench.txt";
    const std::filesystem::path errors = std::filesystem::temp_directory_path() / "hostile-page-bench.err";

    std::printf("Page: %zu bytes of escaped slashes\n\n| Mode | Exit | Seconds | CPU seconds | Peak memory (MiB) |\n|---|---:|---:|---:|---:|\n",
                page.size());
    for (const bool media : {false, true}) {
        std::vector<std::string> arguments{"benchblog", "1", "-o", result.string()};
        if (media) arguments.push_back("--media");
        const TRun run = RunCli(arguments, errors.string());
        std::printf("| %s | %d | %.2f | %.2f | %ld |\n", media ? "media" : "default", run.Status, run.Seconds,
                    run.CpuSeconds, run.PeakMiB);
        if (run.Status != 0) {
            std::ifstream said(errors, std::ios::binary);
            std::printf("%s", std::string(std::istreambuf_iterator<char>(said), {}).c_str());
        }
        std::fflush(stdout);
    }
    std::filesystem::remove(result);
    std::filesystem::remove(errors);
    server.stop();
    serving.join();
    return 0;
}
