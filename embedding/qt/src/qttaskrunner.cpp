#include "embedding/qt/qttaskrunner.h"

#include <QMetaObject>

#include <mutex>

namespace embqt {

struct QtTaskRunner::State {
    std::mutex mutex;
    QObject *target = nullptr;
};

QtTaskRunner::QtTaskRunner() : m_state(std::make_shared<State>())
{
    m_state->target = new QObject;
}

QtTaskRunner::~QtTaskRunner()
{
    // Under the lock, so that no other thread is posting to the object while it goes;
    // deleting it discards what is still queued for it.
    std::lock_guard lock(m_state->mutex);
    delete m_state->target;
    m_state->target = nullptr;
}

void QtTaskRunner::post(std::function<void()> task)
{
    std::lock_guard lock(m_state->mutex);
    if (m_state->target)
        QMetaObject::invokeMethod(m_state->target, std::move(task), Qt::QueuedConnection);
}

} // namespace embqt
