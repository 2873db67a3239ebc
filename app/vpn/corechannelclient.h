#pragma once
// The app's only road to the runner's native side for the tunnel: the core method
// channel and the status event channel. Every call ends in a plain value; a failure of
// the channel gives the call's fallback, so callers decide by value alone.

#include <embedding/binarymessenger.h>
#include <embedding/qt/qtchannels.h>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class CoreChannelClient : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxResubscriptions = 10;
    static constexpr std::chrono::milliseconds kResubscribeDelay{300};

    // The process-wide client on the engine binding's messenger, created on first use.
    static CoreChannelClient &instance();

    // Without a messenger every call gives its fallback and no status ever arrives.
    // Subscribes to the status channel at once.
    explicit CoreChannelClient(emb::BinaryMessenger *messenger, QObject *parent = nullptr);
    ~CoreChannelClient() override;

    QCoro::Task<bool> checkZelPermission();
    QCoro::Task<bool> requestZelPermission();
    // True also when the call fails: the handshake then assumes the consent prompt is on.
    QCoro::Task<bool> isUacEnabled();
    // base64Config: the service configuration as the app keeps it, Base64 of the UTF-8
    // JSON. False without sending anything when it is not Base64 or not UTF-8.
    QCoro::Task<bool> startZel(QString base64Config);
    QCoro::Task<bool> stopZel();
    QCoro::Task<QString> getZelStatus();
    QCoro::Task<std::optional<QString>> getLogFilePath();
    QCoro::Task<std::optional<QString>> getRuleSetDir();
    QCoro::Task<bool> selectOutbound(QString outboundTag);

    // Ends the status stream: later events are dropped. The subscription stays open.
    void dispose();
    bool isDisposed() const { return m_disposed; }

Q_SIGNALS:
    // The status stream: every status text the runner sends, to whoever is connected
    // at that moment; nothing is kept or replayed.
    void statusChanged(const QString &status);

private:
    QCoro::Task<embqt::MethodReply> call(QString method, QVariant arguments = {});
    QCoro::Task<bool> callBool(QString method, bool fallback, QVariant arguments = {});
    QCoro::Task<std::optional<QString>> callPath(QString method);

    void listenStatus(int attempt);
    void onStatusEvent(const QVariant &event);
    void onStatusError(const embqt::ChannelError &error);

    std::unique_ptr<embqt::MethodClient> m_core;
    std::unique_ptr<embqt::EventStream> m_status;
    int m_attempt = 0;
    bool m_resubscribing = false;
    bool m_disposed = false;
};
