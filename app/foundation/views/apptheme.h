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

Q_SIGNALS:
    void changed();

private:
    ColorScheme m_scheme;
};
