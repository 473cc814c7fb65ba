// GTK 3 + WebKitGTK 4.1 backend: the event loop and the main window with its
// web view.
//
// Implements: the loop with its ready notification, window creation from the
// window definition (title, default and minimum size, icon), the web view
// with the persistent per-user profile (data and cache folders under the XDG
// folders, cookies kept in a database there) and the first navigation, the
// close sequence (close-requested, destroy, destroyed, exit 0 after the last
// window), a quit on SIGINT/SIGTERM that ends the loop with status 0.
// custom schemes and the bridge's web-message port (page_bridge.h), init
// scripts in every frame at document start, script evaluation in order on
// the main thread.
// file drops taken away from the engine and reported as drag events, media
// autoplay allowed, clipboard reads allowed.
// resize, move, focus and blur events in physical pixels.
// Lacks (later work): theme-changed and scale-change events; fullscreen is
// WebKitGTK's own (the toplevel follows the page). WebKitGTK does not say which frame posted
// a web message, so the top document's URL stands for the sender.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "window/backend.h"
#include "window/window_config.h"
#include "window/gtk/drop_target.h"
#include "window/gtk/page_bridge.h"
#include "window/gtk/profile.h"

namespace quelmira::window {

namespace {

class GtkEventLoop;

struct GtkWindowRecord {
    GtkEventLoop* loop = nullptr;
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    // Last reported geometry, physical pixels: configure events repeat.
    PhysicalSize size{~0u, ~0u};
    PhysicalPosition position{INT32_MIN, INT32_MIN};
};

class GtkEventLoop final : public EventLoop {
public:
    int run_loop() override {
        g_idle_add_full(G_PRIORITY_HIGH, &GtkEventLoop::ready_cb, this, nullptr);
        // A terminal's Ctrl+C or a polite kill ends the loop like a quit
        // message does on Windows.
        g_unix_signal_add(SIGINT, &GtkEventLoop::quit_signal_cb, this);
        g_unix_signal_add(SIGTERM, &GtkEventLoop::quit_signal_cb, this);
        gtk_main();
        return m_exit_status;
    }

    support::Result<void> open_window(const WindowSetup& setup) override;

    void evaluate_script(std::string_view label, std::string script) override;
    WebKitWebView* view_of(std::string_view label) {
        auto it = m_windows.find(std::string(label));
        return it == m_windows.end() ? nullptr : it->second->view;
    }

    void request_exit(int status) override {
        m_exit_status = status;
        if (gtk_main_level() > 0) gtk_main_quit();
    }

private:
    static gboolean ready_cb(gpointer self) {
        static_cast<GtkEventLoop*>(self)->report_ready();
        return G_SOURCE_REMOVE;
    }

    static gboolean quit_signal_cb(gpointer self) {
        static_cast<GtkEventLoop*>(self)->request_exit(0);
        return G_SOURCE_CONTINUE;
    }

    static gboolean delete_event_cb(GtkWidget*, GdkEvent*, gpointer data);
    static gboolean configure_cb(GtkWidget*, GdkEventConfigure*, gpointer data);
    static gboolean focus_cb(GtkWidget*, GdkEventFocus*, gpointer data);
    static void destroy_cb(GtkWidget*, gpointer data);
    static GtkWidget* create_web_view_cb(WebKitWebView*, WebKitNavigationAction*, gpointer data);
    static gboolean permission_request_cb(WebKitWebView*, WebKitPermissionRequest* request, gpointer data);

    int m_exit_status = 0;
    std::map<std::string, std::unique_ptr<GtkWindowRecord>> m_windows;
};

gboolean GtkEventLoop::delete_event_cb(GtkWidget*, GdkEvent*, gpointer data) {
    auto* record = static_cast<GtkWindowRecord*>(data);
    if (!record->loop->report_close_requested(record->label)) return TRUE;
    // Release the web view, then destroy the window.
    if (record->view) {
        gtk_widget_destroy(GTK_WIDGET(record->view));
        record->view = nullptr;
    }
    gtk_widget_destroy(record->window);
    return TRUE;
}

gboolean GtkEventLoop::configure_cb(GtkWidget* widget, GdkEventConfigure* configure, gpointer data) {
    auto* record = static_cast<GtkWindowRecord*>(data);
    const int scale = gtk_widget_get_scale_factor(widget);
    const PhysicalSize size{static_cast<std::uint32_t>(std::max(0, configure->width * scale)),
                            static_cast<std::uint32_t>(std::max(0, configure->height * scale))};
    const PhysicalPosition position{configure->x * scale, configure->y * scale};
    if (size != record->size) {
        record->size = size;
        record->loop->report_event(record->label, WindowEvent{.kind = WindowEventKind::Resized, .size = size});
    }
    if (position != record->position) {
        record->position = position;
        record->loop->report_event(record->label, WindowEvent{.kind = WindowEventKind::Moved, .position = position});
    }
    return FALSE;
}

gboolean GtkEventLoop::focus_cb(GtkWidget*, GdkEventFocus* focus, gpointer data) {
    auto* record = static_cast<GtkWindowRecord*>(data);
    record->loop->report_event(record->label,
                               WindowEvent{.kind = focus->in ? WindowEventKind::Focused : WindowEventKind::Blurred});
    return FALSE;
}

void GtkEventLoop::destroy_cb(GtkWidget*, gpointer data) {
    auto* record = static_cast<GtkWindowRecord*>(data);
    GtkEventLoop* loop = record->loop;
    const std::string label = record->label;
    // The children are destroyed after this handler and may still signal
    // (a focused view gets focus-out); nothing may reach the freed record.
    g_signal_handlers_disconnect_by_data(record->window, record);
    if (record->view) g_signal_handlers_disconnect_by_data(record->view, record);
    record->view = nullptr;
    loop->m_windows.erase(label);  // frees `record`
    loop->report_destroyed(label);
}

gboolean GtkEventLoop::permission_request_cb(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
    auto* record = static_cast<GtkWindowRecord*>(data);
    PermissionKind kind = PermissionKind::Other;
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) kind = PermissionKind::ClipboardRead;
    else if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) kind = PermissionKind::Notifications;
    else if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) kind = PermissionKind::Geolocation;
    else if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        kind = webkit_user_media_permission_is_for_video_device(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request))
                   ? PermissionKind::Camera
                   : PermissionKind::Microphone;
    }
    switch (record->loop->report_permission_request(record->label, kind)) {
        case PermissionAnswer::Allow: webkit_permission_request_allow(request); return TRUE;
        case PermissionAnswer::Deny: webkit_permission_request_deny(request); return TRUE;
        // The engine's default refuses, as WebKitGTK has no prompt of its own.
        case PermissionAnswer::EngineDefault: return FALSE;
    }
    return FALSE;
}

