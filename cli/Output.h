// The command line's standard output and error: written so that a stop
// signal ends the run however long a reader keeps a write waiting.
#pragma once

#include <string_view>

namespace gleanwright {

// All of text, unless a stop signal came while the reader kept it waiting.
void WriteOut(std::string_view text);
void WriteErr(std::string_view text);

}  // namespace gleanwright
