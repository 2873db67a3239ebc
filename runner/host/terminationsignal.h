#pragma once
// SIGTERM (and SIGINT from a terminal) as an event on the UI thread, so that a stop
// request takes the same road as closing the window. The handler only writes a byte
// to a pipe; the UI thread reads it through a socket notifier.

#include <QObject>

#include <functional>

namespace runner {

class TerminationSignal : public QObject {
    Q_OBJECT

public:
    // One per process. onSignal runs on the UI thread, once per delivered signal.
    explicit TerminationSignal(std::function<void()> onSignal, QObject *parent = nullptr);
    ~TerminationSignal() override;

private:
    std::function<void()> m_onSignal;
};

} // namespace runner
