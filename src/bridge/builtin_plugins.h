#pragma once

#include "bridge/channels.h"
#include "bridge/events.h"
#include "bridge/plugin_registry.h"

namespace quelmira::bridge {

// Registers the shell's plugins in their order: path, event, window,
// webview, app, resources, image, menu, then the channel plugin. There is no
// tray plugin, although the permission table has a tray manifest.
void register_builtin_plugins(PluginRegistry& registry, EventEmitter& events, ChannelDataStore& store);

}  // namespace quelmira::bridge
