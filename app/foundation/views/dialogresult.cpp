#include "views/dialogresult.h"

#include <QCoreApplication>
#include <QMetaObject>

DialogResult::DialogResult(QObject *parent) : QObject(parent) {}

DialogResult::~DialogResult()
{
    if (!m_done)
        finish(QVariant());
}

void DialogResult::complete(const QVariant &value)
{
    if (m_done)
        return;
    finish(value);
    Q_EMIT finished(m_value);
}

void DialogResult::finish(const QVariant &value)
{
    m_done = true;
    // A JS null arrives as a QVariant holding nullptr; callers test isNull().
    m_value = value.metaType().id() == QMetaType::Nullptr ? QVariant() : value;
    const auto waiters = std::move(m_waiters);
    m_waiters.clear();
    for (const Waiter &w : waiters) {
        *w.slot = m_value;
        // Resume from the event loop, not from inside the QML handler that closed the
        // dialog (or the destructor that tore it down).
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [h = w.handle]() { h.resume(); }, Qt::QueuedConnection);
    }
}

bool DialogResult::Awaiter::await_ready()
{
    if (!m_result)
        return true;
    if (m_result->m_done) {
        m_value = m_result->m_value;
        return true;
    }
    return false;
}

void DialogResult::Awaiter::await_suspend(std::coroutine_handle<> h)
{
    m_result->m_waiters.push_back({h, &m_value});
}
