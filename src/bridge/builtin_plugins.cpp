#include "bridge/builtin_plugins.h"

#include <memory>

namespace quelmira::bridge {

void register_builtin_plugins(PluginRegistry& registry, EventEmitter& events, ChannelDataStore& store) {
    auto catalogue = [&](const char* name) {
        registry.add(std::make_shared<CataloguePlugin>(name, builtin_plugin_commands(name)));
    };
    catalogue("path");
    registry.add(std::make_shared<EventPlugin>(events));
    catalogue("window");
    catalogue("webview");
    catalogue("app");
    catalogue("resources");
    catalogue("image");
    catalogue("menu");
    registry.add(std::make_shared<ChannelPlugin>(store));
}

}  // namespace quelmira::bridge
