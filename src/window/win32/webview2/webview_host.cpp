#include "window/win32/webview2/webview_host.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "window/load_recovery.h"
#include "window/unreachable_page.h"
#include "window/webview2_settings.h"
#include "window/win32/file_drop_target.h"
#include "window/win32/system.h"
#include "window/win32/webview2/com_handler.h"
#include "window/win32/webview2/com_ref.h"
#include "window/win32/webview2/engine_calls.h"
#include "window/win32/webview2/environment_options.h"
#include "window/win32/webview2/loader.h"
#include "window/win32/webview2/scheme_requests.h"

namespace quelmira::window::win32::webview2 {

namespace {

// --- profile, language, options -------------------------------------------------

std::optional<std::string> local_app_data() {
    PWSTR path = nullptr;
    std::optional<std::string> result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path)) && path != nullptr) {
        result = narrow(path);
    }
    CoTaskMemFree(path);
    return result;
}

// Creates the folder with every missing parent. (std::filesystem would do
// the same at the cost of a tenth of the executable's size.)
support::Result<void> create_folder(const std::string& folder) {
    const std::wstring wide = widen(folder);
    // SHCreateDirectoryExW takes only a full path.
    const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(length, L'\0');
    if (length == 0 || GetFullPathNameW(wide.c_str(), length, full.data(), nullptr) == 0) {
        return std::unexpected(windows_error("GetFullPathNameW for the profile folder \"" + folder + "\""));
    }
    full.resize(wcsnlen(full.c_str(), full.size()));
    const int result = SHCreateDirectoryExW(nullptr, full.c_str(), nullptr);
    // "Already exists" is fine only for a folder, not for a file of that name.
    const DWORD attributes = GetFileAttributesW(full.c_str());
    const bool is_folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (result != ERROR_SUCCESS && !is_folder) {
        return std::unexpected(
            windows_error("creating the profile folder \"" + folder + "\"", static_cast<DWORD>(result)));
    }
    return {};
}

// The locale name of the user's UI language ("de-DE"), as the engine's
// language option takes it.
std::string user_ui_locale() {
    wchar_t name[32] = {};
    const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    if (LCIDToLocaleName(locale, name, 32, LOCALE_ALLOW_NEUTRAL_NAMES) == 0) return {};
    return narrow(name);
}

EnvironmentOptionsValues to_options(const EnvironmentOptionValues& values) {
    EnvironmentOptionsValues options;
    options.additional_browser_arguments = widen(values.additional_browser_arguments);
    options.language = widen(values.language);
    options.target_compatible_browser_version = widen(values.target_compatible_browser_version);
    options.allow_single_sign_on_using_os_primary_account = values.allow_single_sign_on_using_os_primary_account;
    options.exclusive_user_data_folder_access = values.exclusive_user_data_folder_access;
    options.is_custom_crash_reporting_enabled = values.custom_crash_reporting;
    options.enable_tracking_prevention = values.tracking_prevention;
    options.are_browser_extensions_enabled = values.browser_extensions;
    options.channel_search_kind = static_cast<COREWEBVIEW2_CHANNEL_SEARCH_KIND>(values.channel_search_kind);
    options.release_channels = static_cast<COREWEBVIEW2_RELEASE_CHANNELS>(values.release_channels);
    options.scroll_bar_style = static_cast<COREWEBVIEW2_SCROLLBAR_STYLE>(values.scroll_bar_style);
    return options;
}

COREWEBVIEW2_COLOR to_webview2_color(const Color& color) { return {color.a, color.r, color.g, color.b}; }

bool is_windows7() { return os_version().major == 6 && os_version().minor == 1; }

// --- the web view host window ---------------------------------------------------

LRESULT CALLBACK host_window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // Keyboard focus given to the host window belongs to the browser's window
    // inside it.
    if (message == WM_SETFOCUS) {
        if (HWND browser = GetWindow(hwnd, GW_CHILD)) SetFocus(browser);
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

support::Result<HWND> create_host_window(HWND parent) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = &host_window_procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = kWebviewHostClass;
    RegisterClassExW(&window_class);  // registered by an earlier view: fine

    RECT client{};
    if (!GetClientRect(parent, &client)) return std::unexpected(windows_error("GetClientRect"));
    HWND hwnd = CreateWindowExW(0, kWebviewHostClass, nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0,
                                client.right - client.left, client.bottom - client.top, parent, nullptr, instance,
                                nullptr);
    if (hwnd == nullptr) return std::unexpected(windows_error("CreateWindowExW (web view host)"));
    if (!SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                      SWP_ASYNCWINDOWPOS | SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE)) {
        const DWORD error = GetLastError();
        DestroyWindow(hwnd);
        return std::unexpected(windows_error("SetWindowPos (web view host)", error));
    }
    return hwnd;
}

// --- the host ------------------------------------------------------------------------

// Windows created in this process reach the hosts through one hook
// procedure, which has no data of its own (main thread only).
class WebviewHost;
std::vector<std::pair<HWINEVENTHOOK, WebviewHost*>>& window_hooks() {
    static std::vector<std::pair<HWINEVENTHOOK, WebviewHost*>> hooks;
    return hooks;
}
void CALLBACK window_created(HWINEVENTHOOK hook, DWORD, HWND hwnd, LONG object, LONG child, DWORD, DWORD);

