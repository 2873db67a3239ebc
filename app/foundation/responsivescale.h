#pragma once
// Process-wide screen metrics and the rules that turn design sizes (written for the
// design size of the device class) into drawn sizes. Screens refresh it with update()
// at the start of their build; QML reads it as the singleton `ResponsiveScale`.
//
// Font sizes: fontSize() gives the size before the user's text scale t (the `textScale`
// setting, 1.0 by default). Qt does not apply a text scale of its own, so QML draws
// font.pixelSize: ResponsiveScale.fontSize(14) * ResponsiveScale.textScale.

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// Insets of a box: left, top, right, bottom.
struct Insets
{
    Q_GADGET
    Q_PROPERTY(qreal left MEMBER left)
    Q_PROPERTY(qreal top MEMBER top)
    Q_PROPERTY(qreal right MEMBER right)
    Q_PROPERTY(qreal bottom MEMBER bottom)
    QML_VALUE_TYPE(insets)

public:
    qreal left = 0;
    qreal top = 0;
    qreal right = 0;
    qreal bottom = 0;
    friend bool operator==(const Insets &, const Insets &) = default;
};

class ResponsiveScale : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal width READ width NOTIFY metricsChanged)
    Q_PROPERTY(qreal height READ height NOTIFY metricsChanged)
    Q_PROPERTY(Orientation orientation READ orientation NOTIFY metricsChanged)
    Q_PROPERTY(DeviceType deviceType READ deviceType NOTIFY metricsChanged)
    Q_PROPERTY(bool isMobile READ isMobile NOTIFY metricsChanged)
    Q_PROPERTY(bool isTablet READ isTablet NOTIFY metricsChanged)
    Q_PROPERTY(bool isDesktop READ isDesktop NOTIFY metricsChanged)
    Q_PROPERTY(ScreenSize screenSize READ screenSize NOTIFY metricsChanged)
    Q_PROPERTY(qreal scaleX READ scaleX NOTIFY metricsChanged)
    Q_PROPERTY(qreal scaleY READ scaleY NOTIFY metricsChanged)
    Q_PROPERTY(qreal scale READ scale NOTIFY metricsChanged)
    Q_PROPERTY(qreal unit READ unit NOTIFY metricsChanged)
    Q_PROPERTY(qreal textScale READ textScale WRITE setTextScale NOTIFY metricsChanged)
    Q_PROPERTY(qreal fontSize12 READ fontSize12 NOTIFY metricsChanged)
    Q_PROPERTY(qreal fontSize14 READ fontSize14 NOTIFY metricsChanged)
    Q_PROPERTY(qreal fontSize28 READ fontSize28 NOTIFY metricsChanged)
    Q_PROPERTY(Insets centeredFormPadding READ centeredFormPadding NOTIFY metricsChanged)

public:
    // The order matters: spacing() picks its default gap by the position.
    enum class DeviceType { Mobile, Tablet, Desktop };
    Q_ENUM(DeviceType)
    enum class ScreenSize { Compact, Small, Medium, Large, XLarge, XXLarge };
    Q_ENUM(ScreenSize)
    enum class Orientation { Portrait, Landscape };
    Q_ENUM(Orientation)

    static ResponsiveScale &instance();
    static ResponsiveScale *create(QQmlEngine *, QJSEngine *);

    // Refreshes every value from the size of the view being built.
    Q_INVOKABLE void update(qreal width, qreal height);
    // The same from an item's window (or the item itself when it has no window).
    Q_INVOKABLE void updateFrom(QQuickItem *item);

    qreal width() const { return m_width; }
    qreal height() const { return m_height; }
    Orientation orientation() const { return m_orientation; }
    DeviceType deviceType() const { return m_deviceType; }
    bool isMobile() const { return m_deviceType == DeviceType::Mobile; }
    bool isTablet() const { return m_deviceType == DeviceType::Tablet; }
    bool isDesktop() const { return m_deviceType == DeviceType::Desktop; }
    ScreenSize screenSize() const { return m_screenSize; }
    qreal scaleX() const { return m_scaleX; }
    qreal scaleY() const { return m_scaleY; }
    qreal scale() const { return m_scale; }
    qreal unit() const { return m_unit; }
    qreal textScale() const { return m_textScale; }
    void setTextScale(qreal t);

    Q_INVOKABLE qreal scaled(qreal value) const;
    Q_INVOKABLE qreal fontSize(qreal size) const;
    qreal fontSize12() const { return fontSize(12); }
    qreal fontSize14() const { return fontSize(14); }
    qreal fontSize28() const { return fontSize(28); }
    Q_INVOKABLE qreal fontSizeForTextScale(qreal size, qreal maxTextScale) const;
    Q_INVOKABLE qreal iconSize(qreal size) const;
    Q_INVOKABLE Insets symmetricPadding(qreal horizontal = 0, qreal vertical = 0) const;
    Q_INVOKABLE Insets paddingAll(qreal value) const;
    Q_INVOKABLE Insets paddingOnly(qreal left = 0, qreal top = 0, qreal right = 0, qreal bottom = 0) const;
    Insets centeredFormPadding() const;
    // With a value: that value scaled. Without: the device class's default gap.
    Q_INVOKABLE qreal spacing() const;
    Q_INVOKABLE qreal spacing(qreal value) const { return scaled(value); }
    // One circular radius for all four corners.
    Q_INVOKABLE qreal circularRadius(qreal value) const { return scaled(value); }

Q_SIGNALS:
    void metricsChanged();

private:
    ResponsiveScale();
    bool isMobileLandscape() const { return isMobile() && m_orientation == Orientation::Landscape; }

    qreal m_width = 0;
    qreal m_height = 0;
    Orientation m_orientation = Orientation::Portrait;
    DeviceType m_deviceType = DeviceType::Desktop;
    ScreenSize m_screenSize = ScreenSize::XXLarge;
    qreal m_scaleX = 1;
    qreal m_scaleY = 1;
    qreal m_scale = 1;
    qreal m_unit = 0;
    qreal m_textScale = 1;
};
