// The real Linux program with one change: the main window starts at the URL
// given as the first argument instead of the clinic system. End-to-end tests
// point it at a page of a local test server that exercises the shell from the
// page side (local content scheme, bridge) and reports back to the server.
// Options after the URL:
//   --engine-drops      the definition turns dragDropEnabled off, so drop
//                       tests can show the drag reaching the engine;
//   --pages-may-listen  the permission table also grants the event plugin's
//                       listen command to pages of the local test server, so
//                       a test page can watch the shell's own events (which
//                       the product's table lets no page do).

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/startup.h"
#include "app/window_config_json.h"
#include "bridge/permission_table.h"
#include "window/backend.h"

int main(int argc, char** argv) {
    using namespace quelmira;
    bool engine_drops = false;
    bool pages_may_listen = false;
    bool usage_error = argc < 2;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--engine-drops") engine_drops = true;
        else if (option == "--pages-may-listen") pages_may_listen = true;
        else usage_error = true;
    }
    if (usage_error) {
        std::fprintf(stderr, "usage: %s START-URL [--engine-drops] [--pages-may-listen]\n", argv[0]);
        return 2;
    }
    const std::string url = argv[1];
    std::exit(app::run_main("linux", window::create_event_loop, [=](app::StartupServices& services) {
        services.create_context = [=](app::AssetsRecord assets) -> support::Result<app::AppContext> {
            auto context = app::create_context(assets);
            if (!context) return context;
            window::WindowConfig& main = context->manifest.app.windows.front();
            main.url = app::page_address_from_text(url);
            if (engine_drops) main.drag_drop_enabled = false;
            if (pages_may_listen) {
                bridge::PermissionTable table = bridge::build_permission_table();
                auto local_server = bridge::UrlPattern::parse("http://127.0.0.1:*/*");
                if (!local_server) return std::unexpected(local_server.error());
                table.resolved.allowed["plugin:event|listen"] = {
                    bridge::ResolvedEntry{std::nullopt, {"*"}, {}, bridge::RemoteContext{*local_server}}};
                context->permissions = std::make_shared<const bridge::PermissionAuthority>(std::move(table));
            }
            return context;
        };
    }));
}
