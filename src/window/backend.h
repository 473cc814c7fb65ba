#pragma once

// The boundary between the portable shell core and a platform backend (Win32 +
// WebView2, or GTK + WebKitGTK). A backend owns the event loop, the windows and
// their web views; it translates OS and engine callbacks into calls on
// ShellCore and applies what comes back. No policy lives in a backend.

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "content/scheme_types.h"
#include "support/error.h"
#include "window/window_event.h"

namespace quelmira::app {
struct WindowConfig;
}

namespace quelmira::window {

// An RGBA image (8 bits per channel, rows top to bottom).
struct RgbaImage {
    std::span<const unsigned char> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Everything a backend needs to build one window and its web view.
struct WindowSetup {
    const app::WindowConfig* config = nullptr;
    std::string start_url;            // already resolved to an absolute URL
    std::string app_identifier;       // names the per-user profile folder
    RgbaImage icon;                   // the default window icon
    // Custom schemes the web view serves through ShellCore::on_scheme_request
    // (the local content scheme and the bridge's ipc scheme).
    std::vector<std::string> custom_schemes;
    // Scripts run at document start in every frame, in this order.
    std::vector<std::string> init_scripts;
};

// Answers one custom-scheme request. It may be called on any thread, exactly
// once; the backend carries the answer to the engine's thread.
using SchemeResponder = std::function<void(content::SchemeAnswer)>;

// Calls a backend makes into the portable core, always on the main thread.
class ShellCore {
public:
    virtual ~ShellCore() = default;

    // A window or web view event. For CloseRequested the return value says
    // whether a page prevented the close (the backend then keeps the window).
    virtual bool on_window_event(std::string_view label, const WindowEvent& event) = 0;

    // A request for one of the web view's custom schemes, with the URL in the
    // "<scheme>://localhost/..." form. `document_url` is the URL of the
    // document that made it, when the engine tells.
    // A core that serves no scheme refuses every request.
    virtual void on_scheme_request(std::string_view /*label*/, std::string_view /*scheme*/,
                                   content::SchemeRequest /*request*/, std::string /*document_url*/,
                                   SchemeResponder respond) {
        respond(content::SchemeAnswer{400, {}, {}});
    }

    // A web message posted by a document of a web view (the bridge's
    // fallback transport).
    virtual void on_web_message(std::string_view /*label*/, std::string /*message*/, std::string /*document_url*/) {}

    // The last window is gone. Returns true when the exit is prevented.
    virtual bool on_exit_requested() = 0;
};

class EventLoop {
public:
    virtual ~EventLoop() = default;

    // Runs the loop; `on_ready` is called once from the loop's first
    // notification. Returns the exit status when the loop ends.
    virtual int run(ShellCore& core, std::function<void()> on_ready) = 0;

    // Builds a window and its web view (main thread, after the loop started).
    virtual support::Result<void> create_window(const WindowSetup& setup) = 0;

    // Runs a script in the document of a web view. Callable from any thread;
    // scripts run on the main thread in call order. A web view that is gone
    // drops the script.
    virtual void evaluate_script(std::string_view /*label*/, std::string /*script*/) {}

    // Ends the loop with the given status (main thread).
    virtual void request_exit(int status) = 0;
};

// Implemented once per backend: creates the loop on the calling (main) thread.
// Creating it makes the process DPI aware on Windows.
support::Result<std::unique_ptr<EventLoop>> create_event_loop();

}  // namespace quelmira::window
