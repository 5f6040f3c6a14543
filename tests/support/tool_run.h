// Runs the built velunda-tool as a user would (its own process, a command
// line, DISPLAY unset unless a test sets it) and reads back the PNG files
// it writes, for the tests of its commands.
#pragma once

#include "app_driver.h"

#include <string>
#include <vector>

namespace toolrun {

// The tool under test: $VELUNDA_TOOL_EXE when set, else the one this test
// program was built with.
std::string toolPath();

// Runs velunda-tool with args, its working folder workDir, DISPLAY set to
// display or unset when display is null; waits up to 120 s. What it wrote
// to standard error is returned and also copied into this test's own.
appdriver::ExitResult runTool(const std::vector<std::string>& args, const std::string& workDir,
                              const char* display = nullptr);

// A PNG file as RGB with rows bottom-up, as glReadPixels gives them (the
// probes count from the bottom left); width 0 when it cannot be read.
appdriver::Image readPng(const std::string& path);

}  // namespace toolrun
