#pragma once
// The value a dialog is closed with, for QML to complete and C++ to await:
//     const QVariant choice = co_await *result;   // null when dismissed
// The first completion wins. A result destroyed before it completed (its dialog went
// away with its page) completes with null, so no awaiting coroutine is left hanging.

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <coroutine>
#include <vector>

class DialogResult : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool done READ isDone NOTIFY finished)
    Q_PROPERTY(QVariant value READ value NOTIFY finished)

public:
    explicit DialogResult(QObject *parent = nullptr);
    ~DialogResult() override;

    bool isDone() const { return m_done; }
    QVariant value() const { return m_value; }

    // Completes with value; later calls are ignored.
    Q_INVOKABLE void complete(const QVariant &value = QVariant());

    class Awaiter
    {
    public:
        explicit Awaiter(DialogResult *r) : m_result(r) {}
        bool await_ready();
        void await_suspend(std::coroutine_handle<> h);
        QVariant await_resume() { return m_value; }

    private:
        QPointer<DialogResult> m_result;
        QVariant m_value;
    };
    Awaiter operator co_await() { return Awaiter(this); }

Q_SIGNALS:
    void finished(const QVariant &value);

private:
    struct Waiter
    {
        std::coroutine_handle<> handle;
        QVariant *slot;
    };
    void finish(const QVariant &value);
    bool m_done = false;
    QVariant m_value;
    std::vector<Waiter> m_waiters;
};
