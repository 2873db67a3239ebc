/*
 * Computes the main window's golden-ratio sizes, opening position, resize lock and title from
 * plain values, without system calls or shared state. goldenSizeForWorkArea is the base:
 * initialPlacement uses it as a lower bound and minimumTrackSize as its result, both passing 720
 * pixels times the scale as the minimum width. Sizes are computed in double and rounded at the
 * end.
 */
#include "windowrules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

namespace windowrules {

int roundHalfUp(double v)
{
    return static_cast<int>(std::trunc(v + 0.5));
}

std::optional<Size> goldenSizeForWorkArea(const Rect &workArea, int minWidth)
{
    const double w = workArea.width();
    const double h = workArea.height();
    if (w <= 0 || h <= 0)
        return std::nullopt;
    double width = std::max(w / 2.0, h / 2.0 * kPhi);
    if (minWidth > 0)
        width = std::max(width, double(minWidth));
    // The work area wins over the minimum width. On 3440x1000 half the width is 1720, whose height
    // of 1063 does not fit, so the height becomes 1000 and the width 1618.
    width = std::min(width, w);
    double height = width / kPhi;
    if (height > h) {
        height = h;
        width = h * kPhi;
    }
    return Size{roundHalfUp(width), roundHalfUp(height)};
}

Placement initialPlacement(const std::optional<Rect> &monitor, const std::optional<Rect> &workArea,
                           double scale, int originX, int originY, Size fallbackSize)
{
    if (!monitor || !workArea) {
        return Placement{static_cast<int>(originX * scale), static_cast<int>(originY * scale),
                         Size{static_cast<int>(fallbackSize.width * scale),
                              static_cast<int>(fallbackSize.height * scale)}};
    }
    const double area = double(monitor->width()) * double(monitor->height());
    const int h0 = roundHalfUp(std::sqrt(area / 3.0 / kPhi));
    const int w0 = roundHalfUp(h0 * kPhi);
    const int m = static_cast<int>(scale * 720.0);
    const Size minimum = goldenSizeForWorkArea(*workArea, m).value_or(Size{m, roundHalfUp(m / kPhi)});
    // A 1920x1080 monitor gives 1058x654. With a 1920x1040 work area the minimum is 960 wide, so
    // that size stands and opens at 431, 193.
    const Size size = w0 >= minimum.width ? Size{w0, h0} : minimum;
    // A window larger than the work area starts at its left or top edge instead of beyond it.
    const int x = std::max(workArea->left, workArea->left + (workArea->width() - size.width) / 2);
    const int y = std::max(workArea->top, workArea->top + (workArea->height() - size.height) / 2);
    return Placement{x, y, size};
}

Size minimumTrackSize(const std::optional<Rect> &workArea, double scale)
{
    const int m = roundHalfUp(scale * 720.0);
    if (workArea) {
        if (auto s = goldenSizeForWorkArea(*workArea, m))
            return *s;
    }
    // Without a usable work area the scaled minimum stands: 1080x667 at scale 1.5.
    return Size{m, roundHalfUp(scale * kMinHeightAt96Dpi)};
}

Rect lockGoldenRatio(SizingEdge edge, Rect r)
{
    switch (edge) {
    case SizingEdge::Top:
    case SizingEdge::Bottom:
        // A dragged top or bottom edge sets the height and the right edge follows: 500 high gives
        // 809 wide.
        r.right = r.left + roundHalfUp(r.height() * kPhi);
        break;
    case SizingEdge::TopLeft:
    case SizingEdge::TopRight:
        // The top corners take the height from the width and move the top, so the bottom edge
        // stays put.
        r.top = r.bottom - roundHalfUp(r.width() / kPhi);
        break;
    case SizingEdge::Left:
    case SizingEdge::Right:
    case SizingEdge::BottomLeft:
    case SizingEdge::BottomRight:
        r.bottom = r.top + roundHalfUp(r.width() / kPhi);
        break;
    }
    return r;
}

std::string titleForLangId(std::uint16_t langId, const ProductNames &names)
{
    constexpr std::uint16_t kLangChinese = 0x04;
    // The low 10 bits are the language and the rest the sub-language: 0x0804 splits into 4 and 2,
    // Simplified; 0x0404 into 4 and 1, Traditional.
    const std::uint16_t primary = langId & 0x3ff;
    const std::uint16_t sub = langId >> 10;
    if (primary != kLangChinese)
        return names.latin;
    return (sub == 2 || sub == 4) ? names.simplifiedChinese : names.traditionalChinese;
}

std::string titleForLocaleName(const std::string &locale, const ProductNames &names)
{
    // Cut off the encoding and modifier, then split on '_' or '-'.
    std::string base = locale.substr(0, locale.find_first_of(".@"));
    std::vector<std::string> parts;
    std::string cur;
    for (char c : base) {
        if (c == '_' || c == '-') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    // The last part has no separator after it. An empty locale yields one empty part and so the
    // Latin name.
    parts.push_back(cur);
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return s;
    };
    if (parts.empty() || lower(parts[0]) != "zh")
        return names.latin;
    // The first part that decides wins, so "zh-Hant-CN" is Traditional although CN follows;
    // "zh_TW" matches nothing and falls through to Traditional.
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string p = lower(parts[i]);
        if (p == "hans" || p == "cn" || p == "sg")
            return names.simplifiedChinese;
        if (p == "hant")
            return names.traditionalChinese;
    }
    return names.traditionalChinese;
}

} // namespace windowrules
