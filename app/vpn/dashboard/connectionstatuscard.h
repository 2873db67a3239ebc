#pragma once
// What ConnectionStatusCard.qml derives from its inputs: the visual state, the side of
// the round card and the decode size of its pose image. Pure functions, so the card's
// layout rules are tested without a window.

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

class VantorelConnectionVisualState
{
    Q_GADGET
public:
    enum Value { disconnected, connecting, connected, disconnecting };
    Q_ENUM(Value)
    static QString text(Value v);
};

namespace ConnectionCard {

VantorelConnectionVisualState::Value visualState(const QString &status, bool busy);

// available: the parent's space, a non-finite or negative extent meaning unbounded.
// scaledInset: 56 design pixels through the responsive scale.
qreal side(QSizeF available, QSizeF screen, bool outsideHarness, bool desktop, qreal scaledInset);

// Square decode size of a pose image for its box, or 0 for "its own size".
int decodeSize(qreal maxWidth, qreal maxHeight, qreal devicePixelRatio);

bool pulses(VantorelConnectionVisualState::Value v);

} // namespace ConnectionCard

// The functions above for QML.
class ConnectionCardLogic : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    Q_INVOKABLE int visualState(const QString &status, bool busy) const
    {
        return ConnectionCard::visualState(status, busy);
    }
    Q_INVOKABLE QString visualStateName(int state) const;
    Q_INVOKABLE bool pulses(int state) const
    {
        return ConnectionCard::pulses(VantorelConnectionVisualState::Value(state));
    }
    Q_INVOKABLE qreal side(qreal availableWidth, qreal availableHeight, qreal screenWidth, qreal screenHeight,
                           bool outsideHarness, bool desktop, qreal scaledInset) const
    {
        return ConnectionCard::side({availableWidth, availableHeight}, {screenWidth, screenHeight}, outsideHarness,
                                    desktop, scaledInset);
    }
    Q_INVOKABLE int decodeSize(qreal maxWidth, qreal maxHeight, qreal dpr) const
    {
        return ConnectionCard::decodeSize(maxWidth, maxHeight, dpr);
    }
};
