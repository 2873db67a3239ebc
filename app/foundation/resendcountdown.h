#pragma once
// The wait before a verification code may be requested again: 60 s after a resend the
// service accepted, counted down once a second on the app clock. Idle (0, not running)
// until started, so a fresh code step offers the resend link at once. The screen's
// controller owns it; it goes on counting while the user steps back to the form, and
// stops with its owner.

#include "clock.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class ResendCountdown : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int remainingSeconds READ remainingSeconds NOTIFY changed)
    // True while the link waits: remainingSeconds is above 0.
    Q_PROPERTY(bool running READ running NOTIFY changed)

public:
    static constexpr int kSeconds = 60;

    explicit ResendCountdown(QObject *parent = nullptr);

    int remainingSeconds() const { return m_remaining; }
    bool running() const { return m_remaining > 0; }

    // Back to 60 with a fresh one-second tick, also while a count runs.
    Q_INVOKABLE void start();
    // Idle at once: 0 and no tick.
    Q_INVOKABLE void stop();

Q_SIGNALS:
    void changed();

private:
    void tick();
    AppTimer m_timer;
    int m_remaining = 0;
};
