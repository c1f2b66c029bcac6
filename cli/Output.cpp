/*
 * Sends text to the two standard descriptors, giving each write the flag that a stop signal
 * raises.
 */
#include "Output.h"

#include <unistd.h>

#include "Signals.h"
#include "StoppableWrite.h"

namespace gleanwright {

void WriteOut(std::string_view text) { WriteUnlessStopped(STDOUT_FILENO, text, &StopRequested()); }

void WriteErr(std::string_view text) { WriteUnlessStopped(STDERR_FILENO, text, &StopRequested()); }

}  // namespace gleanwright