class WebviewHost final : public ContentHost {
public:
    WebviewHost(MainWindow& window, HostEvents& events, std::string label, HWND host_window)
        : m_window(window), m_events(events), m_label(std::move(label)), m_host_window(host_window) {}

    ~WebviewHost() override {
        m_self.reset();
        release_view();
    }

    support::Result<void> build(const WindowSetup& setup, std::optional<std::string> folder);

    // A window was created somewhere in this process.
    void window_created(HWND hwnd);

    // ContentHost
    void fit_to_client(PhysicalSize client) override;
    void window_moved() override;
    void take_focus() override;
    void window_shown(bool shown) override;
    void theme_changed(Theme theme) override;
    void evaluate_script(const std::string& script) override;

private:
    support::Result<void> create_environment(const WindowConfig& config, const std::optional<std::string>& folder);
    support::Result<void> create_controller(const WindowConfig& config);
    support::Result<void> start_controller(const WindowConfig& config,
                                           ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler,
                                           std::string_view& what);
    support::Result<void> take_controller(ComRef<ICoreWebView2Controller> controller);
    support::Result<void> apply_settings(const WindowConfig& config);
    support::Result<void> subscribe(const WindowSetup& setup);
    support::Result<void> add_page_scripts(const std::vector<std::string>& scripts);
    support::Result<void> serve_custom_schemes(const WindowSetup& setup);
    support::Result<void> navigate_first(const WindowSetup& setup);
    void apply_color_scheme(Theme theme);

    // The engine's drop handling is replaced by ours on every window inside
    // the view, now and as the engine creates more.
    void intercept_drops();
    void take_drops(HWND hwnd);
    void stop_intercepting_drops();

    // A process of the engine died.
    void process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
    void show_crash_page();
    // The browser process is gone and the view with it: a new environment,
    // controller and view, asynchronously (the shell runs on meanwhile).
    void restart_engine(bool crash_page);
    void engine_restarted(bool crash_page);
    void detach_engine();

    // Runs `operation` from the event loop, if this host still exists then.
    void later(std::function<void(WebviewHost&)> operation);

    // Adds one event handler and remembers how to remove it again.
    template <class Handler, class Source, class Function>
    support::Result<void> add(std::string_view what, Source* source,
                              HRESULT (STDMETHODCALLTYPE Source::*add_method)(Handler*, EventRegistrationToken*),
                              HRESULT (STDMETHODCALLTYPE Source::*remove_method)(EventRegistrationToken),
                              Function function) {
        EventRegistrationToken token{};
        auto handler = make_handler<Handler>(std::move(function));
        if (const HRESULT result = (source->*add_method)(handler.get(), &token); FAILED(result)) {
            return std::unexpected(webview2_error(what, result));
        }
        m_subscriptions.push_back([keep = ComRef<Source>(source), remove_method, token] {
            (keep.get()->*remove_method)(token);
        });
        return {};
    }

    // Removes the handlers, closes the controller and destroys the host
    // window: the page is gone.
    void release_view();
    void page_closed();

    MainWindow& m_window;
    HostEvents& m_events;
    const std::string m_label;
    HWND m_host_window;
    ComRef<ICoreWebView2Environment> m_environment;
    ComRef<ICoreWebView2Controller> m_controller;
    ComRef<ICoreWebView2> m_view;
    std::vector<std::function<void()>> m_subscriptions;
    std::unique_ptr<SchemeRequests> m_scheme_requests;  // none without custom schemes

    WindowSetup m_setup;  // kept to build the view again after the engine died
    std::optional<std::string> m_folder;
    // Runs once the page scripts are in place, where creation does not wait
    // for them (a restart); empty: creation waits.
    std::function<void()> m_after_scripts;

    FileDropTarget* m_drop_target = nullptr;
    std::vector<HWND> m_drop_windows;  // windows our target is registered on
    HWINEVENTHOOK m_create_hook = nullptr;

    CrashReloadLimit m_crashes;
    std::string m_page_url;         // the page last loaded (not the crash page)
    bool m_crash_page_shown = false;
    bool m_crash_page_engine = false;  // the engine was started again just to show it

    std::shared_ptr<WebviewHost*> m_self = std::make_shared<WebviewHost*>(this);
};

void CALLBACK window_created(HWINEVENTHOOK hook, DWORD, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
    if (object != OBJID_WINDOW || child != CHILDID_SELF || hwnd == nullptr) return;
    for (const auto& [known, host] : window_hooks()) {
        if (known == hook) {
            host->window_created(hwnd);
            return;
        }
    }
}

void WebviewHost::later(std::function<void(WebviewHost&)> operation) {
    m_events.post([alive = std::weak_ptr<WebviewHost*>(m_self), operation = std::move(operation)] {
        if (auto self = alive.lock()) operation(**self);
    });
}

