// The window rules over a real window: placement on its monitor, the golden minimum
// through WM_GETMINMAXINFO, the resize lock through WM_SIZING, DPI changes and the title
// bar theme. tools/test-windows runs these on a 1920 x 1080 screen at 96 DPI.

#include "platform/windows/wintext.h"
#include "win32windowrules.h"
#include "wintestsupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace w32 = windowrules::win32;
using wintest::RegistryValue;
using wintest::ScopedRegistryValue;

// Each message goes to the window rules first, and DefWindowProcW gets the ones they decline with
// nullopt. The tests can therefore send a message to the window and read back what the rules
// answered.
LRESULT CALLBACK testWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Non-client scaling can be switched on just while WM_NCCREATE is handled. The message then
    // goes on as usual, because creation continues only when it is answered with TRUE.
    if (message == WM_NCCREATE)
        w32::EnableNonClientDpiScaling(window);
    if (const auto handled = w32::HandleWindowRulesMessage(window, message, wparam, lparam))
        return *handled;
    return DefWindowProcW(window, message, wparam, lparam);
}

RECT windowRect(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

// Gives each test a new window, opened at the placement the rules choose, along with the monitor
// it landed on and that monitor's areas. The parameterised fixtures below derive from it, so their
// tests start from the same state.
class MainWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = testWindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101));
        wc.lpszClassName = L"VantorelTestWindow";
        // The derived fixtures run this set-up again in the same process. Registering the name a
        // second time fails and leaves the first registration in force, so the result is not
        // checked.
        RegisterClassExW(&wc);
    }

    void SetUp() override
    {
        placement = w32::InitialWindowPlacement(POINT{10, 10}, SIZE{1165, 720});
        window = CreateWindowExW(0, L"VantorelTestWindow", L"Vantorel", w32::kMainWindowStyle, placement.x, placement.y,
                                 placement.size.width, placement.size.height, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr) << GetLastError();
        monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
        areas = w32::MonitorAreasOf(monitor);
        ASSERT_TRUE(areas.has_value());
    }

    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp failed, and the window may then still be
        // null.
        if (window != nullptr)
            DestroyWindow(window);
    }

    bool standardScreen() const
    {
        // Reads areas without a check, which relies on the assertion at the end of SetUp.
        return areas->monitor == windowrules::Rect{0, 0, 1920, 1080} && w32::WindowDpi(window) == 96;
    }

    windowrules::Placement placement;
    HWND window = nullptr;
    HMONITOR monitor = nullptr;
    std::optional<w32::MonitorAreas> areas;
};

TEST_F(MainWindow, OpensGoldenAndCentredInTheWorkArea)
{
    // CreateWindowExW and GetWindowRect both work with the outer rectangle, frame included, so
    // placement and result compare directly.
    const RECT r = windowRect(window);
    EXPECT_EQ(r.left, placement.x);
    EXPECT_EQ(r.top, placement.y);
    EXPECT_EQ(r.right - r.left, placement.size.width);
    EXPECT_EQ(r.bottom - r.top, placement.size.height);
    // Width and height are whole pixels, so the ratio can be off by one. On the standard screen
    // 654 x phi is 1058.2, which rounds to 1058.
    EXPECT_LE(std::abs(placement.size.width - windowrules::roundHalfUp(placement.size.height * windowrules::kPhi)), 1);
    EXPECT_GE(r.left, areas->work.left);
    EXPECT_GE(r.top, areas->work.top);
    EXPECT_EQ(GetWindowLongW(window, GWL_STYLE) & WS_MAXIMIZEBOX, 0) << "no maximise box";
    // The checks above hold on any screen and have already counted. The numbers below come from
    // 1920 x 1080: a third of its area is 691200 pixels, about 1058 x 654, and (1920 - 1058) / 2
    // leaves 431 on the left.
    if (!standardScreen())
        GTEST_SKIP() << "exact numbers need the 1920 x 1080 screen at 96 DPI";
    // A third of the monitor at the golden ratio, centred in the (full) work area.
    EXPECT_EQ(placement, (windowrules::Placement{431, (areas->work.height() - 654) / 2 + areas->work.top, {1058, 654}}));
}

