// What the command line was asked to do: argc/argv read into the run's
// options and the command line's own settings, or a usage error.
#pragma once

#include <optional>
#include <string>

#include "Harvest.h"

namespace gleanwright {

struct TCliSettings {
    std::string Blog;         // as typed: a name or an address
    int Pages = 2;            // 0: all of them
    bool Quiet = false;       // standard error carries errors only
    bool ListOnStdout = false;  // "-o -": the result list goes to standard output
    std::string ImageFolder;  // --download; empty: no images saved
    // The run's options as given; Stop is the caller's to set.
    THarvestOptions Harvest;
};

struct TCliParse {
    std::optional<TCliSettings> Settings;  // the run to make
    int ExitStatus = 0;                    // when there is none: --help, --version, a usage error
};

// Reads the arguments; --help and --version are printed here, and so is a
// usage error, on standard error beginning with the program's name.
TCliParse ReadCliOptions(int argc, char** argv);

}  // namespace gleanwright
