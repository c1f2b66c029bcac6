// Runs the built gleanwright-cli in a folder, as a user's shell would.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TempFolder.h"

namespace gleanwright::testing {

struct TCliResult {
    int Exit;
    std::string Out;
    std::string Err;
};

// arguments as typed after the program's name; stdout and stderr are kept
// in out.txt and err.txt in folder.
inline TCliResult RunCli(const std::filesystem::path& folder, const std::string& arguments) {
    const std::string command =
        "cd '" + folder.string() + "' && '" GLEANWRIGHT_CLI_PATH "' " + arguments + " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile((folder / "out.txt").string()),
            ReadFile((folder / "err.txt").string())};
}

}  // namespace gleanwright::testing
