#pragma once

// Win32 services the window code needs that differ between Windows versions
// (and Wine): DPI functions, the OS build, uxtheme's unnamed dark-mode
// exports. Everything optional is looked up at run time, so one binary runs
// on every supported Windows and simply skips what a system lacks.
//
// Implements: process DPI awareness (V2, V1, shcore, legacy), monitor and
// window DPI with their fallbacks, frame insets for a DPI, the OS version,
// the dark-mode ordinals 104/132/133/135, the task dialog, Windows error
// texts.
// Lacks: nothing of the described behaviour.

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/error.h"
#include "window/win32_dpi.h"
#include "window/win32_theme.h"

namespace quelmira::window::win32 {

// "<what> failed: Windows error <code>: <system text>".
std::string windows_error_text(std::string_view what, DWORD code);
support::Error windows_error(std::string_view what, DWORD code = GetLastError());

// The real OS version (RtlGetVersion, which is not subject to the
// compatibility shims of GetVersionEx). Read once.
const OsVersion& os_version();

// Shows a task dialog through comctl32's TaskDialogIndirect, looked up at the
// first call: comctl32 is not loaded with the program, because the start
// never needs it. False when the system has no task dialog or it failed.
bool show_task_dialog(const TASKDIALOGCONFIG& config);

// Makes the process per-monitor DPI aware with the best API the system has.
void become_dpi_aware();

// MDT_EFFECTIVE_DPI of the monitor, or 96 when shcore cannot tell.
std::uint32_t monitor_dpi(HMONITOR monitor);

// The DPI of a window, by the best means available (see the .cpp).
std::uint32_t window_dpi(HWND window);

// Frame insets of a window with these styles at `dpi` (AdjustWindowRectExForDpi
// where available, AdjustWindowRectEx otherwise).
support::Result<FrameInsets> frame_insets(DWORD style, DWORD ex_style, std::uint32_t dpi);

// Converts a UTF-8 string to UTF-16 for the W functions, and back.
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

// Dark mode through uxtheme ordinals; each call does nothing where the
// ordinal is missing (Wine, old Windows).
void opt_in_app_dark_mode();                 // 135 (allow dark), then 104
void allow_dark_mode_for_window(HWND window);  // 133
std::optional<bool> should_apps_use_dark_mode();  // 132

// The theme inputs read from the system for a window with `preferred` theme.
ThemeInput read_theme_input(std::optional<Theme> preferred);

// Applies the theme to the window's title bar (DwmSetWindowAttribute; its
// failure is ignored). `redraw` repaints the caption of a live window.
void apply_title_bar_theme(HWND window, Theme theme, bool redraw);

}  // namespace quelmira::window::win32
