#pragma once

// Everything behind the page bridge, wired together once: the command
// plugins, the page listeners, event emission, the app command handler (this
// program has no app commands) and the bridge with its two transports. The
// application owns one; benchmarks and fuzz targets build the same thing.

#include <utility>

#include "bridge/bridge.h"
#include "bridge/builtin_plugins.h"
#include "bridge/events.h"

namespace quelmira::bridge {

class BridgeHost {
public:
    BridgeHost(BridgeSettings settings, const PermissionAuthority& permissions, ScriptEvaluator& evaluator,
               ChannelDataStore& store = process_channel_store(), LogSink log = log_to_stderr)
        : m_store(store),
          m_events(m_listeners, evaluator),
          m_bridge(std::move(settings), permissions, m_plugins, m_app_commands, evaluator, store, std::move(log)) {}

    BridgeHost(const BridgeHost&) = delete;
    BridgeHost& operator=(const BridgeHost&) = delete;

    // Registers the shell's plugins in their order. Start-up calls this at its
    // plugin step, so it is not part of construction.
    void register_plugins() { register_builtin_plugins(m_plugins, m_events, m_store); }

    Bridge& bridge() { return m_bridge; }
    PluginRegistry& plugins() { return m_plugins; }
    ListenerRegistry& listeners() { return m_listeners; }
    EventEmitter& events() { return m_events; }
    ChannelDataStore& store() { return m_store; }

private:
    ChannelDataStore& m_store;
    PluginRegistry m_plugins;
    ListenerRegistry m_listeners;
    EventEmitter m_events;
    NoAppCommands m_app_commands;
    Bridge m_bridge;
};

}  // namespace quelmira::bridge
