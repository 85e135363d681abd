// The program body: main form, message loop with idle-time frames, teardown, and the
// handling of errors that nothing else handles.
#pragma once

#include <cstdint>
#include <string>

// One idle frame: count, draw, present, mouse look, walk. Returns true when Escape was
// found held (the loop ends).
bool RunIdleFrame();
void RunMainLoop();
// The whole program; returns the process exit code (0 normal end, 1 unhandled error).
// modelFile: a model to show in the plate from the start ("" for the usual start).
int ProgramMain(const std::string& modelFile = "");

// "Exception <kind> in module <module> at <address>.\n<message>[.]\n"
std::string UnhandledErrorText(const char* kind, const std::string& moduleName, std::uint32_t address,
                               const std::string& message);
