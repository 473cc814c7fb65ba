#include "app/command_line.h"

#include "support/format.h"

namespace quelmira::app {

CommandLineAction read_command_line(std::span<const std::string> args) {
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == "--version") return CommandLineAction::PrintVersion;
        if (arg == "--help" || arg == "-h") return CommandLineAction::PrintHelp;
    }
    return CommandLineAction::Run;
}

std::string version_text(std::string_view product, std::string_view version) {
    return fmt::format("{} {}\n", product, version);
}

std::string help_text(std::string_view program, std::string_view product) {
    return fmt::format(
        "Usage: {0} [--version | --help]\n"
        "\n"
        "Opens the {1} window on the clinic system.\n"
        "\n"
        "  --version   print the version and exit\n"
        "  -h, --help  print this help and exit\n"
        "\n"
        "Other arguments are ignored.\n",
        program, product);
}

}  // namespace quelmira::app
