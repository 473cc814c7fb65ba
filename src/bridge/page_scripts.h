#pragma once

// The scripts the shell installs in every document, built once at start-up
// from the templates in scripts/*.js (embedded at build time) and the run's
// values, which are written into them as JSON literals.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelmira::bridge {

// Names shared by the scripts and the shell.
inline constexpr std::string_view kPresenceFlag = "__QUELMIRA_PRESENT__";
inline constexpr std::string_view kSerializeKey = "__QUELMIRA_SERIALIZE__";
inline constexpr std::string_view kDragRegionAttribute = "data-quelmira-drag-region";
// The script message handler name that the Linux message-port script posts to.
inline constexpr std::string_view kLinuxMessageHandler = "ipc";

struct ScriptSettings {
    std::string invoke_key;
    std::string os_name = "windows";  // "windows" or "linux"
    bool freeze_prototype = false;
    bool use_https_scheme = false;
    std::string window_label = "main";
    std::string webview_label = "main";
};

struct InitScript {
    std::string name;
    std::string source;
    // The list marks its entries as meant for the main frame; hosts may pass
    // them to every frame.
    bool main_frame_only = true;
};

struct PageScripts {
    // The message-port script first, then presence, transport, metadata,
    // the bridge bundle and the plugin scripts (path, event, window).
    std::vector<InitScript> scripts;
};

PageScripts prepare_page_scripts(const ScriptSettings& settings);

// One template filled with the settings' values, or nothing for an unknown
// name. The names are the file names without ".js".
std::optional<std::string> fill_script_template(std::string_view name, const ScriptSettings& settings);

// The embedded template as written, or nothing for an unknown name.
std::optional<std::string_view> embedded_script(std::string_view name);

}  // namespace quelmira::bridge