TEST_F(MainWindow, MinimumTrackSizeIsTheGoldenMinimumOfItsMonitor)
{
    // Starts zeroed, so the minimum found in it was written while the message was handled.
    MINMAXINFO info{};
    EXPECT_EQ(SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info)), 0);
    int width = 0, height = 0;
    // The floor is 720 at 96 DPI and grows with the DPI, to 1080 at 144. On the standard screen
    // the golden width of 960 is already above it, and 960 / phi gives the height of 593.
    const int m = windowrules::roundHalfUp(w32::WindowDpi(window) / 96.0 * 720);
    ASSERT_TRUE(w32::GoldenSizeForMonitor(monitor, m, &width, &height));
    EXPECT_EQ(info.ptMinTrackSize.x, width);
    EXPECT_EQ(info.ptMinTrackSize.y, height);
    EXPECT_GE(width, m);
    EXPECT_LE(width, areas->work.width());
    if (standardScreen()) {
        EXPECT_EQ(width, 960);
        EXPECT_EQ(height, 593);
    }

    // A null monitor or a null output pointer is refused with false. The -1 shows that a refused
    // call does not write the other output either.
    int untouched = -1;
    EXPECT_FALSE(w32::GoldenSizeForMonitor(nullptr, m, &width, &height));
    EXPECT_FALSE(w32::GoldenSizeForMonitor(monitor, m, nullptr, &untouched));
    EXPECT_EQ(untouched, -1);
}

TEST_F(MainWindow, CannotBeMadeSmallerThanTheGoldenMinimum)
{
    int width = 0, height = 0;
    const int m = windowrules::roundHalfUp(w32::WindowDpi(window) / 96.0 * 720);
    ASSERT_TRUE(w32::GoldenSizeForMonitor(monitor, m, &width, &height));
    // While the size changes, DefWindowProcW asks for WM_GETMINMAXINFO and raises the size to the
    // minimum it gets back. On the standard screen the 300 x 200 asked for here ends as 960 x 593.
    ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
    const RECT r = windowRect(window);
    EXPECT_EQ(r.right - r.left, width);
    EXPECT_EQ(r.bottom - r.top, height);
}

// One dragged edge, given as the WMSZ code that WM_SIZING carries in wParam, and the whole
// rectangle expected afterwards.
struct SizingRow {
    const char *name;
    WPARAM edge;
    RECT expected;
};

class SizingLock : public MainWindow, public ::testing::WithParamInterface<SizingRow> {};

// A 1000 x 600 proposal: 1000 / phi rounds to 618, 600 x phi to 971.
TEST_P(SizingLock, KeepsTheGoldenRatioForTheDraggedEdge)
{
    RECT proposed{100, 100, 1100, 700};
    // lParam points at the rectangle being dragged, and the handler corrects it in place. TRUE
    // tells the system that the message was processed.
    EXPECT_EQ(SendMessageW(window, WM_SIZING, GetParam().edge, reinterpret_cast<LPARAM>(&proposed)), TRUE);
    const RECT &e = GetParam().expected;
    EXPECT_EQ(proposed.left, e.left);
    EXPECT_EQ(proposed.top, e.top);
    EXPECT_EQ(proposed.right, e.right);
    EXPECT_EQ(proposed.bottom, e.bottom);
}