support::Result<void> WebviewHost::build(const WindowSetup& setup, std::optional<std::string> folder) {
    const WindowConfig& config = *setup.config;
    const HWND main_window = m_window.hwnd();
    m_setup = setup;
    m_folder = folder;

    if (auto created = create_environment(config, folder); !created) return created;
    if (auto created = create_controller(config); !created) return created;
    // The nested loops above run every message, the user's Close included.
    if (!IsWindow(main_window) || !IsWindow(m_host_window)) {
        return support::fail("the window was closed while its web view was being created");
    }

    apply_color_scheme(m_window.theme());
    if (const auto background = view_background(config, is_windows7())) {
        if (auto controller2 = m_controller.query<ICoreWebView2Controller2>()) {
            controller2->put_DefaultBackgroundColor(to_webview2_color(*background));
        }
    }
    if (auto applied = apply_settings(config); !applied) return applied;
    if (auto subscribed = subscribe(setup); !subscribed) return subscribed;
    // Waiting for the page scripts ran messages again.
    if (!IsWindow(main_window) || !IsWindow(m_host_window)) {
        return support::fail("the window was closed while its web view was being created");
    }
    if (auto navigated = navigate_first(setup); !navigated) return navigated;

    m_controller->put_IsVisible(TRUE);
    if (config.focus) m_controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    if (config.drag_drop_enabled) intercept_drops();
    return {};
}

HRESULT start_environment(const WindowConfig& config, const std::optional<std::string>& folder,
                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    const auto options = EnvironmentOptions::create(to_options(environment_option_values(config, user_ui_locale())));
    const std::wstring user_data_folder = folder ? widen(*folder) : std::wstring();
    return webview2::create_environment(nullptr, user_data_folder.c_str(), options.get(), handler);
}

support::Result<void> WebviewHost::create_environment(const WindowConfig& config,
                                                      const std::optional<std::string>& folder) {
    auto completion = std::make_shared<Completion<ICoreWebView2Environment>>();
    auto handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [completion](HRESULT result, ICoreWebView2Environment* environment) {
            completion->result = result;
            completion->object = ComRef<ICoreWebView2Environment>(environment);
            completion->done = true;
        });
    if (const HRESULT started = start_environment(config, folder, handler.get()); FAILED(started)) {
        return std::unexpected(webview2_error("CreateCoreWebView2EnvironmentWithOptions", started));
    }
    auto environment = await("CreateCoreWebView2EnvironmentWithOptions", completion);
    if (!environment) return std::unexpected(environment.error());
    m_environment = std::move(*environment);
    return {};
}

support::Result<void> WebviewHost::create_controller(const WindowConfig& config) {
    auto completion = std::make_shared<Completion<ICoreWebView2Controller>>();
    auto handler = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [completion](HRESULT result, ICoreWebView2Controller* controller) {
            completion->result = result;
            completion->object = ComRef<ICoreWebView2Controller>(controller);
            completion->done = true;
        });
    std::string_view what;
    if (auto started = start_controller(config, handler.get(), what); !started) return started;
    auto controller = await(what, completion);
    if (!controller) return std::unexpected(controller.error());
    return take_controller(std::move(*controller));
}

support::Result<void> WebviewHost::start_controller(const WindowConfig& config,
                                                    ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler,
                                                    std::string_view& what) {
    what = "CreateCoreWebView2Controller";
    HRESULT started = S_OK;
    if (auto environment10 = m_environment.query<ICoreWebView2Environment10>()) {
        what = "CreateCoreWebView2ControllerWithOptions";
        ComRef<ICoreWebView2ControllerOptions> options;
        if (const HRESULT made = environment10->CreateCoreWebView2ControllerOptions(options.put()); FAILED(made)) {
            return std::unexpected(webview2_error("CreateCoreWebView2ControllerOptions", made));
        }
        if (!options) return std::unexpected(webview2_error("CreateCoreWebView2ControllerOptions", E_POINTER));
        if (const HRESULT put = options->put_IsInPrivateModeEnabled(config.incognito ? TRUE : FALSE); FAILED(put)) {
            return std::unexpected(webview2_error("put_IsInPrivateModeEnabled", put));
        }
        if (const auto background = view_background(config, is_windows7())) {
            if (auto options3 = options.query<ICoreWebView2ControllerOptions3>()) {
                options3->put_DefaultBackgroundColor(to_webview2_color(*background));
            }
        }
        started = environment10->CreateCoreWebView2ControllerWithOptions(m_host_window, options.get(), handler);
    } else {
        started = m_environment->CreateCoreWebView2Controller(m_host_window, handler);
    }
    if (FAILED(started)) return std::unexpected(webview2_error(what, started));
    return {};
}

support::Result<void> WebviewHost::take_controller(ComRef<ICoreWebView2Controller> controller) {
    m_controller = std::move(controller);
    if (const HRESULT got = m_controller->get_CoreWebView2(m_view.put()); FAILED(got)) {
        return std::unexpected(webview2_error("get_CoreWebView2", got));
    }
    if (!m_view) return std::unexpected(webview2_error("get_CoreWebView2", E_POINTER));
    return {};
}

