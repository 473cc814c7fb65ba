// The real Linux program with one change: the main window starts at the URL
// given as the first argument instead of the clinic system. End-to-end tests
// point it at a page of a local test server that exercises the shell from the
// page side (local content scheme, bridge) and reports back to the server.

#include <cstdio>
#include <cstdlib>

#include "app/startup.h"
#include "app/window_config.h"
#include "window/backend.h"

int main(int argc, char** argv) {
    using namespace quelmira;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s START-URL\n", argv[0]);
        return 2;
    }
    const std::string url = argv[1];
    std::exit(app::run_main("linux", window::create_event_loop, [url](app::StartupServices& services) {
        services.create_context = [url](app::AssetsRecord assets) -> support::Result<app::AppContext> {
            auto context = app::create_context(assets);
            if (context) context->manifest.app.windows.front().url = app::page_address_from_text(url);
            return context;
        };
    }));
}
