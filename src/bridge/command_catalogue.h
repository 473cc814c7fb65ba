#pragma once

// The names of every shell command a page could ask for, grouped by the
// plugin manifest they belong to. The permission manifests and the plugin
// registry are both built from these lists, so a command name is written down
// exactly once in the program.

#include <span>
#include <string>
#include <string_view>

namespace quelmira::bridge {

// Our name for the command that reports the shell's own version (the app
// plugin's `version` reports the application's version instead).
inline constexpr std::string_view kShellVersionCommand = "shell_version";

// The channel plugin's word. It is 17 characters long, which makes the
// channel-fetch command key below exactly 30 characters.
inline constexpr std::string_view kChannelPluginName = "quelmira-channels";
inline constexpr std::string_view kChannelFetchCommandName = "fetch";
inline constexpr std::string_view kChannelFetchCommand = "plugin:quelmira-channels|fetch";
static_assert(kChannelFetchCommand.size() == 30);

// The prefix of a plugin command key: "plugin:" + plugin + "|" + command.
inline constexpr std::string_view kPluginKeyPrefix = "plugin:";

// One plugin manifest's command list. `plugin` is the manifest key without
// its "core:" prefix; the commands are in snake_case and sorted.
struct ManifestCommands {
    std::string_view plugin;
    std::span<const std::string_view> commands;
};

// The nine plugin manifests in manifest-key order (app, event, image, menu,
// path, resources, tray, webview, window): 163 command names in all.
std::span<const ManifestCommands> manifest_commands();

// The command list of one plugin manifest, or an empty span for a name that
// has no manifest.
std::span<const std::string_view> commands_of(std::string_view plugin);

// Builds a plugin command key.
std::string plugin_command_key(std::string_view plugin, std::string_view command);

}  // namespace quelmira::bridge
