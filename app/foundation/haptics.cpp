/*
 * Holds the process-wide haptics pointer, which is looked up again at each request, so a
 * replacement installed by setAppHaptics() takes effect from the next impulse.
 */
#include "haptics.h"

#include <QJSEngine>

namespace {
Haptics *g_haptics = nullptr;
} // namespace

QString hapticKindName(HapticKind kind)
{
    switch (kind) {
    case HapticKind::LightImpact: return QStringLiteral("lightImpact");
    case HapticKind::MediumImpact: return QStringLiteral("mediumImpact");
    case HapticKind::SelectionClick: return QStringLiteral("selectionClick");
    }
    return QString();
}

Haptics &appHaptics()
{
    static NoHaptics none;
    return g_haptics ? *g_haptics : none;
}

void setAppHaptics(Haptics *haptics)
{
    g_haptics = haptics;
}

HapticsQml *HapticsQml::create(QQmlEngine *, QJSEngine *)
{
    static auto *instance = new HapticsQml;
    // The static pointer outlives any engine, so no engine may delete the object.
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}
