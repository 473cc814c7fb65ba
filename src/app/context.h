#pragma once

// The application context: the read-only record built once at start-up on the
// context-creation thread, then moved into the application.

#include "app/manifest.h"
#include "support/error.h"

namespace quelmira::app {

struct AppContext {
    Manifest manifest;
    PackageInfo package;
    BridgePattern pattern = BridgePattern::Brownfield;
};

// Builds the context for the clinic host the program was built for. Runs on
// the context-creation thread.
support::Result<AppContext> create_context();

}  // namespace quelmira::app
