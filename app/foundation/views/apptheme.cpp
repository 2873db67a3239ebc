#include "views/apptheme.h"

#include <QJSEngine>
#include <QQmlEngine>

#include <algorithm>
#include <cmath>

namespace {
QColor rgb(int r, int g, int b) { return QColor(r, g, b); }
} // namespace

ColorScheme lightColorScheme()
{
    ColorScheme s;
    s.dark = false;
    s.primary = QColor("#0F665B");
    s.onPrimary = QColor("#FFFFFF");
    s.primaryContainer = QColor("#A6EFDF");
    s.onPrimaryContainer = QColor("#00201B");
    s.secondary = QColor("#2B9487");
    s.secondaryContainer = QColor("#CDE8E1");
    s.onSecondaryContainer = QColor("#06201B");
    s.tertiary = QColor("#B8893F");
    s.error = QColor("#BA1A1A");
    s.onError = QColor("#FFFFFF");
    s.success = QColor("#2E7D32");
    s.background = QColor("#FFFCF5");
    s.onBackground = QColor("#18211E");
    s.surface = QColor("#FFFFFF");
    s.onSurface = QColor("#18211E");
    s.surfaceVariant = QColor("#DCE6E1");
    s.onSurfaceVariant = QColor("#3F4946");
    s.outline = QColor("#6F7976");
    s.outlineVariant = QColor("#BEC9C5");
    s.shadow = rgb(0, 0, 0);
    s.inverseSurface = QColor("#2D3230");
    s.onInverseSurface = QColor("#EEF2EF");
    return s;
}

ColorScheme darkColorScheme()
{
    ColorScheme s;
    s.dark = true;
    s.primary = QColor("#83D5C5");
    s.onPrimary = QColor("#00382F");
    s.primaryContainer = QColor("#005046");
    s.onPrimaryContainer = QColor("#A6EFDF");
    s.secondary = QColor("#7CCDB8");
    s.secondaryContainer = QColor("#23443B");
    s.onSecondaryContainer = QColor("#CDE8E1");
    s.tertiary = QColor("#E8D9AE");
    s.error = QColor("#FFB4AB");
    s.onError = QColor("#690005");
    s.success = QColor("#4CAF50");
    s.background = QColor("#102B25");
    s.onBackground = QColor("#DCE5E1");
    s.surface = QColor("#163630");
    s.onSurface = QColor("#DCE5E1");
    s.surfaceVariant = QColor("#2A4841");
    s.onSurfaceVariant = QColor("#B9C8C3");
    s.outline = QColor("#89938F");
    s.outlineVariant = QColor("#3F4946");
    s.shadow = rgb(0, 0, 0);
    s.inverseSurface = QColor("#DCE5E1");
    s.onInverseSurface = QColor("#2D3230");
    return s;
}

QColor blendColors(const QColor &a, const QColor &b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                            float(mix(a.blueF(), b.blueF())), float(mix(a.alphaF(), b.alphaF())));
}

QColor withOpacity(const QColor &c, double opacity)
{
    QColor out = c;
    out.setAlphaF(float(std::clamp(c.alphaF() * opacity, 0.0, 1.0)));
    return out;
}

namespace {
double luminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
// c's alpha laid over an opaque ground.
QColor over(const QColor &c, const QColor &ground)
{
    QColor out = blendColors(ground, c, c.alphaF());
    out.setAlphaF(1);
    return out;
}
} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableColor(const QColor &c, const QColor &against, double ratio)
{
    if (contrastRatio(over(c, against), against) >= ratio)
        return c;
    // Away from the ground: towards white on a dark ground, towards black on a light one,
    // whichever can reach further; the least step that reads, found by halving. It aims a
    // little above ratio, so the colour still reads where the ground is a shade off (a
    // card at 94 % over the page, a faint tint under it).
    ratio += 0.1;
    const QColor white(255, 255, 255, c.alpha()), black(0, 0, 0, c.alpha());
    const QColor far = contrastRatio(Qt::white, against) > contrastRatio(Qt::black, against) ? white : black;
    double lo = 0, hi = 1;
    for (int i = 0; i < 20; ++i) {
        const double mid = (lo + hi) / 2;
        if (contrastRatio(over(blendColors(c, far, mid), against), against) >= ratio)
            hi = mid;
        else
            lo = mid;
    }
    return blendColors(c, far, hi);
}

QColor readableFill(const QColor &fill, const QColor &ink, double ratio)
{
    const auto reads = [&](const QColor &f, double r) { return contrastRatio(over(ink, f), f) >= r; };
    if (reads(fill, ratio))
        return fill;
    const QColor white(255, 255, 255, fill.alpha()), black(0, 0, 0, fill.alpha());
    const QColor far = contrastRatio(over(ink, Qt::black), Qt::black) > contrastRatio(over(ink, Qt::white), Qt::white)
                         ? black : white;
    ratio += 0.1;
    double lo = 0, hi = 1;
    for (int i = 0; i < 20; ++i) {
        const double mid = (lo + hi) / 2;
        if (reads(blendColors(fill, far, mid), ratio))
            hi = mid;
        else
            lo = mid;
    }
    return blendColors(fill, far, hi);
}

QList<QColor> AppTheme::pageGrounds(const QColor &page) const
{
    // The branded page's gradient runs from the primary colour (26 % dark, 10 % light) to the
    // secondary; a little more, for the ornaments and the tints of bars laid over it.
    const bool dark = m_scheme.dark;
    return {page, blendColors(page, m_scheme.primary, dark ? 0.32 : 0.12),
            blendColors(page, m_scheme.secondary, dark ? 0.24 : 0.10)};
}

QColor AppTheme::readableOnPage(const QColor &c, const QColor &page, double ratio) const
{
    QColor out = c;
    for (const QColor &ground : pageGrounds(page))
        out = readableColor(out, ground, ratio);
    return out;
}

QColor AppTheme::faint(const QColor &ink, double opacity) const
{
    // A little above 3:1 on the cards and anywhere on the page, so a faint text on a
    // lightly tinted card or in a page's tinted corner still makes it.
    QList<QColor> grounds = pageGrounds(m_scheme.background);
    grounds << m_scheme.surface;
    const auto reads = [&](double a) {
        const QColor shown = withOpacity(ink, a);
        return std::all_of(grounds.begin(), grounds.end(),
                           [&](const QColor &g) { return contrastRatio(over(shown, g), g) >= 3.2; });
    };
    double a = std::clamp(opacity, 0.0, 1.0);
    while (a < 1 && !reads(a))
        a = std::min(1.0, a + 0.01);
    return withOpacity(ink, a);
}

AppTheme::AppTheme(bool dark, QObject *parent)
    : QObject(parent), m_scheme(dark ? darkColorScheme() : lightColorScheme())
{
}

AppTheme *AppTheme::instance()
{
    static AppTheme theme(false);
    return &theme;
}

AppTheme *AppTheme::create(QQmlEngine *, QJSEngine *)
{
    auto *theme = instance();
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

void AppTheme::setDark(bool dark)
{
    if (dark == m_scheme.dark)
        return;
    m_scheme = dark ? darkColorScheme() : lightColorScheme();
    Q_EMIT changed();
}
