// The requests the cnmapper executable answers on its own, before the frame
// starts: --help (or -h) prints the usage text and --version the version
// line, both on standard output. Neither opens the console, takes the
// terminal or touches a file. Every other argument keeps its meaning for the
// frame: "//" switches, the options of a run (job_options.h), the rest
// handed to MAIN, which ignores them.
#pragma once

#include <string>

namespace cnm {

enum class CommandLineRequest { kRunJob, kHelp, kVersion };

// The first argument after the program name that is exactly "--help", "-h"
// or "--version" decides; without one the job runs.
CommandLineRequest commandLineRequest(int argc, const char* const* argv);

// The usage text: what the job does, its files in the current directory,
// the switches and the environment variables that can hold them, the
// options of the match report and the dry run, the exit codes. Lines end with "\n" and are at most 79 characters long.
const std::string& usageText();

// The version line, "CNMapper" and the version of the build, with "\n".
std::string versionLine();

// Answers a help or version request on standard output. Gives the exit
// code: 0, or 1 when standard output could not take the text.
// REQUIRES: request != CommandLineRequest::kRunJob.
int answerCommandLineRequest(CommandLineRequest request);

}  // namespace cnm