struct PendingScript {
    GtkEventLoop* loop;
    std::string label;
    std::string script;
};

gboolean run_script_cb(gpointer data) {
    std::unique_ptr<PendingScript> pending(static_cast<PendingScript*>(data));
    if (WebKitWebView* view = pending->loop->view_of(pending->label))
        webkit_web_view_evaluate_javascript(view, pending->script.data(), static_cast<gssize>(pending->script.size()),
                                            nullptr, nullptr, nullptr, nullptr, nullptr);
    return G_SOURCE_REMOVE;
}

void GtkEventLoop::evaluate_script(std::string_view label, std::string script) {
    // Always queued, also on the main thread, so scripts run in call order
    // whichever thread they come from.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_script_cb, new PendingScript{this, std::string(label), std::move(script)},
                    nullptr);
}

GtkWidget* GtkEventLoop::create_web_view_cb(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto* record = static_cast<GtkWindowRecord*>(data);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    // The core never lets a page open a window; returning no view is how
    // WebKitGTK is told that nothing opened.
    record->loop->report_new_window_request(record->label, uri ? uri : "");
    return nullptr;
}

support::Result<void> GtkEventLoop::open_window(const WindowSetup& setup) {
    const WindowConfig& config = *setup.config;

    auto profile = ensure_profile_folders(setup.app_identifier);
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
    if (!setup.icon.rgba.empty() && setup.icon.rgba.size() == std::size_t(setup.icon.width) * setup.icon.height * 4) {
        GBytes* bytes = g_bytes_new(setup.icon.rgba.data(), setup.icon.rgba.size());
        GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(setup.icon.width),
                                                    static_cast<int>(setup.icon.height), static_cast<int>(setup.icon.width * 4));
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
    // Media may start playing without a user gesture.
    WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                              "website-policies", policies, nullptr));
    g_object_unref(policies);
    g_object_unref(settings);
    g_signal_connect(view, "permission-request", G_CALLBACK(&GtkEventLoop::permission_request_cb), record.get());
    if (config.drag_drop_enabled) {
        intercept_file_drops(GTK_WIDGET(view), [this, label = config.label](const WindowEvent& event) {
            report_event(label, event);
        });
    }

    serve_custom_schemes(context, setup.custom_schemes,
                         [this, label = config.label](std::string_view scheme, support::Request request,
                                                      std::string document_url, support::HttpResponder respond) {
                             report_scheme_request(label, scheme, std::move(request), std::move(document_url),
                                                   std::move(respond));
                         });
    // Page scripts run in every frame before the page's own scripts.
    WebKitUserContentManager* scripts = webkit_web_view_get_user_content_manager(view);
    for (const std::string& source : setup.init_scripts) {
        WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(scripts, script);
        webkit_user_script_unref(script);
    }
    receive_web_messages(view, [this, label = config.label](std::string message, std::string document_url,
                                                            WebMessageReply reply) {
        report_web_message(label, std::move(message), std::move(document_url), std::move(reply));
    });
    g_object_unref(context);
    g_object_unref(data);
    record->view = view;
    g_signal_connect(view, "create", G_CALLBACK(&GtkEventLoop::create_web_view_cb), record.get());

    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "delete-event", G_CALLBACK(&GtkEventLoop::delete_event_cb), record.get());
    g_signal_connect(window, "destroy", G_CALLBACK(&GtkEventLoop::destroy_cb), record.get());
    g_signal_connect(window, "configure-event", G_CALLBACK(&GtkEventLoop::configure_cb), record.get());
    g_signal_connect(view, "focus-in-event", G_CALLBACK(&GtkEventLoop::focus_cb), record.get());
    g_signal_connect(view, "focus-out-event", G_CALLBACK(&GtkEventLoop::focus_cb), record.get());

    if (config.maximized) gtk_window_maximize(GTK_WINDOW(window));
    if (config.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window));
    if (config.visible) gtk_widget_show_all(window);
    gtk_widget_grab_focus(GTK_WIDGET(view));

    webkit_web_view_load_uri(view, setup.start_url.c_str());
    m_windows.emplace(config.label, std::move(record));
    return {};
}

}  // namespace

support::Result<std::unique_ptr<EventLoop>> create_event_loop() {
    if (!gtk_init_check(nullptr, nullptr)) return support::fail("failed to initialize GTK: no display available");
    return std::unique_ptr<EventLoop>(std::make_unique<GtkEventLoop>());
}

}  // namespace quelmira::window