void WebviewHost::apply_color_scheme(Theme theme) {
    // Runtimes before ICoreWebView2_13 have no profile to ask.
    auto view13 = m_view.query<ICoreWebView2_13>();
    if (!view13) return;
    ComRef<ICoreWebView2Profile> profile;
    if (FAILED(view13->get_Profile(profile.put())) || !profile) return;
    profile->put_PreferredColorScheme(static_cast<COREWEBVIEW2_PREFERRED_COLOR_SCHEME>(preferred_color_scheme(theme)));
}

support::Result<void> WebviewHost::apply_settings(const WindowConfig& config) {
    ComRef<ICoreWebView2Settings> settings;
    if (const HRESULT got = m_view->get_Settings(settings.put()); FAILED(got)) {
        return std::unexpected(webview2_error("get_Settings", got));
    }
    if (!settings) return std::unexpected(webview2_error("get_Settings", E_POINTER));

    for (const ViewSettingValue& row : view_settings(config)) {
        const BOOL on = row.enabled ? TRUE : FALSE;
        // E_NOINTERFACE stands for "this runtime has no such setting".
        HRESULT result = E_NOINTERFACE;
        std::string_view call;
        switch (row.setting) {
            case ViewSetting::StatusBar:
                call = "put_IsStatusBarEnabled";
                result = settings->put_IsStatusBarEnabled(on);
                break;
            case ViewSetting::DefaultContextMenus:
                call = "put_AreDefaultContextMenusEnabled";
                result = settings->put_AreDefaultContextMenusEnabled(on);
                break;
            case ViewSetting::ZoomControl:
                call = "put_IsZoomControlEnabled";
                result = settings->put_IsZoomControlEnabled(on);
                break;
            case ViewSetting::DevTools:
                call = "put_AreDevToolsEnabled";
                result = settings->put_AreDevToolsEnabled(on);
                break;
            case ViewSetting::Script:
                call = "put_IsScriptEnabled";
                result = settings->put_IsScriptEnabled(on);
                break;
            case ViewSetting::UserAgent:
                call = "put_UserAgent";
                if (auto settings2 = settings.query<ICoreWebView2Settings2>()) {
                    result = settings2->put_UserAgent(widen(row.text).c_str());
                }
                break;
            case ViewSetting::BrowserAcceleratorKeys:
                call = "put_AreBrowserAcceleratorKeysEnabled";
                if (auto settings3 = settings.query<ICoreWebView2Settings3>()) {
                    result = settings3->put_AreBrowserAcceleratorKeysEnabled(on);
                }
                break;
            case ViewSetting::GeneralAutofill:
                call = "put_IsGeneralAutofillEnabled";
                if (auto settings4 = settings.query<ICoreWebView2Settings4>()) {
                    result = settings4->put_IsGeneralAutofillEnabled(on);
                }
                break;
            case ViewSetting::PinchZoom:
                call = "put_IsPinchZoomEnabled";
                if (auto settings5 = settings.query<ICoreWebView2Settings5>()) result = settings5->put_IsPinchZoomEnabled(on);
                break;
            case ViewSetting::SwipeNavigation:
                call = "put_IsSwipeNavigationEnabled";
                if (auto settings6 = settings.query<ICoreWebView2Settings6>()) {
                    result = settings6->put_IsSwipeNavigationEnabled(on);
                }
                break;
            case ViewSetting::NonClientRegionSupport:
                call = "put_IsNonClientRegionSupportEnabled";
                if (auto settings9 = settings.query<ICoreWebView2Settings9>()) {
                    result = settings9->put_IsNonClientRegionSupportEnabled(on);
                }
                break;
        }
        // Older runtimes lack the later settings interfaces; those rows are
        // skipped, as is a failure of an optional setting.
        if (FAILED(result) && !row.optional) return std::unexpected(webview2_error(call, result));
    }
    return {};
}

