// Writing a file the user named so that it appears whole or not at all: the text goes to a new
// temporary file in the same folder, which replaces the named file only when everything was written.
#pragma once
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "reports/Report.h"

namespace df::report {

// Runs `write` on a stream into a temporary file beside `path`, then renames it to `path` (an existing
// file is replaced, keeping its permission bits; a new one gets the usual 0666 less the umask). On any
// failure (the folder cannot be written, `write` throws, the disk is full) the temporary file is
// removed, `path` is left as it was, and the error is answered.
std::optional<ErrorInfo> WriteFileAtomically(const std::string& path, const std::function<void(std::ostream&)>& write);

}  // namespace df::report
