#include "app/application.h"

#include "app/fatal.h"
#include "bridge/ipc_protocol.h"
#include "content/local_content.h"
#include "support/format.h"

namespace quelmira::app {

Application::Application(AppContext context, std::string invoke_key, bridge::PageScripts scripts,
                         std::string os_name)
    : m_context(std::move(context)),
      m_invoke_key(std::move(invoke_key)),
      m_scripts(std::move(scripts)),
      m_os_name(std::move(os_name)) {
    const bool https = m_context.manifest.app.windows.empty() ? false
                                                              : m_context.manifest.app.windows.front().use_https_scheme;
    m_bridge = std::make_unique<bridge::BridgeHost>(
        bridge::BridgeSettings{m_invoke_key, bridge::app_local_host(m_os_name, https)}, *m_context.permissions,
        static_cast<bridge::ScriptEvaluator&>(*this));
}

support::Result<void> Application::create_manifest_windows() {
    for (const WindowConfig& config : m_context.manifest.app.windows) {
        if (!config.create) continue;
        window::WindowSetup setup;
        setup.config = &config;
        setup.start_url = config.url.value;
        setup.app_identifier = m_context.manifest.identity.identifier;
        setup.custom_schemes = {std::string(content::kSchemeWord), std::string(bridge::kIpcScheme)};
        for (const bridge::InitScript& script : m_scripts.scripts) setup.init_scripts.push_back(script.source);
        m_origins[config.label] = content::window_origin(setup.start_url, config.use_https_scheme);
        setup.icon = window::RgbaImage{m_context.default_icon.rgba, m_context.default_icon.width,
                                      m_context.default_icon.height};
        if (auto ok = m_loop->create_window(setup); !ok) return ok;
        m_webviews.insert(config.label);
        for (auto kind : {window::WindowEventKind::WindowCreated, window::WindowEventKind::WebviewCreated})
            on_window_event(config.label, window::WindowEvent{.kind = kind});
    }
    return {};
}

int Application::run() {
    return m_loop->run(*this, [this] {
        if (auto ok = create_manifest_windows(); !ok)
            fatal_stop(fmt::format("Failed to setup app: {}", ok.error().message));
        // The application's own set-up hook does nothing in this program.
    });
}

bool Application::on_window_event(std::string_view label, const window::WindowEvent& event) {
    bool prevented = false;
    if (event.kind == window::WindowEventKind::CloseRequested)
        prevented = m_bridge->listeners().has_page_listener(bridge::shell_event_name("close-requested"), label);
    if (event.kind == window::WindowEventKind::Destroyed) m_webviews.erase(std::string(label));
    // A payload that cannot be written (a dropped path that is not UTF-8) is
    // not emitted, and nobody is told.
    if (auto emitted = bridge::window_event_to_emit(label, event)) m_bridge->events().emit(*emitted);
    return prevented;
}

void Application::on_scheme_request(std::string_view label, std::string_view scheme, content::SchemeRequest request,
                                    std::string /*document_url*/, window::SchemeResponder respond) {
    if (scheme == content::kSchemeWord) {
        serve_local_content(label, std::move(request), std::move(respond));
    } else if (scheme == bridge::kIpcScheme) {
        serve_ipc(label, std::move(request), std::move(respond));
    } else {
        respond(content::SchemeAnswer{400, {}, {}});
    }
}

void Application::serve_local_content(std::string_view label, content::SchemeRequest request,
                                      window::SchemeResponder respond) {
    auto origin = m_origins.find(label);
    const std::string window_origin = origin == m_origins.end() ? "null" : origin->second;
    const resources::AssetTable* assets = m_context.assets;
    m_workers.serve(
        std::move(request),
        [assets, window_origin](const content::SchemeRequest& r) {
            return content::serve_local_content(r, *assets, window_origin);
        },
        std::move(respond));
}

void Application::serve_ipc(std::string_view label, content::SchemeRequest request, window::SchemeResponder respond) {
    bridge::IpcRequest ipc{std::move(request.method), std::move(request.url), std::move(request.headers),
                           std::move(request.body)};
    const bridge::WebviewRef webview{std::string(label), std::string(label)};
    const bool alive = m_webviews.contains(label);
    m_bridge->bridge().handle_ipc_request(ipc, alive ? &webview : nullptr, [respond = std::move(respond)](bridge::IpcAnswer a) {
        respond(content::SchemeAnswer{a.status, std::move(a.headers), std::move(a.body)});
    });
}

void Application::on_web_message(std::string_view label, std::string message, std::string document_url) {
    if (!m_webviews.contains(label)) return;
    m_bridge->bridge().handle_web_message(message, bridge::DocumentInfo{std::string(label), std::string(label), document_url});
}

void Application::evaluate_script(std::string_view webview_label, std::string script) {
    if (m_loop) m_loop->evaluate_script(webview_label, std::move(script));
}

bool Application::on_exit_requested() {
    // Nothing in this program prevents the exit.
    return false;
}

}  // namespace quelmira::app