support::Result<void> WebviewHost::subscribe(const WindowSetup& setup) {
    ICoreWebView2* view = m_view.get();

    if (auto added = add<ICoreWebView2WindowCloseRequestedEventHandler>(
            "add_WindowCloseRequested", view, &ICoreWebView2::add_WindowCloseRequested,
            &ICoreWebView2::remove_WindowCloseRequested,
            [this](ICoreWebView2*, IUnknown*) { later([](WebviewHost& host) { host.page_closed(); }); });
        !added) {
        return added;
    }

    // The page-load notifications go to the shell with the view's current URL.
    const auto report_load = [this](ICoreWebView2* sender, PageLoadStage stage) {
        LPWSTR source = nullptr;
        if (FAILED(sender->get_Source(&source))) return;
        std::string url = take_string(source);
        // The page to load again should the engine die (never the crash page).
        if (!m_crash_page_shown && !url.empty() && url != "about:blank") m_page_url = url;
        m_events.page_load(m_label, stage, url);
    };
    if (auto added = add<ICoreWebView2ContentLoadingEventHandler>(
            "add_ContentLoading", view, &ICoreWebView2::add_ContentLoading, &ICoreWebView2::remove_ContentLoading,
            [report_load](ICoreWebView2* sender, ICoreWebView2ContentLoadingEventArgs*) {
                report_load(sender, PageLoadStage::Started);
            });
        !added) {
        return added;
    }
    if (auto added = add<ICoreWebView2NavigationCompletedEventHandler>(
            "add_NavigationCompleted", view, &ICoreWebView2::add_NavigationCompleted,
            &ICoreWebView2::remove_NavigationCompleted,
            [report_load](ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventArgs*) {
                report_load(sender, PageLoadStage::Finished);
            });
        !added) {
        return added;
    }

    if (auto added = add<ICoreWebView2NavigationStartingEventHandler>(
            "add_NavigationStarting", view, &ICoreWebView2::add_NavigationStarting,
            &ICoreWebView2::remove_NavigationStarting,
            [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                LPWSTR uri = nullptr;
                if (args == nullptr || FAILED(args->get_Uri(&uri))) return;
                const std::string url = take_string(uri);
                // The crash page's button asks for the page again: the user
                // wants it, so the automatic reloads start counting afresh.
                if (m_crash_page_shown && url == m_page_url) {
                    m_crash_page_shown = false;
                    m_crash_page_engine = false;
                    m_crashes.reset();
                }
                if (!m_events.navigation_starting(m_label, url)) args->put_Cancel(TRUE);
            });
        !added) {
        return added;
    }

    if (auto added = add<ICoreWebView2NewWindowRequestedEventHandler>(
            "add_NewWindowRequested", view, &ICoreWebView2::add_NewWindowRequested,
            &ICoreWebView2::remove_NewWindowRequested,
            [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                if (args == nullptr) return;
                // A URL that cannot be read is asked about as an empty one:
                // dropping the event would let the engine open its own window.
                LPWSTR uri = nullptr;
                std::string url;
                if (SUCCEEDED(args->get_Uri(&uri))) url = take_string(uri);
                if (!m_events.new_window_requested(m_label, url)) args->put_Handled(TRUE);
            });
        !added) {
        return added;
    }

    // The page bridge: its scripts in every document, its fallback transport
    // (web messages) and its custom schemes.
    if (auto added = add_page_scripts(setup.init_scripts); !added) return added;
    if (auto added = add<ICoreWebView2WebMessageReceivedEventHandler>(
            "add_WebMessageReceived", view, &ICoreWebView2::add_WebMessageReceived,
            &ICoreWebView2::remove_WebMessageReceived,
            [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                LPWSTR source = nullptr;
                if (args == nullptr || FAILED(args->get_Source(&source))) return;
                std::string document_url = take_string(source);
                // The bridge posts strings; anything else is not for it.
                LPWSTR message = nullptr;
                if (FAILED(args->TryGetWebMessageAsString(&message))) return;
                m_events.web_message(m_label, take_string(message), std::move(document_url));
            });
        !added) {
        return added;
    }
    if (auto served = serve_custom_schemes(setup); !served) return served;

    if (auto added = add<ICoreWebView2PermissionRequestedEventHandler>(
            "add_PermissionRequested", view, &ICoreWebView2::add_PermissionRequested,
            &ICoreWebView2::remove_PermissionRequested,
            [this](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
                COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
                if (args == nullptr || FAILED(args->get_PermissionKind(&kind))) return;
                const PermissionAnswer answer =
                    m_events.permission_requested(m_label, permission_kind_from_webview2(kind));
                if (const auto state = webview2_permission_state(answer)) {
                    args->put_State(static_cast<COREWEBVIEW2_PERMISSION_STATE>(*state));
                }
            });
        !added) {
        return added;
    }

    // The window's fullscreen follows the page; the window applies it from
    // the event loop, after this handler has returned.
    if (auto added = add<ICoreWebView2ContainsFullScreenElementChangedEventHandler>(
            "add_ContainsFullScreenElementChanged", view, &ICoreWebView2::add_ContainsFullScreenElementChanged,
            &ICoreWebView2::remove_ContainsFullScreenElementChanged,
            [this](ICoreWebView2* sender, IUnknown*) {
                BOOL full = FALSE;
                if (sender == nullptr || FAILED(sender->get_ContainsFullScreenElement(&full))) return;
                m_window.post([full](MainWindow& window) { window.set_fullscreen(full != FALSE); });
            });
        !added) {
        return added;
    }

    // The view's keyboard focus is the window's focus and blur.
    const auto report_focus = [this](WindowEventKind kind) {
        HostEvents* events = &m_events;
        m_events.post([events, label = m_label, kind] { events->webview_event(label, WindowEvent{.kind = kind}); });
    };
    ICoreWebView2Controller* controller = m_controller.get();
    if (auto added = add<ICoreWebView2FocusChangedEventHandler>(
            "add_GotFocus", controller, &ICoreWebView2Controller::add_GotFocus, &ICoreWebView2Controller::remove_GotFocus,
            [report_focus](ICoreWebView2Controller*, IUnknown*) { report_focus(WindowEventKind::Focused); });
        !added) {
        return added;
    }
    if (auto added = add<ICoreWebView2FocusChangedEventHandler>(
            "add_LostFocus", controller, &ICoreWebView2Controller::add_LostFocus,
            &ICoreWebView2Controller::remove_LostFocus,
            [report_focus](ICoreWebView2Controller*, IUnknown*) { report_focus(WindowEventKind::Blurred); });
        !added) {
        return added;
    }

    // A dead engine process is dealt with from the event loop, outside the
    // engine's own call.
    return add<ICoreWebView2ProcessFailedEventHandler>(
        "add_ProcessFailed", view, &ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
        [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
            COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
            if (args == nullptr || FAILED(args->get_ProcessFailedKind(&kind))) return;
            later([kind](WebviewHost& host) { host.process_failed(kind); });
        });
}

