#pragma once

// What a window or its web view reports to the shell core. Backends fill these
// from OS and engine callbacks; the core turns them into named page events.

#include <cstdint>
#include <string>
#include <vector>

namespace quelmira::window {

enum class Theme { Light, Dark };

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

enum class WindowEventKind {
    Resized,             // size
    Moved,               // position
    CloseRequested,      // no payload
    Destroyed,           // no payload
    Focused,             // no payload: the web view gained keyboard focus
    Blurred,             // no payload: the web view lost keyboard focus
    ScaleFactorChanged,  // scale_factor + size
    ThemeChanged,        // theme
    DragEnter,           // paths + drag_x/drag_y
    DragOver,            // drag_x/drag_y
    DragDrop,            // paths + drag_x/drag_y
    DragLeave,           // no payload
    WindowCreated,       // label
    WebviewCreated,      // label
};

struct WindowEvent {
    WindowEventKind kind = WindowEventKind::Resized;
    PhysicalSize size;
    PhysicalPosition position;
    double scale_factor = 1.0;
    Theme theme = Theme::Light;
    std::vector<std::string> paths;  // UTF-8; a path that is not valid UTF-8 makes the event unsendable
    double drag_x = 0.0;
    double drag_y = 0.0;
};

}  // namespace quelmira::window
