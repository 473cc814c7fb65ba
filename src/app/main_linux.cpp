// Entry point of the Linux program. Only --version and --help are
// interpreted, before the window system is opened (app/command_line.h);
// any other arguments are ignored, as on Windows.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/manifest.h"
#include "app/startup.h"
#include "build_config.h"
#include "window/backend.h"

int main(int argc, char** argv) {
    using namespace quelmira;
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const app::CommandLineAction action = app::read_command_line(args);
    if (action != app::CommandLineAction::Run) {
        // The texts come from the same compiled-in manifest the window uses.
        auto manifest = app::build_manifest(build::kClinicHost);
        const std::string product = manifest ? manifest->identity.product_name.value_or("Quelmira") : "Quelmira";
        const std::string version = manifest ? manifest->identity.version.value_or(build::kVersion) : build::kVersion;
        const std::string text = action == app::CommandLineAction::PrintVersion
                                     ? app::version_text(product, version)
                                     : app::help_text(argc > 0 ? argv[0] : "quelmira", product);
        std::fputs(text.c_str(), stdout);
        return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    std::exit(app::run_main("linux", window::create_event_loop));
}
