#pragma once
// The app's connectivity monitor: the current network kinds ("wifi", "ethernet",
// "vpn", "other", "none") and a signal for each change the runner reports.

#include <embedding/binarymessenger.h>
#include <embedding/qt/qtchannels.h>

#include <QObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class ConnectivityClient : public QObject {
    Q_OBJECT

public:
    explicit ConnectivityClient(emb::BinaryMessenger &messenger, QObject *parent = nullptr);

    // nullopt when the query failed; callers treat that as a raised error.
    QCoro::Task<std::optional<QStringList>> checkConnectivity();

    // Subscribes to the changes; the first report is the current state.
    void listen();
    void cancel();

Q_SIGNALS:
    void connectivityChanged(const QStringList &kinds);

private:
    embqt::MethodClient m_client;
    embqt::EventStream m_stream;
};
