#pragma once
// The entrance run that several screens play when they open: a 500 ms linear run on the
// app clock with the fade and slide derived from it. A screen's QML declares one, calls
// startEntrance() or initAnimations() from Component.onCompleted and binds opacity and
// a translation to it; the run stops with its owner.

#include "views/linearrun.h"

#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

class PageEntranceAnimation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(double easedProgress READ easedProgress NOTIFY changed)
    Q_PROPERTY(double fade READ fade NOTIFY changed)
    Q_PROPERTY(QPointF slide READ slide NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)

public:
    explicit PageEntranceAnimation(QObject *parent = nullptr);

    // The linear value of the entrance run, 0..1.
    double progress() const { return m_run.progress(); }
    // easeOutProgress of the run: Cubic(0, 0, 0.58, 1) of progress.
    double easedProgress() const;
    // Valid after initAnimations(); before it fade is 1 and slide (0, 0), so a screen
    // that only called startEntrance() is not held invisible.
    double fade() const;
    QPointF slide() const;
    bool running() const { return m_run.running(); }

    // Starts (or restarts) the run; the screen animates from progress itself.
    Q_INVOKABLE void startEntrance();
    // Same run, with fade and slide derived from it.
    Q_INVOKABLE void initAnimations();

Q_SIGNALS:
    void changed();
    void finished();

private:
    LinearRun m_run;
    bool m_curved = false;
};
