#pragma once

// The plugin list of the application: plugins in their order of registration,
// each initialised once with its own section of the manifest's plugin
// configuration.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/command_catalogue.h"
#include "support/error.h"

namespace quelmira::app {

// The built-in plugins, registered in this order before the shared state;
// the channel plugin follows after the shared state.
inline constexpr std::string_view kBuiltinPlugins[] = {"path",      "event", "window", "webview",
                                                       "app",       "resources", "image", "menu"};
inline constexpr std::string_view kChannelPlugin = bridge::kChannelPluginName;

struct Plugin {
    std::string name;
    // One-time set-up; receives the plugin's configuration (null when absent).
    std::function<support::Result<void>(const nlohmann::json& config)> setup;
    bool initialised = false;
};

class PluginList {
public:
    // Registers and initialises a plugin; a name registered twice is refused.
    support::Result<void> add(Plugin plugin, const nlohmann::json& config);

    // The second pass: offers initialisation again to every plugin in
    // registration order; plugins already set up do nothing.
    support::Result<void> initialise_all(const std::function<nlohmann::json(std::string_view)>& config_for);

    std::vector<std::string> names() const;

private:
    support::Result<void> initialise(Plugin& plugin, const nlohmann::json& config);

    std::vector<Plugin> m_plugins;
};

}  // namespace quelmira::app
