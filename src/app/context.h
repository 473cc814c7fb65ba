#pragma once

// The application context: the read-only record built once at start-up on the
// context-creation thread, then moved into the application.

#include <memory>

#include "app/manifest.h"
#include "bridge/permission_table.h"
#include "resources/asset_table.h"
#include "resources/default_icon.h"
#include "support/error.h"

namespace quelmira::app {

struct AppContext {
    Manifest manifest;
    PackageInfo package;
    const resources::AssetTable* assets = nullptr;  // compiled in, lives for the whole process
    resources::IconImage default_icon;
    // Read-only after start-up; its own lock guards each lookup.
    std::shared_ptr<const bridge::PermissionAuthority> permissions;
    BridgePattern pattern = BridgePattern::Brownfield;
};

// The asset table record the main thread hands to the context-creation thread.
struct AssetsRecord {
    const resources::AssetTable* table = nullptr;
};

// Builds the context for the clinic host the program was built for from the
// asset table record. Runs on the context-creation thread.
support::Result<AppContext> create_context(AssetsRecord assets);

}  // namespace quelmira::app
