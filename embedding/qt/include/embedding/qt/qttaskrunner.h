#pragma once

#include "embedding/taskrunner.h"

#include <QObject>

#include <memory>

namespace embqt {

// Runs posted tasks on the thread of a QObject through its event loop (queued calls), in
// the order posted; post is safe from any thread. Create and destroy it on the UI thread.
class QtTaskRunner final : public emb::TaskRunner {
public:
    QtTaskRunner();
    // Tasks still queued are dropped; posts from other threads afterwards do nothing.
    ~QtTaskRunner() override;
    QtTaskRunner(const QtTaskRunner &) = delete;
    QtTaskRunner &operator=(const QtTaskRunner &) = delete;

    void post(std::function<void()> task) override;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace embqt
