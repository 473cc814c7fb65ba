#include "app/context.h"

#include "build_config.h"

namespace quelmira::app {

support::Result<AppContext> create_context() {
    auto manifest = build_manifest(build::kClinicHost);
    if (!manifest) return std::unexpected(manifest.error());
    auto package = build_package_info(*manifest);
    if (!package) return std::unexpected(package.error());
    AppContext context{std::move(*manifest), std::move(*package), BridgePattern::Brownfield};
    context.pattern = context.manifest.app.security.pattern;
    return context;
}

}  // namespace quelmira::app
