#pragma once

// The WebView2 web content host: the view that fills a main window. Nothing
// of WebView2 shows through this header; the window sees a ContentHost.
//
// Implements: the runtime check and the runtime-missing dialog, the profile
// folder, the web view host window, the environment with every option, the
// controller (with controller options where the runtime has them), the
// colour scheme following the window's theme, the settings table (optional
// rows skipped on runtimes without them), the event subscriptions
// (window close, page load, navigation, new window, permission, fullscreen,
// focus), the first navigation, focus, and the view following the window's
// size, position and visibility.
// Lacks (the page bridge's part, a later step): page scripts, custom-scheme
// filters, web messages, drop interception. create() leaves their place in
// the set-up order marked.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "support/error.h"
#include "window/backend.h"
#include "window/win32/main_window.h"

namespace quelmira::window::win32::webview2 {

// Whether a WebView2 runtime is installed: the loader's version query with
// no browser folder.
bool runtime_installed();

// The "Error" task dialog of a missing runtime. Its link opens the download
// page in the user's browser and leaves the dialog open; returns when the
// user dismisses the dialog.
void show_runtime_missing_dialog();

// What the host tells the shell. The event loop implements it; every call
// but post() is made on the main thread.
class HostEvents {
public:
    virtual ~HostEvents() = default;
    // Runs `operation` on the main thread after everything queued before it.
    virtual void post(std::function<void()> operation) = 0;
    virtual void webview_event(std::string_view label, const WindowEvent& event) = 0;
    // The page closed the view; the window stays.
    virtual void webview_gone(std::string_view label) = 0;
    // A navigation is starting; false cancels it.
    virtual bool navigation_starting(std::string_view label, std::string_view url) = 0;
    virtual void page_load(std::string_view label, PageLoadStage stage, std::string_view url) = 0;
    virtual PermissionAnswer permission_requested(std::string_view label, PermissionKind kind) = 0;
    // True lets the engine open a window of its own.
    virtual bool new_window_requested(std::string_view label, std::string_view url) = 0;
};

// Builds the view inside `window` (main thread), waiting for the engine in a
// nested message loop. `runtime_present` is the answer of the runtime check
// made when the loop was created; without a runtime the dialog is shown and
// creation fails. Errors of engine calls begin "WebView2 error: ".
support::Result<std::unique_ptr<ContentHost>> create_webview_host(MainWindow& window, const WindowSetup& setup,
                                                                  bool runtime_present, HostEvents& events);

// Name of the web view host window's class.
inline constexpr wchar_t kWebviewHostClass[] = L"QuelmiraWebviewHost";

}  // namespace quelmira::window::win32::webview2
