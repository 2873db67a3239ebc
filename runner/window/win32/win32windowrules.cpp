/*
 * Connects the pure size, placement and title rules to Win32 windows and monitors.
 * HandleWindowRulesMessage picks the handler for a message; the handlers gather the DPI, work area
 * or dragged rectangle, let the pure rules compute, and write the result back through the
 * message's own structure or a system call. DPI is turned into a scale by dividing by 96, so 144
 * DPI gives 1.5. The state kept between calls is the set of looked-up system functions.
 */
#include "win32windowrules.h"

#include "platform/windows/winsystem.h"

#include <dwmapi.h>

namespace windowrules::win32 {

namespace {

Rect toRect(const RECT &r)
{
    return Rect{r.left, r.top, r.right, r.bottom};
}

// Looked up at run time: the calls exist only on newer Windows versions.
template <typename Fn> Fn systemFunction(const wchar_t *module, const char *name)
{
    // A module already in the process is used as it is. One loaded here is not released, because
    // the callers keep the function pointer in a static for the life of the process.
    HMODULE handle = GetModuleHandleW(module);
    if (handle == nullptr)
        handle = LoadLibraryW(module);
    if (handle == nullptr)
        return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(handle, name)));
}

unsigned screenDpi()
{
    HDC screen = GetDC(nullptr);
    if (screen == nullptr)
        return USER_DEFAULT_SCREEN_DPI;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    // A DC from GetDC has to be given back, so this comes before the value is judged.
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? unsigned(dpi) : USER_DEFAULT_SCREEN_DPI;
}

std::optional<Rect> workAreaOf(HMONITOR monitor)
{
    if (auto areas = MonitorAreasOf(monitor))
        return areas->work;
    return std::nullopt;
}

} // namespace

std::optional<MonitorAreas> MonitorAreasOf(HMONITOR monitor)
{
    if (monitor == nullptr)
        return std::nullopt;
    MONITORINFO info{};
    // GetMonitorInfoW fails unless the structure's size is filled in first.
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info))
        return std::nullopt;
    return MonitorAreas{toRect(info.rcMonitor), toRect(info.rcWork)};
}

unsigned MonitorDpi(HMONITOR monitor)
{
    // Shcore's effective DPI (Windows 8.1 and later); the screen's DPI before that.
    using GetDpiForMonitorFn = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);
    // Looked up once per process; a null result is remembered too, and later calls go straight to
    // the screen's DPI.
    static const auto getDpiForMonitor = systemFunction<GetDpiForMonitorFn>(L"Shcore.dll", "GetDpiForMonitor");
    if (monitor != nullptr && getDpiForMonitor != nullptr) {
        UINT x = 0, y = 0;
        constexpr int kEffectiveDpi = 0;
        if (SUCCEEDED(getDpiForMonitor(monitor, kEffectiveDpi, &x, &y)) && x > 0)
            return x;
    }
    return screenDpi();
}

unsigned WindowDpi(HWND window)
{
    using GetDpiForWindowFn = UINT(WINAPI *)(HWND);
    static const auto getDpiForWindow = systemFunction<GetDpiForWindowFn>(L"User32.dll", "GetDpiForWindow");
    if (window != nullptr && getDpiForWindow != nullptr) {
        if (const UINT dpi = getDpiForWindow(window); dpi > 0)
            return dpi;
    }
    // Falls back in steps: the window's own DPI, then that of its nearest monitor, then the
    // screen's.
    return MonitorDpi(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

bool GoldenSizeForMonitor(HMONITOR monitor, int minimumWidth, int *width, int *height)
{
    if (monitor == nullptr || width == nullptr || height == nullptr)
        return false;
    const auto work = workAreaOf(monitor);
    if (!work)
        return false;
    // The outputs are written after the last check, so on false the caller's values are unchanged.
    const auto size = goldenSizeForWorkArea(*work, minimumWidth);
    if (!size)
        return false;
    *width = size->width;
    *height = size->height;
    return true;
}

Placement InitialWindowPlacement(POINT origin, SIZE size)
{
    HMONITOR monitor = MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST);
    const double scale = MonitorDpi(monitor) / 96.0;
    const auto areas = MonitorAreasOf(monitor);
    // Both areas come from one query, so the rule gets either both or neither.
    return initialPlacement(areas ? std::optional(areas->monitor) : std::nullopt,
                            areas ? std::optional(areas->work) : std::nullopt, scale, origin.x, origin.y,
                            Size{int(size.cx), int(size.cy)});
}

void ApplyMinMaxInfo(HWND window, MINMAXINFO *info)
{
    if (info == nullptr)
        return;
    const double scale = WindowDpi(window) / 96.0;
    const Size minimum = minimumTrackSize(workAreaOf(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)), scale);
    // Just the minimum is replaced; the system's values in the other fields stand. At 96 DPI on a
    // 1920x1040 work area the minimum is 960x593.
    info->ptMinTrackSize.x = minimum.width;
    info->ptMinTrackSize.y = minimum.height;
}