// Side edges and corners keep the width and correct the height; the top and bottom edges keep the
// height and correct the width. The correction lands on a side that is not being held still: the
// bottom moves to 100 + 618 = 718, the right to 100 + 971 = 1071, and for the two top corners the
// top moves to 700 - 618 = 82.
INSTANTIATE_TEST_SUITE_P(Table, SizingLock,
                         ::testing::Values(SizingRow{"Left", WMSZ_LEFT, {100, 100, 1100, 718}},
                                           SizingRow{"Right", WMSZ_RIGHT, {100, 100, 1100, 718}},
                                           SizingRow{"Top", WMSZ_TOP, {100, 100, 1071, 700}},
                                           SizingRow{"Bottom", WMSZ_BOTTOM, {100, 100, 1071, 700}},
                                           SizingRow{"TopLeft", WMSZ_TOPLEFT, {100, 82, 1100, 700}},
                                           SizingRow{"TopRight", WMSZ_TOPRIGHT, {100, 82, 1100, 700}},
                                           SizingRow{"BottomLeft", WMSZ_BOTTOMLEFT, {100, 100, 1100, 718}},
                                           SizingRow{"BottomRight", WMSZ_BOTTOMRIGHT, {100, 100, 1100, 718}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SizingLockEdge, AnUnknownEdgeIsLeftToTheSystem)
{
    RECT proposed{100, 100, 1100, 700};
    // The WMSZ codes start at 1, so 0 names no edge. Both refused calls must leave the rectangle
    // as it was.
    EXPECT_FALSE(w32::ApplySizingLock(0, &proposed));
    EXPECT_FALSE(w32::ApplySizingLock(WMSZ_RIGHT, nullptr));
    EXPECT_EQ(proposed.bottom, 700);
    // nullopt differs from a handled result of 0: it is what makes testWindowProc pass the message
    // on to DefWindowProcW.
    EXPECT_EQ(w32::HandleWindowRulesMessage(nullptr, WM_SIZING, 0, reinterpret_cast<LPARAM>(&proposed)), std::nullopt);
    EXPECT_EQ(w32::HandleWindowRulesMessage(nullptr, WM_PAINT, 0, 0), std::nullopt);
}

TEST_F(MainWindow, DpiChangeTakesTheSuggestedRectangle)
{
    // The 1058 x 654 window scaled from 96 to 144 DPI: 1058 x 1.5 = 1587 and 654 x 1.5 = 981. Only
    // the message claims the new DPI; the monitor itself keeps its own.
    RECT suggested{50, 60, 50 + 1587, 60 + 981};
    EXPECT_EQ(SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested)), 0);
    const RECT r = windowRect(window);
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 60);
    EXPECT_EQ(r.right - r.left, 1587);
    EXPECT_EQ(r.bottom - r.top, 981);
}

struct ThemeRow {
    const char *name;
    RegistryValue value;
    std::optional<bool> dark;
};

class TitleBarTheme : public MainWindow, public ::testing::WithParamInterface<ThemeRow> {};

TEST_P(TitleBarTheme, DarkExactlyWhenAppsUseLightThemeIsZero)
{
    // This changes the real setting of the current user. The destructor puts it back at the end of
    // the test, also when an assertion leaves early.
    ScopedRegistryValue value(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                              L"AppsUseLightTheme");
    ASSERT_TRUE(value.set(GetParam().value));
    EXPECT_EQ(w32::ApplyTitleBarTheme(window), GetParam().dark);
    EXPECT_EQ(SendMessageW(window, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0), 0);
}

// nullopt means that no usable setting was found, which is distinct from light. The Text row holds
// the character 0 as a string, and that must not be taken for the number 0.
INSTANTIATE_TEST_SUITE_P(Table, TitleBarTheme,
                         ::testing::Values(ThemeRow{"Missing", {RegistryValue::Missing}, std::nullopt},
                                           ThemeRow{"Dark", {RegistryValue::Dword, 0}, true},
                                           ThemeRow{"Light", {RegistryValue::Dword, 1}, false},
                                           ThemeRow{"Text", {RegistryValue::Text, 0, L"0"}, std::nullopt}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MainWindow, ChineseTitleRoundTripsThroughTheWindow)
{
    const std::string title = "\xe4\xb8\x87\xe6\x8b\x93\xe5\xb0\x94"; // Simplified Chinese product name
    ASSERT_TRUE(SetWindowTextW(window, runner::WideFromUtf8(title).c_str()));
    wchar_t buffer[64] = {};
    // The nine UTF-8 bytes become three UTF-16 units. The returned count leaves out the
    // terminator, so the view built from it holds the title alone.
    const int n = GetWindowTextW(window, buffer, 64);
    EXPECT_EQ(runner::Utf8FromWide(std::wstring_view(buffer, n)), title);
}

} // namespace