support::Result<void> WebviewHost::add_page_scripts(const std::vector<std::string>& scripts) {
    if (scripts.empty()) {
        if (auto then = std::exchange(m_after_scripts, nullptr)) then();
        return {};
    }
    // Every script is in place before the first navigation: the scripts are
    // added in order and their completions awaited together.
    struct Added {
        bool done = false;
        std::size_t left = 0;
        HRESULT failure = S_OK;
    };
    auto added = std::make_shared<Added>();
    added->left = scripts.size();
    // Without a waiting loop, the last completion goes on with what follows.
    std::function<void()> then = std::exchange(m_after_scripts, nullptr);
    auto handler = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        [added, then](HRESULT result, LPCWSTR) {
            if (FAILED(result) && SUCCEEDED(added->failure)) added->failure = result;
            if (--added->left == 0) {
                added->done = true;
                if (then) then();
            }
        });
    for (const std::string& script : scripts) {
        if (const HRESULT result = m_view->AddScriptToExecuteOnDocumentCreated(widen(script).c_str(), handler.get());
            FAILED(result)) {
            return std::unexpected(webview2_error("AddScriptToExecuteOnDocumentCreated", result));
        }
    }
    if (then) return {};
    if (!pump_until(added->done)) {
        return support::fail(std::string(kWebView2ErrorPrefix) +
                             "AddScriptToExecuteOnDocumentCreated did not complete: the message loop ended");
    }
    if (FAILED(added->failure)) return std::unexpected(webview2_error("AddScriptToExecuteOnDocumentCreated", added->failure));
    return {};
}

support::Result<void> WebviewHost::serve_custom_schemes(const WindowSetup& setup) {
    if (setup.custom_schemes.empty()) return {};
    m_scheme_requests = std::make_unique<SchemeRequests>(
        m_environment, setup.custom_schemes, setup.config->use_https_scheme,
        [events = &m_events](std::function<void()> operation) { events->post(std::move(operation)); },
        [this](std::string_view scheme, support::Request request, support::HttpResponder respond) {
            m_events.scheme_request(m_label, scheme, std::move(request), std::move(respond));
        });
    if (auto added = add<ICoreWebView2WebResourceRequestedEventHandler>(
            "add_WebResourceRequested", m_view.get(), &ICoreWebView2::add_WebResourceRequested,
            &ICoreWebView2::remove_WebResourceRequested,
            [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                if (m_scheme_requests) m_scheme_requests->on_request(args);
            });
        !added) {
        return added;
    }
    return m_scheme_requests->add_filters(m_view.get());
}

support::Result<void> WebviewHost::navigate_first(const WindowSetup& setup) {
    if (setup.start_url.empty() || setup.start_url == "about:blank") return {};
    // A start URL of one of the custom schemes goes to the engine in the
    // form the engine serves the scheme under.
    const std::string url = m_scheme_requests ? m_scheme_requests->served(setup.start_url) : setup.start_url;
    m_page_url = url;
    if (const HRESULT result = m_view->Navigate(widen(url).c_str()); FAILED(result)) {
        return std::unexpected(webview2_error("Navigate", result));
    }
    return {};
}

void WebviewHost::release_view() {
    stop_intercepting_drops();
    detach_engine();
    if (m_host_window != nullptr && IsWindow(m_host_window)) DestroyWindow(m_host_window);
    m_host_window = nullptr;
}

void WebviewHost::detach_engine() {
    for (const auto& remove : m_subscriptions) remove();
    m_subscriptions.clear();
    // Requests still waiting for the shell are let go before the view closes.
    m_scheme_requests.reset();
    m_view.reset();
    if (m_controller) {
        m_controller->Close();
        m_controller.reset();
    }
    m_environment.reset();
}

void WebviewHost::page_closed() {
    if (!m_controller) return;
    release_view();
    m_events.webview_gone(m_label);
}

// --- drop interception -------------------------------------------------------------

