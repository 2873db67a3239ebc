#pragma once
// A linear run from 0 to 1 over a fixed duration, stepped once a frame on the app clock.
// The entrance animations derive their curves from it, so tests sample them on virtual
// time.

#include "clock.h"

#include <QObject>

#include <chrono>

class LinearRun : public QObject
{
    Q_OBJECT

public:
    explicit LinearRun(std::chrono::milliseconds duration, QObject *parent = nullptr);

    double progress() const { return m_progress; }
    bool running() const { return m_timer.isActive(); }

    // Starts from 0, also while a run is under way.
    void start();

Q_SIGNALS:
    void changed();
    void finished();

private:
    void tick();
    AppTimer m_timer;
    std::chrono::milliseconds m_duration;
    qint64 m_startMicros = 0;
    double m_progress = 0;
};
