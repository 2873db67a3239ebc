#pragma once
// The main window's size, placement, resize lock and title rules as pure functions, so
// the Windows host, the Qt host and the tests share one implementation.

#include <cstdint>
#include <optional>
#include <string>

namespace windowrules {

inline constexpr double kPhi = 1.61803398875;
// 720 / phi, the height that goes with the 720-pixel minimum width.
inline constexpr double kMinHeightAt96Dpi = 444.98447189989537;

struct Size
{
    int width = 0;
    int height = 0;
    bool operator==(const Size &) const = default;
};

struct Rect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Rect &) const = default;
};

struct Placement
{
    int x = 0;
    int y = 0;
    Size size;
    bool operator==(const Placement &) const = default;
};

// Adds 0.5 and truncates, the rounding every rule here uses.
int roundHalfUp(double v);

// The smallest golden-ratio size allowed in a work area: the largest of half its width,
// half its height times phi and minWidth (when positive), capped by the work area.
// Empty when the work area has no positive width or height.
std::optional<Size> goldenSizeForWorkArea(const Rect &workArea, int minWidth);

// Where the window opens. monitor/workArea are empty when the monitor's information
// cannot be read; then the fixed origin and size are scaled.
Placement initialPlacement(const std::optional<Rect> &monitor, const std::optional<Rect> &workArea,
                           double scale, int originX, int originY, Size fallbackSize);

// Minimum tracking size while the user resizes.
Size minimumTrackSize(const std::optional<Rect> &workArea, double scale);

enum class SizingEdge { Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };

// Keeps the golden ratio while the user drags an edge or a corner.
Rect lockGoldenRatio(SizingEdge edge, Rect proposed);

struct ProductNames
{
    std::string latin;
    std::string simplifiedChinese;
    std::string traditionalChinese;
};

// Title from a Windows language id: Chinese with sub-language 2 (China) or 4 (Singapore)
// is Simplified, any other Chinese Traditional, anything else Latin.
std::string titleForLangId(std::uint16_t langId, const ProductNames &names);

// Title from a POSIX or BCP 47 locale name ("zh_CN.UTF-8", "zh-Hans-HK", "de_DE"):
// zh_CN, zh_SG or script Hans is Simplified, any other zh Traditional.
std::string titleForLocaleName(const std::string &locale, const ProductNames &names);

} // namespace windowrules
