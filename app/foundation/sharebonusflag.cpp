/*
 * Keeps one flag for the process; marks made before a consume() merge into one, and the signal
 * fires only when the value flips.
 */
#include "sharebonusflag.h"

#include <QJSEngine>

ShareBonusFlag &ShareBonusFlag::instance()
{
    static auto *flag = new ShareBonusFlag;
    return *flag;
}

ShareBonusFlag *ShareBonusFlag::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

void ShareBonusFlag::markShared()
{
    if (m_set)
        return;
    m_set = true;
    Q_EMIT shareJustHappenedChanged();
}

bool ShareBonusFlag::consume()
{
    if (!m_set)
        return false;
    // Cleared before the signal, so a slot that calls consume() gets false.
    m_set = false;
    Q_EMIT shareJustHappenedChanged();
    return true;
}
