#include "app/application.h"

#include "support/format.h"

#include "app/fatal.h"
#include "content/local_content.h"

namespace quelmira::app {

Application::Application(AppContext context, std::string invoke_key, PageScripts scripts)
    : m_context(std::move(context)), m_invoke_key(std::move(invoke_key)), m_scripts(std::move(scripts)) {}

support::Result<void> Application::create_manifest_windows() {
    for (const WindowConfig& config : m_context.manifest.app.windows) {
        if (!config.create) continue;
        window::WindowSpec spec;
        spec.config = &config;
        spec.start_url = config.url.value;
        spec.app_identifier = m_context.manifest.identity.identifier;
        spec.custom_schemes = {std::string(content::kSchemeWord)};
        m_origins[config.label] = content::window_origin(spec.start_url, config.use_https_scheme);
        spec.icon = window::RgbaImage{m_context.default_icon.rgba, m_context.default_icon.width,
                                      m_context.default_icon.height};
        if (auto ok = m_loop->create_window(spec); !ok) return ok;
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

bool Application::on_window_event(std::string_view /*label*/, const window::WindowEvent& event) {
    // No page can register a listener (the permission table grants nothing),
    // so a close request is never prevented and events reach no page.
    if (event.kind == window::WindowEventKind::CloseRequested) return false;
    return false;
}

void Application::on_scheme_request(std::string_view label, std::string_view scheme, content::SchemeRequest request,
                                    std::string /*document_url*/, window::SchemeResponder respond) {
    if (scheme != content::kSchemeWord) {
        respond(content::SchemeAnswer{400, {}, {}});
        return;
    }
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

bool Application::on_exit_requested() {
    // Nothing in this program prevents the exit.
    return false;
}

}  // namespace quelmira::app