void WebviewHost::intercept_drops() {
    if (auto controller4 = m_controller.query<ICoreWebView2Controller4>()) controller4->put_AllowExternalDrop(FALSE);
    if (m_drop_target == nullptr) {
        // The drag events reach the shell through the event loop, after
        // whatever was queued before them.
        m_drop_target = FileDropTarget::create(
            m_host_window, [events = &m_events, label = m_label](std::vector<WindowEvent> raised) {
                events->post([events, label, raised = std::move(raised)] {
                    for (const WindowEvent& event : raised) events->webview_event(label, event);
                });
            });
    }
    // The engine makes windows of its own whenever it likes (a page's
    // renderer, a restarted process). A hook on window creation in this
    // process catches each one as it appears, with no polling and no gap
    // for a drag to slip through; it costs nothing while no window is made.
    if (m_create_hook == nullptr) {
        m_create_hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr, &webview2::window_created,
                                        GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
        if (m_create_hook != nullptr) window_hooks().emplace_back(m_create_hook, this);
    }
    EnumChildWindows(
        m_host_window,
        [](HWND child, LPARAM data) -> BOOL {
            reinterpret_cast<WebviewHost*>(data)->take_drops(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(this));
}

void WebviewHost::window_created(HWND hwnd) {
    if (m_drop_target == nullptr || m_host_window == nullptr || !IsChild(m_host_window, hwnd)) return;
    take_drops(hwnd);
}

void WebviewHost::take_drops(HWND hwnd) {
    RevokeDragDrop(hwnd);
    // DRAGDROP_E_INVALIDHWND: not a window OLE serves from here (one of
    // another process); skipped like any failure, the others are still ours.
    if (FAILED(RegisterDragDrop(hwnd, m_drop_target))) return;
    if (std::find(m_drop_windows.begin(), m_drop_windows.end(), hwnd) == m_drop_windows.end()) {
        m_drop_windows.push_back(hwnd);
    }
}

void WebviewHost::stop_intercepting_drops() {
    if (m_create_hook != nullptr) {
        UnhookWinEvent(m_create_hook);
        std::erase_if(window_hooks(), [this](const auto& entry) { return entry.second == this; });
        m_create_hook = nullptr;
    }
    for (HWND hwnd : m_drop_windows) {
        if (IsWindow(hwnd)) RevokeDragDrop(hwnd);
    }
    m_drop_windows.clear();
    if (m_drop_target != nullptr) {
        // OLE may hold the object a little longer; it hears nothing more.
        m_drop_target->detach();
        m_drop_target->Release();
        m_drop_target = nullptr;
    }
}

// --- engine processes that die --------------------------------------------------------

void WebviewHost::process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    const bool allowed_kind = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ||
                              kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
    // Other processes (GPU, utilities, a frame's renderer) the engine starts
    // again by itself, or the page shows its own error for the frame.
    if (!allowed_kind || m_host_window == nullptr) return;
    const bool reload = m_crashes.allow(CrashReloadLimit::Clock::now());
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
        if (!m_view) return;
        std::fprintf(stderr, "quelmira: the page's process crashed at %s\n", m_page_url.c_str());
        if (reload) {
            m_view->Reload();
        } else {
            show_crash_page();
        }
        return;
    }
    std::fprintf(stderr, "quelmira: the web engine's browser process ended at %s\n", m_page_url.c_str());
    // An engine started only for the crash page died as well: starting
    // another would only loop; the window stays as it is.
    if (!reload && m_crash_page_engine) return;
    m_crash_page_engine = !reload;
    restart_engine(!reload);
}

void WebviewHost::show_crash_page() {
    if (!m_view) return;
    m_crash_page_shown = true;
    // The engine shows HTML text as a blank document, so the page's button
    // goes to the address rather than reloading itself.
    m_view->NavigateToString(widen(crash_page_html(m_page_url, CrashPageRetry::GoToAddress)).c_str());
}

void WebviewHost::restart_engine(bool crash_page) {
    stop_intercepting_drops();
    detach_engine();
    if (m_setup.config == nullptr) return;
    // No waiting loop here: the window stays live, and the user may close it
    // (and this host with it) before the engine answers.
    const std::weak_ptr<WebviewHost*> alive(m_self);
    const auto give_up = [](std::string_view what, HRESULT result) {
        std::fprintf(stderr, "quelmira: the web engine could not be started again: %s\n",
                     webview2_error(what, result).message.c_str());
    };
    auto handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [alive, crash_page, give_up](HRESULT result, ICoreWebView2Environment* environment) {
            auto self = alive.lock();
            if (!self) return;
            WebviewHost& host = **self;
            if (FAILED(result) || environment == nullptr) {
                give_up("CreateCoreWebView2EnvironmentWithOptions", FAILED(result) ? result : E_POINTER);
                return;
            }
            host.m_environment = ComRef<ICoreWebView2Environment>(environment);
            auto controller_handler = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                [alive, crash_page, give_up](HRESULT result, ICoreWebView2Controller* controller) {
                    auto self = alive.lock();
                    if (!self) return;
                    WebviewHost& host = **self;
                    if (FAILED(result) || controller == nullptr) {
                        give_up("CreateCoreWebView2Controller", FAILED(result) ? result : E_POINTER);
                        return;
                    }
                    if (auto taken = host.take_controller(ComRef<ICoreWebView2Controller>(controller)); !taken) {
                        std::fprintf(stderr, "quelmira: %s\n", taken.error().message.c_str());
                        return;
                    }
                    host.engine_restarted(crash_page);
                });
            std::string_view what;
            if (auto started = host.start_controller(*host.m_setup.config, controller_handler.get(), what); !started) {
                std::fprintf(stderr, "quelmira: %s\n", started.error().message.c_str());
            }
        });
    if (const HRESULT started = start_environment(*m_setup.config, m_folder, handler.get()); FAILED(started)) {
        give_up("CreateCoreWebView2EnvironmentWithOptions", started);
    }
}

