// The program's own options, answered before anything else happens: no
// terminal is needed and nothing in the working directory is touched.
// Every other argument is passed over, as the job uses none.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vq {

enum class ProgramOption { none, help, version };

// The first of --help and --version among the arguments (argv without the
// program's name), or none.
ProgramOption program_option(std::span<const char* const> arguments);

// What --help prints: usage, input, output, keys, exit codes.
std::string usage_text(std::string_view program_name);
// What --version prints: "vq 1.0.0" and a line break.
std::string version_text(std::string_view program_name);

}  // namespace vq
