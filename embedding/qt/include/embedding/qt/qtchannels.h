#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include "embedding/binarymessenger.h"
#include "embedding/eventchannel.h"
#include "embedding/methodchannel.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace embqt {

enum class ErrorKind {
    Error,           // the other side's error answer or error event
    NotImplemented,  // the handler does not know the method
    MissingHandler,  // nothing handles the channel on the other side
    Malformed,       // the answer or event could not be decoded, or holds invalid UTF-8
    InvalidArgument, // the argument cannot be sent (see fromVariant); nothing was sent
};

struct ChannelError {
    ErrorKind kind = ErrorKind::Error;
    QString code;
    QString message; // null when the other side sent none
    QVariant details;
};

struct MethodReply {
    bool ok = false;
    QVariant value; // success only; invalid for a null answer
    ChannelError error;

    bool isSuccess() const { return ok; }
};

// The app's side of a method channel. Replies arrive on the thread of the messenger's
// engine-side task runner (the UI thread).
class MethodClient {
public:
    // The messenger must outlive the client.
    MethodClient(emb::BinaryMessenger &messenger, const QString &name);

    QString name() const { return m_name; }

    void invoke(const QString &method, const QVariant &arguments, std::function<void(MethodReply)> onReply);
    // Completes once with the reply, even if the client is destroyed meanwhile.
    QCoro::Task<MethodReply> invoke(const QString &method, const QVariant &arguments = {});

private:
    QString m_name;
    emb::MethodChannel m_channel;
};

// The app's side of an event channel as a stream of signals. Errors never end the
// subscription; only ended() or cancel() do. Destroying the stream stops the signals but
// does not tell the other side.
class EventStream : public QObject {
    Q_OBJECT

public:
    // The messenger must outlive the stream.
    EventStream(emb::BinaryMessenger &messenger, const QString &name, QObject *parent = nullptr);
    ~EventStream() override;

    QString name() const { return m_name; }
    bool isListening() const { return m_listening; }

    // A repeated listen replaces the subscription.
    void listen(const QVariant &arguments = {});
    void cancel(const QVariant &arguments = {});

Q_SIGNALS:
    void eventReceived(const QVariant &event);
    void errorReceived(const embqt::ChannelError &error);
    void ended();

private:
    QString m_name;
    emb::EventChannel m_channel;
    bool m_listening = false;
};

// For callers that hold the core's error.
ChannelError toChannelError(const emb::CallError &error);

} // namespace embqt

Q_DECLARE_METATYPE(embqt::ChannelError)
Q_DECLARE_METATYPE(embqt::MethodReply)
