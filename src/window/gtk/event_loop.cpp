// GTK 3 + WebKitGTK 4.1 backend: the event loop and the main window with its
// web view.
//
// Implements: the loop with its ready notification, window creation from the
// window definition (title, default and minimum size, icon), the web view
// with the persistent per-user profile (data and cache folders under the XDG
// folders, cookies kept in a database there) and the first navigation, the
// close sequence (close-requested, destroy, destroyed, exit 0 after the last
// window), a quit on SIGINT/SIGTERM that ends the loop with status 0.
// Lacks (later work): the page bridge scripts and schemes, the local content
// scheme, window events other than close/destroy, theme and fullscreen.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include "support/format.h"
#include <map>
#include <memory>
#include <string>

#include "app/window_config.h"
#include "window/backend.h"
#include "window/gtk/profile.h"

namespace quelmira::window {

namespace {

class GtkEventLoop;

struct GtkWindowRecord {
    GtkEventLoop* loop = nullptr;
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
};

class GtkEventLoop final : public EventLoop {
public:
    int run(ShellCore& core, std::function<void()> on_ready) override {
        m_core = &core;
        m_on_ready = std::move(on_ready);
        g_idle_add_full(G_PRIORITY_HIGH, &GtkEventLoop::ready_cb, this, nullptr);
        // A terminal's Ctrl+C or a polite kill ends the loop like a quit
        // message does on Windows.
        g_unix_signal_add(SIGINT, &GtkEventLoop::quit_signal_cb, this);
        g_unix_signal_add(SIGTERM, &GtkEventLoop::quit_signal_cb, this);
        gtk_main();
        return m_exit_status;
    }

    support::Result<void> create_window(const WindowSpec& spec) override;

    void request_exit(int status) override {
        m_exit_status = status;
        if (gtk_main_level() > 0) gtk_main_quit();
    }

private:
    static gboolean ready_cb(gpointer self) {
        auto* loop = static_cast<GtkEventLoop*>(self);
        if (loop->m_on_ready) loop->m_on_ready();
        return G_SOURCE_REMOVE;
    }

    static gboolean quit_signal_cb(gpointer self) {
        static_cast<GtkEventLoop*>(self)->request_exit(0);
        return G_SOURCE_CONTINUE;
    }

    static gboolean delete_event_cb(GtkWidget*, GdkEvent*, gpointer data);
    static void destroy_cb(GtkWidget*, gpointer data);
    static GtkWidget* create_web_view_cb(WebKitWebView*, WebKitNavigationAction*, gpointer);

    ShellCore* m_core = nullptr;
    std::function<void()> m_on_ready;
    int m_exit_status = 0;
    std::map<std::string, std::unique_ptr<GtkWindowRecord>> m_windows;
};

gboolean GtkEventLoop::delete_event_cb(GtkWidget*, GdkEvent*, gpointer data) {
    auto* record = static_cast<GtkWindowRecord*>(data);
    WindowEvent event;
    event.kind = WindowEventKind::CloseRequested;
    const bool prevented = record->loop->m_core->on_window_event(record->label, event);
    if (prevented) return TRUE;
    // Release the web view, then destroy the window.
    if (record->view) {
        gtk_widget_destroy(GTK_WIDGET(record->view));
        record->view = nullptr;
    }
    gtk_widget_destroy(record->window);
    return TRUE;
}

void GtkEventLoop::destroy_cb(GtkWidget*, gpointer data) {
    auto* record = static_cast<GtkWindowRecord*>(data);
    GtkEventLoop* loop = record->loop;
    const std::string label = record->label;
    WindowEvent event;
    event.kind = WindowEventKind::Destroyed;
    loop->m_core->on_window_event(label, event);
    loop->m_windows.erase(label);  // frees `record`
    if (loop->m_windows.empty() && !loop->m_core->on_exit_requested()) loop->request_exit(0);
}

GtkWidget* GtkEventLoop::create_web_view_cb(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    // Pages may not open new windows.
    return nullptr;
}

support::Result<void> GtkEventLoop::create_window(const WindowSpec& spec) {
    const app::WindowConfig& config = *spec.config;
    if (m_windows.contains(config.label))
        return support::fail(fmt::format("a window with label `{}` already exists", config.label));

    auto profile = ensure_profile_folders(spec.app_identifier);
    if (!profile) return std::unexpected(profile.error());

    auto record = std::make_unique<GtkWindowRecord>();
    record->loop = this;
    record->label = config.label;

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    record->window = window;
    gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
    // GTK sizes are logical pixels; the display's scale is applied by GTK.
    gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(config.width), static_cast<int>(config.height));
    if (config.min_width || config.min_height) {
        GdkGeometry hints{};
        hints.min_width = static_cast<int>(config.min_width.value_or(0));
        hints.min_height = static_cast<int>(config.min_height.value_or(0));
        gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), config.decorations);
    gtk_window_set_deletable(GTK_WINDOW(window), config.closable);
    if (!spec.icon.rgba.empty() && spec.icon.rgba.size() == std::size_t(spec.icon.width) * spec.icon.height * 4) {
        GBytes* bytes = g_bytes_new(spec.icon.rgba.data(), spec.icon.rgba.size());
        GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(spec.icon.width),
                                                    static_cast<int>(spec.icon.height), static_cast<int>(spec.icon.width * 4));
        gtk_window_set_icon(GTK_WINDOW(window), icon);
        g_object_unref(icon);
        g_bytes_unref(bytes);
    }

    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", profile->data.c_str(), "base-cache-directory", profile->cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    // Cookies go to a database in the profile, so the clinic login survives
    // restarts.
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data),
                                                 (std::filesystem::path(profile->data) / "cookies.sqlite").c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
        "media-playback-requires-user-gesture", FALSE, nullptr);
    if (config.user_agent) webkit_settings_set_user_agent(settings, config.user_agent->c_str());
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                              nullptr));
    g_object_unref(settings);
    g_object_unref(context);
    g_object_unref(data);
    record->view = view;
    g_signal_connect(view, "create", G_CALLBACK(&GtkEventLoop::create_web_view_cb), nullptr);

    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "delete-event", G_CALLBACK(&GtkEventLoop::delete_event_cb), record.get());
    g_signal_connect(window, "destroy", G_CALLBACK(&GtkEventLoop::destroy_cb), record.get());

    if (config.maximized) gtk_window_maximize(GTK_WINDOW(window));
    if (config.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window));
    if (config.visible) gtk_widget_show_all(window);
    gtk_widget_grab_focus(GTK_WIDGET(view));

    webkit_web_view_load_uri(view, spec.start_url.c_str());
    m_windows.emplace(config.label, std::move(record));
    return {};
}

}  // namespace

support::Result<std::unique_ptr<EventLoop>> create_event_loop() {
    if (!gtk_init_check(nullptr, nullptr)) return support::fail("failed to initialize GTK: no display available");
    return std::unique_ptr<EventLoop>(std::make_unique<GtkEventLoop>());
}

}  // namespace quelmira::window
