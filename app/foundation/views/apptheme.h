#pragma once
// The app's two colour schemes and the QML singleton that serves the one in force.
// The root view flips `dark`; every shared element reads its colours from here.

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

struct ColorScheme
{
    bool dark = false;
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor error;
    QColor onError;
    // Money gained and requirements met: the screens' green, deep enough on the light
    // theme's white to read.
    QColor success;
    QColor background; // page background of scaffolds and dialogs
    QColor onBackground;
    QColor surface; // cards
    QColor onSurface;
    QColor surfaceVariant;
    QColor onSurfaceVariant;
    QColor outline;
    QColor outlineVariant;
    QColor shadow;
    QColor inverseSurface;
    QColor onInverseSurface;
};

ColorScheme lightColorScheme();
ColorScheme darkColorScheme();

// Colour a blended towards b by t (0..1), channel by channel, alpha included.
QColor blendColors(const QColor &a, const QColor &b, double t);
// c with its alpha multiplied by opacity.
QColor withOpacity(const QColor &c, double opacity);
// The contrast ratio of two opaque colours by their relative luminance, 1 to 21.
double contrastRatio(const QColor &a, const QColor &b);
// c (its alpha laid over `against`) when it stands out from `against` by at least ratio;
// otherwise c moved away from it, towards black or white, just far enough that it does
// (with a hair to spare).
// For the fixed colours chosen for one theme, on the other theme's surfaces.
QColor readableColor(const QColor &c, const QColor &against, double ratio);
// The other way round: the fill under an ink (which may be see-through, as a faded label)
// moved away from it until the ink, laid over it, reads at ratio.
QColor readableFill(const QColor &fill, const QColor &ink, double ratio);

class AppTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY changed)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor onError READ onError NOTIFY changed)
    Q_PROPERTY(QColor success READ success NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor onBackground READ onBackground NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
    Q_PROPERTY(QColor surfaceVariant READ surfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY changed)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY changed)
    Q_PROPERTY(QColor onInverseSurface READ onInverseSurface NOTIFY changed)
    // Cards are flat with a thin border in the primary colour.
    Q_PROPERTY(QColor cardBorder READ cardBorder NOTIFY changed)
    // What a modal dialog or sheet lays over the page: black at 54 % in either theme.
    Q_PROPERTY(QColor barrier READ barrier CONSTANT)

public:
    // Not default-constructible: Qt 6.4 builds a QML singleton with its default
    // constructor when it has one and never calls create(), which would split the
    // theme into two instances.
    explicit AppTheme(bool dark, QObject *parent = nullptr);
    static AppTheme *instance();
    static AppTheme *create(QQmlEngine *, QJSEngine *);

    bool dark() const { return m_scheme.dark; }
    void setDark(bool dark);
    const ColorScheme &scheme() const { return m_scheme; }

    QColor primary() const { return m_scheme.primary; }
    QColor onPrimary() const { return m_scheme.onPrimary; }
    QColor primaryContainer() const { return m_scheme.primaryContainer; }
    QColor onPrimaryContainer() const { return m_scheme.onPrimaryContainer; }
    QColor secondary() const { return m_scheme.secondary; }
    QColor secondaryContainer() const { return m_scheme.secondaryContainer; }
    QColor onSecondaryContainer() const { return m_scheme.onSecondaryContainer; }
    QColor tertiary() const { return m_scheme.tertiary; }
    QColor error() const { return m_scheme.error; }
    QColor onError() const { return m_scheme.onError; }
    QColor success() const { return m_scheme.success; }
    QColor background() const { return m_scheme.background; }
    QColor onBackground() const { return m_scheme.onBackground; }
    QColor surface() const { return m_scheme.surface; }
    QColor onSurface() const { return m_scheme.onSurface; }
    QColor surfaceVariant() const { return m_scheme.surfaceVariant; }
    QColor onSurfaceVariant() const { return m_scheme.onSurfaceVariant; }
    QColor outline() const { return m_scheme.outline; }
    QColor outlineVariant() const { return m_scheme.outlineVariant; }
    QColor shadow() const { return m_scheme.shadow; }
    QColor inverseSurface() const { return m_scheme.inverseSurface; }
    QColor onInverseSurface() const { return m_scheme.onInverseSurface; }
    QColor cardBorder() const { return withOpacity(m_scheme.primary, m_scheme.dark ? 0.28 : 0.18); }
    static QColor barrier() { return QColor(0, 0, 0, 138); }

    // For QML: colour helpers the elements share.
    Q_INVOKABLE QColor alpha(const QColor &c, double opacity) const { return withOpacity(c, opacity); }
    Q_INVOKABLE QColor blend(const QColor &a, const QColor &b, double t) const { return blendColors(a, b, t); }
    // The helpers below depend on the theme only through their arguments, or take a colour
    // of the theme among them: a binding sees what it passes, never what a method reads
    // inside, so that argument is what makes it follow a switch of the theme.
    //
    // c made to read at ratio on `against` (readableColor): body text 4.5, icons and large
    // text 3.
    Q_INVOKABLE QColor readable(const QColor &c, const QColor &against, double ratio = 4.5) const
    {
        return readableColor(c, against, ratio);
    }
    Q_INVOKABLE QColor readableFill(const QColor &fill, const QColor &ink, double ratio = 4.5) const
    {
        return ::readableFill(fill, ink, ratio);
    }
    // c made to read on the page whose ground is `page` (the theme's background), its tinted
    // corners included.
    Q_INVOKABLE QColor readableOnPage(const QColor &c, const QColor &page, double ratio = 4.5) const;
    // A colour of the theme (its on-surface ink) made faint, at opacity or above: as faint as
    // still reads at 3:1 on the cards and pages of this theme (the faint chevrons, hints and
    // glyphs of the screens).
    Q_INVOKABLE QColor faint(const QColor &ink, double opacity) const;

Q_SIGNALS:
    void changed();

private:
    QList<QColor> pageGrounds(const QColor &page) const;

    ColorScheme m_scheme;
};
