/*
 * Maps a tunnel status and a busy flag to one of four visual states, and box measurements to a
 * card side and an image size; no state is kept, so calls may come in any order.
 */
#include "connectionstatuscard.h"

#include <QMetaEnum>

#include <algorithm>
#include <cmath>

QString VantorelConnectionVisualState::text(Value v)
{
    return QStringLiteral("VantorelConnectionVisualState.")
        + QString::fromLatin1(QMetaEnum::fromType<Value>().valueToKey(v));
}

namespace ConnectionCard {

VantorelConnectionVisualState::Value visualState(const QString &status, bool busy)
{
    using V = VantorelConnectionVisualState;
    const QString s = status.toUpper();
    if (s == QLatin1String("STARTING"))
        return V::connecting;
    if (s == QLatin1String("STOPPING"))
        return V::disconnecting;
    // Busy is read against the status: on a started tunnel it means a stop, on a stopped or
    // unknown one a start.
    if (s == QLatin1String("STARTED"))
        return busy ? V::disconnecting : V::connected;
    return busy ? V::connecting : V::disconnected;
}

bool pulses(VantorelConnectionVisualState::Value v)
{
    return v == VantorelConnectionVisualState::connecting || v == VantorelConnectionVisualState::disconnecting;
}

static bool bounded(qreal v) { return std::isfinite(v) && v >= 0; }

qreal side(QSizeF available, QSizeF screen, bool outsideHarness, bool desktop, qreal scaledInset)
{
    if (!outsideHarness) {
        // Under the test runner the parent's space is not consulted, so golden images do
        // not depend on the harness window.
        return std::clamp(screen.width() - scaledInset, 232.0, desktop ? 356.0 : 312.0);
    }
    const qreal w = bounded(available.width()) ? available.width() : screen.width();
    // An unbounded height falls back to the screen's: 600 gives 370, 800 gives 570 and is held to
    // 430.
    const qreal h = bounded(available.height()) ? available.height()
                                                : std::clamp(screen.height() - 230, 232.0, 430.0);
    return std::min({w, h, 430.0});
}

int decodeSize(qreal maxWidth, qreal maxHeight, qreal dpr)
{
    const qreal m = std::max(maxWidth, maxHeight) * dpr;
    // Also catches NaN and infinity, which must not reach the int conversion.
    if (!std::isfinite(m) || m <= 0)
        return 0;
    // Rounding up in steps of 128 keeps small resizes on one decode size: 300 at ratio 2 is 600,
    // so 640.
    const int rounded = int(std::ceil(m / 128.0)) * 128;
    return rounded >= 1280 ? 1254 : rounded;
}

} // namespace ConnectionCard

// A number outside the enum has no key and yields an empty string.
QString ConnectionCardLogic::visualStateName(int state) const
{
    return QString::fromLatin1(
        QMetaEnum::fromType<VantorelConnectionVisualState::Value>().valueToKey(state));
}
