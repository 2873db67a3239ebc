#pragma once
// The main window's rules over a real window: the golden minimum tracking size
// (WM_GETMINMAXINFO), the golden-ratio resize lock (WM_SIZING), DPI changes, and a title
// bar that follows the system's dark or light theme through DWM. Qt-free, so a Windows
// host wires HandleWindowRulesMessage into its window procedure or native event filter.

#include "windowrules.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>
#include <string>

namespace windowrules::win32 {

// The overlapped-window style without the maximise box: the golden ratio cannot hold on a
// maximised window.
inline constexpr DWORD kMainWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;

// DWM's immersive dark mode attribute (Windows 10 20H1 and later).
inline constexpr DWORD kImmersiveDarkModeAttribute = 20;

struct MonitorAreas
{
    Rect monitor;
    Rect work;
};

// nullopt when the monitor's information cannot be read.
std::optional<MonitorAreas> MonitorAreasOf(HMONITOR monitor);

// Effective DPI of a monitor or a window; 96 when the system cannot tell.
unsigned MonitorDpi(HMONITOR monitor);
unsigned WindowDpi(HWND window);

// The smallest golden-ratio size allowed on the monitor's work area. False when the monitor
// or an output is missing, its information cannot be read, or its work area is empty.
bool GoldenSizeForMonitor(HMONITOR monitor, int minimumWidth, int *width, int *height);

// Where the main window opens: on the monitor nearest origin, a third of its area at the
// golden ratio, centred in the work area; the scaled origin and size when the monitor's
// information cannot be read.
Placement InitialWindowPlacement(POINT origin, SIZE size);

// WM_GETMINMAXINFO: the golden minimum tracking size at the window's DPI.
void ApplyMinMaxInfo(HWND window, MINMAXINFO *info);
// WM_SIZING: keeps the golden ratio for the dragged edge. False for an unknown edge.
bool ApplySizingLock(WPARAM edge, RECT *rect);
// WM_DPICHANGED: takes the rectangle the system suggests.
void ApplyDpiChange(HWND window, const RECT *suggested);

// Dark title bar exactly when "AppsUseLightTheme" is 0, light otherwise. Returns the
// choice made; nullopt when the value cannot be read and the title bar is left alone.
std::optional<bool> ApplyTitleBarTheme(HWND window);
// Asks DWM for the dark or the light title bar; false when DWM refused.
bool SetDarkTitleBar(HWND window, bool dark);

// For WM_NCCREATE: scales the non-client area with the DPI where the system offers it.
bool EnableNonClientDpiScaling(HWND window);

// The messages above, handled with the results the system expects; nullopt for any other
// message, which the caller passes on.
std::optional<LRESULT> HandleWindowRulesMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The title for the user's default UI language.
std::string WindowTitleForUserLanguage(const ProductNames &names);

} // namespace windowrules::win32