void WebviewHost::engine_restarted(bool crash_page) {
    const WindowConfig& config = *m_setup.config;
    apply_color_scheme(m_window.theme());
    if (const auto background = view_background(config, is_windows7())) {
        if (auto controller2 = m_controller.query<ICoreWebView2Controller2>()) {
            controller2->put_DefaultBackgroundColor(to_webview2_color(*background));
        }
    }
    // The page comes once its scripts are in place, as at creation.
    const std::weak_ptr<WebviewHost*> alive(m_self);
    m_after_scripts = [alive, crash_page] {
        auto self = alive.lock();
        if (!self || !(*self)->m_view) return;
        WebviewHost& host = **self;
        if (crash_page) {
            host.show_crash_page();
        } else if (!host.m_page_url.empty()) {
            host.m_view->Navigate(widen(host.m_page_url).c_str());
        }
    };
    auto set_up = apply_settings(config);
    if (set_up) set_up = subscribe(m_setup);
    if (!set_up) {
        m_after_scripts = nullptr;
        std::fprintf(stderr, "quelmira: the web engine could not be started again: %s\n", set_up.error().message.c_str());
        return;
    }
    m_controller->put_IsVisible(IsWindowVisible(m_window.hwnd()) ? TRUE : FALSE);
    const PhysicalSize client = m_window.inner_size();
    fit_to_client(client);
    if (config.focus && GetForegroundWindow() == m_window.hwnd()) {
        m_controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    }
    if (config.drag_drop_enabled) intercept_drops();
}

void WebviewHost::fit_to_client(PhysicalSize client) {
    if (!m_controller) return;
    const int width = static_cast<int>(client.width);
    const int height = static_cast<int>(client.height);
    m_controller->put_Bounds(RECT{0, 0, width, height});
    SetWindowPos(m_host_window, nullptr, 0, 0, width, height, SWP_ASYNCWINDOWPOS | SWP_NOACTIVATE | SWP_NOZORDER);
}

void WebviewHost::window_moved() {
    if (m_controller) m_controller->NotifyParentWindowPositionChanged();
}

void WebviewHost::take_focus() {
    if (m_controller) m_controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void WebviewHost::window_shown(bool shown) {
    if (m_controller) m_controller->put_IsVisible(shown ? TRUE : FALSE);
}

void WebviewHost::theme_changed(Theme theme) {
    if (m_view) apply_color_scheme(theme);
}

void WebviewHost::evaluate_script(const std::string& script) {
    if (m_view) m_view->ExecuteScript(widen(script).c_str(), nullptr);
}

}  // namespace

bool runtime_installed() {
    LPWSTR version = nullptr;
    const HRESULT result = available_browser_version(nullptr, nullptr, &version);
    CoTaskMemFree(version);
    return SUCCEEDED(result);
}

void show_runtime_missing_dialog() {
    const std::wstring title = widen(kRuntimeMissingTitle);
    const std::wstring content = widen(runtime_missing_content());
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = nullptr;
    config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = content.c_str();
    config.pfCallback = [](HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) -> HRESULT {
        // The link opens in the user's browser; the dialog stays.
        if (notification == TDN_HYPERLINK_CLICKED && lparam != 0) {
            ShellExecuteW(nullptr, nullptr, reinterpret_cast<LPCWSTR>(lparam), nullptr, nullptr, SW_SHOWNORMAL);
        }
        return S_OK;
    };
    if (show_task_dialog(config)) return;
    // Without the task dialog the same text still reaches the user, only
    // without a link to follow.
    MessageBoxW(nullptr, content.c_str(), title.c_str(), MB_OK | MB_ICONERROR);
}

support::Result<std::unique_ptr<ContentHost>> create_webview_host(MainWindow& window, const WindowSetup& setup,
                                                                  bool runtime_present, HostEvents& events) {
    if (setup.config == nullptr) return support::fail("web view creation needs a window definition");
    const WindowConfig& config = *setup.config;

    // The profile folder exists before the engine is asked for anything.
    const std::optional<std::string> folder =
        profile_folder(config, config.data_directory ? std::optional<std::string>() : local_app_data(), setup.app_identifier);
    if (folder) {
        if (auto created = create_folder(*folder); !created) return std::unexpected(created.error());
    }

    if (!runtime_present) {
        show_runtime_missing_dialog();
        return support::fail(std::string(kRuntimeMissingError));
    }

    // The main window initialised OLE, so the thread is already a
    // single-threaded apartment; this only makes sure of it.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    const HWND main_window = window.hwnd();
    auto host_window = create_host_window(main_window);
    if (!host_window) return std::unexpected(host_window.error());
    auto host = std::make_unique<WebviewHost>(window, events, config.label, *host_window);
    if (auto built = host->build(setup, folder); !built) {
        // The user may close the window while the engine starts: then there
        // is simply nothing left to build, and the program ends normally.
        if (!IsWindow(main_window)) return std::unique_ptr<ContentHost>();
        return std::unexpected(built.error());
    }
    return std::unique_ptr<ContentHost>(std::move(host));
}

}  // namespace quelmira::window::win32::webview2
