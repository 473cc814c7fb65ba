#include "app/plugins.h"

#include <algorithm>
#include "support/format.h"

namespace quelmira::app {

support::Result<void> PluginList::initialise(Plugin& plugin, const nlohmann::json& config) {
    if (plugin.initialised) return {};
    if (plugin.setup) {
        if (auto ok = plugin.setup(config); !ok)
            return support::fail(fmt::format("failed to initialize plugin `{}`: {}", plugin.name, ok.error().message));
    }
    plugin.initialised = true;
    return {};
}

support::Result<void> PluginList::add(Plugin plugin, const nlohmann::json& config) {
    if (std::ranges::any_of(m_plugins, [&](const Plugin& p) { return p.name == plugin.name; }))
        return support::fail(fmt::format("plugin `{}` is already registered", plugin.name));
    m_plugins.push_back(std::move(plugin));
    return initialise(m_plugins.back(), config);
}

support::Result<void> PluginList::initialise_all(const std::function<nlohmann::json(std::string_view)>& config_for) {
    for (Plugin& plugin : m_plugins)
        if (auto ok = initialise(plugin, config_for(plugin.name)); !ok) return ok;
    return {};
}

std::vector<std::string> PluginList::names() const {
    std::vector<std::string> names;
    for (const Plugin& p : m_plugins) names.push_back(p.name);
    return names;
}

}  // namespace quelmira::app
