/*
 * Sorts a view size into a device class and a width bucket, derives clamped scale factors and
 * multiplies design sizes by them. update() stores the metrics and then emits one signal; the
 * sizing methods are const and compute from the stored metrics on each call. The text scale is set
 * apart from the view size and survives an update().
 */
#include "responsivescale.h"

#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace {

struct DesignSize
{
    qreal width;
    qreal height;
};

DesignSize designSize(ResponsiveScale::DeviceType type, ResponsiveScale::Orientation o)
{
    const bool landscape = o == ResponsiveScale::Orientation::Landscape;
    switch (type) {
    case ResponsiveScale::DeviceType::Mobile: return landscape ? DesignSize{844, 390} : DesignSize{390, 844};
    case ResponsiveScale::DeviceType::Tablet: return landscape ? DesignSize{1194, 834} : DesignSize{834, 1194};
    case ResponsiveScale::DeviceType::Desktop: break;
    }
    return {1440, 900};
}

} // namespace

ResponsiveScale::ResponsiveScale()
{
    // A desktop design window until the first screen reports its size, so early
    // bindings read sane numbers.
    update(1440, 900);
}

ResponsiveScale &ResponsiveScale::instance()
{
    // Allocated once and not deleted, so the reference stays valid even during static destruction.
    static ResponsiveScale *scale = new ResponsiveScale;
    return *scale;
}

ResponsiveScale *ResponsiveScale::create(QQmlEngine *, QJSEngine *)
{
    // Without this the QML engine would own the object and delete it, leaving instance() dangling.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

void ResponsiveScale::update(qreal width, qreal height)
{
    m_width = width;
    m_height = height;
    // A square view counts as portrait.
    m_orientation = width > height ? Orientation::Landscape : Orientation::Portrait;

    // The class goes by width alone, so a landscape Mobile is under 600 wide, such as 568 x 320.
    if (width < 600)
        m_deviceType = DeviceType::Mobile;
    else if (width < 1200)
        m_deviceType = DeviceType::Tablet;
    else
        m_deviceType = DeviceType::Desktop; // also a width that is not a number

    if (width < 360)
        m_screenSize = ScreenSize::Compact;
    else if (width < 412)
        m_screenSize = ScreenSize::Small;
    else if (width < 600)
        m_screenSize = ScreenSize::Medium;
    else if (width < 840)
        m_screenSize = ScreenSize::Large;
    else if (width < 1200)
        m_screenSize = ScreenSize::XLarge;
    else
        m_screenSize = ScreenSize::XXLarge;

    const DesignSize design = designSize(m_deviceType, m_orientation);
    m_scaleX = width / design.width;
    m_scaleY = height / design.height;
    // The tighter axis decides except on desktop: 390 x 700 gives min(1, 0.83), which the Mobile
    // clamp raises to 0.85.
    const qreal raw = isDesktop() ? m_scaleX : std::min(m_scaleX, m_scaleY);
    switch (m_deviceType) {
    case DeviceType::Mobile: m_scale = std::clamp(raw, 0.85, 1.3); break;
    case DeviceType::Tablet: m_scale = std::clamp(raw, 0.9, 1.5); break;
    case DeviceType::Desktop: m_scale = std::clamp(raw, 0.8, 2.0); break;
    }
    m_unit = std::min(width, height) / 100;
    Q_EMIT metricsChanged();
}

void ResponsiveScale::updateFrom(QQuickItem *item)
{
    if (!item)
        return;
    if (const QQuickWindow *w = item->window())
        update(w->width(), w->height());
    else
        update(item->width(), item->height());
}

void ResponsiveScale::setTextScale(qreal t)
{
    // Written as a negation so that a NaN is refused together with zero and negative values.
    if (!(t > 0) || t == m_textScale)
        return;
    m_textScale = t;
    Q_EMIT metricsChanged();
}

qreal ResponsiveScale::scaled(qreal value) const
{
    // Desktop follows the unclamped width ratio, so sizes keep growing on wide screens.
    if (isDesktop())
        return value * m_width / 1440;
    if (isMobileLandscape())
        return value * m_scale * 0.9;
    return value * m_scale;
}

qreal ResponsiveScale::fontSize(qreal size) const
{
    qreal factor = m_scale;
    if (isDesktop())
        factor = m_scale * 1.1;
    else if (isMobile())
        factor = std::clamp(m_width / 390, 0.85, 1.0);
    // Keeps the size within 20% of the design: a desktop at scale 2.0 has factor 2.2, yet 14 stops
    // at 16.8.
    const qreal r = std::clamp(factor * size, 0.8 * size, 1.2 * size);
    // The drawn size is this times t; past 1.2 the text scale stops making text larger.
    return m_textScale > 1.2 ? r * 1.2 / m_textScale : r;
}

qreal ResponsiveScale::fontSizeForTextScale(qreal size, qreal maxTextScale) const
{
    if (isDesktop())
        return fontSize(size);
    // The inner max keeps the upper bound from falling below 1.0, since std::clamp is undefined
    // with crossed bounds.
    return fontSize(size) * std::clamp(m_textScale, 1.0, std::max(1.0, maxTextScale));
}

// The cuts multiply before the clamp: at 360 x 780 the scale 0.923 times 0.9 for Small draws a 24
// icon at about 19.9.
qreal ResponsiveScale::iconSize(qreal size) const
{
    qreal f = m_scale;
    if (m_screenSize == ScreenSize::Compact)
        f *= 0.85;
    else if (m_screenSize == ScreenSize::Small)
        f *= 0.9;
    if (isMobileLandscape())
        f *= 0.85;
    return isDesktop() ? std::clamp(f * size, 0.8 * size, 1.5 * size) : std::clamp(f * size, 0.7 * size, 1.2 * size);
}

Insets ResponsiveScale::symmetricPadding(qreal horizontal, qreal vertical) const
{
    qreal h = scaled(horizontal);
    qreal v = scaled(vertical);
    if (isMobileLandscape()) {
        // Comes on top of the 0.9 already in scaled(), so the width keeps 0.81 of m_scale and the
        // height 0.63.
        h *= 0.9;
        v *= 0.7;
    } else if (isDesktop()) {
        // Desktop padding does not shrink below the design value: at width 1200, 24 scales to 20
        // and is raised to 24.
        h = std::max(h, horizontal);
        v = std::max(v, vertical);
    }
    return {h, v, h, v};
}

Insets ResponsiveScale::paddingAll(qreal value) const
{
    qreal a = scaled(value);
    if (isDesktop())
        a = std::max(a, value);
    else if (isMobileLandscape())
        a *= 0.8;
    return {a, a, a, a};
}

Insets ResponsiveScale::paddingOnly(qreal left, qreal top, qreal right, qreal bottom) const
{
    return {scaled(left), scaled(top), scaled(right), scaled(bottom)};
}

Insets ResponsiveScale::centeredFormPadding() const
{
    // Leaves a column of 480 in the middle: width 1440 gives 480 on each side. At width 390 the
    // second term is -45, so the normal padding wins.
    const qreal h = std::max(symmetricPadding(24).left, (m_width - 480) / 2);
    return {h, 0, h, 0};
}

qreal ResponsiveScale::spacing() const
{
    switch (m_deviceType) {
    case DeviceType::Mobile: return 4 * m_unit;
    case DeviceType::Tablet: return 5 * m_unit;
    case DeviceType::Desktop: break;
    }
    return 24;
}
