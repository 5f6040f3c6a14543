// A private scratch folder for one fuzzing process, removed at exit.
#pragma once

#include <string>

namespace fuzzscratch {

// Creates the folder on first use (under TMPDIR, /tmp by default) and
// returns its path; exits the process when it cannot be made.
const std::string& folder();

}  // namespace fuzzscratch