bool ApplySizingLock(WPARAM edge, RECT *rect)
{
    if (rect == nullptr)
        return false;
    SizingEdge side;
    // Mapped by name because the numbers differ: WMSZ_LEFT is 1 while SizingEdge::Left is 0. An
    // unknown edge leaves the rectangle untouched.
    switch (edge) {
    case WMSZ_LEFT: side = SizingEdge::Left; break;
    case WMSZ_RIGHT: side = SizingEdge::Right; break;
    case WMSZ_TOP: side = SizingEdge::Top; break;
    case WMSZ_BOTTOM: side = SizingEdge::Bottom; break;
    case WMSZ_TOPLEFT: side = SizingEdge::TopLeft; break;
    case WMSZ_TOPRIGHT: side = SizingEdge::TopRight; break;
    case WMSZ_BOTTOMLEFT: side = SizingEdge::BottomLeft; break;
    case WMSZ_BOTTOMRIGHT: side = SizingEdge::BottomRight; break;
    default: return false;
    }
    const Rect locked = lockGoldenRatio(side, toRect(*rect));
    *rect = RECT{locked.left, locked.top, locked.right, locked.bottom};
    return true;
}

void ApplyDpiChange(HWND window, const RECT *suggested)
{
    if (suggested == nullptr)
        return;
    // SetWindowPos takes a width and height, hence the differences. SWP_NOZORDER makes it ignore
    // the null insert-after window, and SWP_NOACTIVATE keeps the focus where it is.
    SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool SetDarkTitleBar(HWND window, bool dark)
{
    // DWM reads this attribute as a 4-byte BOOL, so a C++ bool with its own size would not do.
    const BOOL value = dark ? TRUE : FALSE;
    return SUCCEEDED(DwmSetWindowAttribute(window, kImmersiveDarkModeAttribute, &value, sizeof value));
}

std::optional<bool> ApplyTitleBarTheme(HWND window)
{
    const auto lightTheme = runner::ReadAppsUseLightTheme();
    if (!lightTheme)
        return std::nullopt;
    const bool dark = *lightTheme == 0;
    // Systems without the attribute keep the title bar they draw; nothing more to do.
    SetDarkTitleBar(window, dark);
    // The theme that was asked for, returned even when DWM refused it.
    return dark;
}

bool EnableNonClientDpiScaling(HWND window)
{
    using EnableFn = BOOL(WINAPI *)(HWND);
    static const auto enable = systemFunction<EnableFn>(L"User32.dll", "EnableNonClientDpiScaling");
    return enable != nullptr && enable(window);
}

std::optional<LRESULT> HandleWindowRulesMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_GETMINMAXINFO:
        ApplyMinMaxInfo(window, reinterpret_cast<MINMAXINFO *>(lparam));
        return 0;
    case WM_SIZING:
        if (!ApplySizingLock(wparam, reinterpret_cast<RECT *>(lparam)))
            return std::nullopt;
        // WM_SIZING expects TRUE once the rectangle has been handled, unlike the other messages
        // here, which expect 0.
        return TRUE;
    case WM_DPICHANGED:
        ApplyDpiChange(window, reinterpret_cast<const RECT *>(lparam));
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        // The registry is read again at this point, so a theme switched while the program runs is
        // picked up.
        ApplyTitleBarTheme(window);
        return 0;
    default:
        return std::nullopt;
    }
}

std::string WindowTitleForUserLanguage(const ProductNames &names)
{
    return titleForLangId(GetUserDefaultUILanguage(), names);
}

} // namespace windowrules::win32
