#include "app/context.h"

#include "build_config.h"

namespace quelmira::app {

support::Result<AppContext> create_context(AssetsRecord assets) {
    auto manifest = build_manifest(build::kClinicHost);
    if (!manifest) return std::unexpected(manifest.error());
    auto package = build_package_info(*manifest);
    if (!package) return std::unexpected(package.error());
    AppContext context;
    context.manifest = std::move(*manifest);
    context.package = std::move(*package);
    context.assets = assets.table;
    context.default_icon = resources::default_window_icon();
    context.permissions = std::make_shared<const bridge::PermissionAuthority>(bridge::build_permission_table());
    context.pattern = context.manifest.app.security.pattern;
    return context;
}

}  // namespace quelmira::app
