#include "views/apptheme.h"

#include <QJSEngine>
#include <QQmlEngine>

#include <algorithm>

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
