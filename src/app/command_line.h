#pragma once

// The few command-line options of the Linux program. Both are answered on
// standard output before any window system is touched, so they work on a
// machine without a display (a packaging check, a support call over SSH).
// Every other argument is ignored, as the Windows program ignores its whole
// command line: a launcher that passes file names or URLs changes nothing.

#include <span>
#include <string>
#include <string_view>

namespace quelmira::app {

enum class CommandLineAction { Run, PrintVersion, PrintHelp };

// The action the arguments (without the program name) ask for. The first of
// --version, --help or -h decides; nothing after "--" is an option.
CommandLineAction read_command_line(std::span<const std::string> args);

// "<product> <version>\n", e.g. "Quelmira 1.0.0\n".
std::string version_text(std::string_view product, std::string_view version);

// The usage text, naming the program as it was started.
std::string help_text(std::string_view program, std::string_view product);

}  // namespace quelmira::app
