#pragma once
// The VPN service state as the screens see it: the runner's status text and whether a
// connect or disconnect is under way, the connect button's permission handshake and
// start or stop call, the labels and colours of the status, a tail of the runner's
// debug log, and the background rule-set refresh ten minutes into each connection.
// Created by the root view on the process-wide core channel client.

#include "applifecycle.h"
#include "tunnelcontrol.h"

#include <QColor>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppLocalizations;
class AppTimer;
class CoreChannelClient;

// A Material palette: the primary colour (shade 500) and the ten shades 50 to 900.
struct ColorSwatch
{
    QRgb primary = 0;
    std::array<QRgb, 10> shades{};

    QColor primaryColor() const { return QColor::fromRgba(primary); }
    // level: 50, 100, 200, ... 900; an invalid colour for any other level.
    QColor shade(int level) const;
    bool operator==(const ColorSwatch &) const = default;
};

class ZelProvider : public QObject, public TunnelControl
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ZelProvider is created by the app root")
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool busy READ isBusy NOTIFY changed)
    Q_PROPERTY(bool canToggle READ canToggle NOTIFY changed)
    Q_PROPERTY(QColor statusColor READ statusPrimaryColor NOTIFY changed)
    Q_PROPERTY(QStringList logLines READ logLines NOTIFY changed)

public:
    static inline const QString kStopped = QStringLiteral("STOPPED");
    static inline const QString kStarting = QStringLiteral("STARTING");
    static inline const QString kStarted = QStringLiteral("STARTED");
    static inline const QString kStopping = QStringLiteral("STOPPING");
    static inline const QString kInvalid = QStringLiteral("INVALID");

    static constexpr std::chrono::milliseconds kPermissionSettle{800};
    static constexpr std::chrono::seconds kRuleSetRefreshDelay{600};
    static constexpr std::chrono::seconds kLogTailInterval{1};
    static constexpr int kMaxLogLines = 7000;
    static constexpr int kExportedLogLines = 1000;

    struct Sources
    {
        // none: AppLifecycle::instance().
        AppLifecycleSource *lifecycle = nullptr;
        // Starts the background rule-set refresh without waiting for it; none:
        // RuleSetHelper::refreshInBackground.
        std::function<void()> refreshRuleSets;
    };

    // client: none gives every call its channel fallback and no status event.
    explicit ZelProvider(CoreChannelClient *client, QObject *parent = nullptr);
    ZelProvider(CoreChannelClient *client, Sources sources, QObject *parent = nullptr);
    ~ZelProvider() override;

    CoreChannelClient *coreChannelClient() const { return m_client; }

    QString status() const { return m_status; }
    bool isBusy() const { return m_busy; }
    bool canToggle() const;

    // Connects when the status is "STOPPED" or "INVALID", disconnects when it is
    // "STARTED"; configuration: the Base64 service configuration (ignored for a stop).
    // context: the view whose banner host shows a refusal; none shows no banner.
    // Completes once the request was answered; never raises.
    QCoro::Task<void> toggle(QObject *context = nullptr, std::optional<QString> configuration = std::nullopt);
    // Asks the runner and adopts its answer unless a toggle or a status event came first.
    QCoro::Task<void> refreshStatus();
    // "Proxy" for global routing, "direct-out" otherwise; false without a call unless
    // the tunnel is up.
    QCoro::Task<bool> selectRoutingOutbound(bool global);

    Q_INVOKABLE QString statusLabel(QObject *context) const;
    Q_INVOKABLE QString buttonLabel(QObject *context) const;
    ColorSwatch statusColor() const { return swatchFor(m_status); }
    QColor statusPrimaryColor() const { return statusColor().primaryColor(); }

    // catalogue: none gives the English texts.
    static QString statusLabelFor(const QString &status, const AppLocalizations *catalogue);
    static QString buttonLabelFor(const QString &status, bool busy, const AppLocalizations *catalogue);
    static ColorSwatch swatchFor(const QString &status);

    QStringList logLines() const { return m_logLines; }
    QString exportLogsText() const;
    // Forgets the lines read so far and empties the runner's log file.
    Q_INVOKABLE void clearLogs();
    std::optional<QString> logFile() const { return m_logFile; }
    bool isReadingLogs() const { return m_reading; }

    // Ends the provider and the client's status stream; later handlers do nothing.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    QString tunnelStatus() const override { return m_status; }
    // A stop of a running tunnel; nothing otherwise.
    QCoro::Task<void> stopTunnel() override;

Q_SIGNALS:
    void changed();
    // stopTunnel() is stopping a running tunnel: the account side's stop (a sign-in
    // leaves on the plain network), which no connect of the dashboard asked for.
    void stoppedForAccount();

private:
    void onStatus(const QString &status);
    void onLifecycle(AppLifecycleState state);
    QCoro::Task<void> resumeCheck();
    QCoro::Task<void> connectService(QPointer<QObject> context, std::optional<QString> configuration);
    QCoro::Task<void> disconnectService();
    void showError(const QPointer<QObject> &context, QString (AppLocalizations::*pick)() const);
    void showFixedError(const QPointer<QObject> &context, const QString &message);
    void setStatus(const QString &status);
    void enterConnection();
    void leaveConnection();
    void armRuleSetTimer();
    void onRuleSetTimer();
    void startRuleSetRefresh();

    QCoro::Task<void> openLogFile();
    void startLogTail();
    QCoro::Task<void> readNewLogBytes();
    void appendLogText(const QString &text);
    void resetLogPosition();

    CoreChannelClient *m_client = nullptr;
    // Stands in for a missing client, so every call gives its fallback.
    std::unique_ptr<CoreChannelClient> m_ownClient;
    Sources m_sources;

    QString m_status = kStopped;
    bool m_busy = false;
    // Counts status changes, so a late refresh answer cannot overwrite a newer status
    // even when the text came back to the one it started from.
    quint64 m_statusSerial = 0;

    QMetaObject::Connection m_statusConnection;
    Subscription m_lifecycleSubscription;

    AppTimer *m_ruleSetTimer = nullptr;
    std::optional<qint64> m_startedAtMicros;
    bool m_ruleSetRefreshDone = false;

    QStringList m_logLines;
    AppTimer *m_logTailTimer = nullptr;
    std::optional<QString> m_logFile;
    qint64 m_logOffset = 0;
    QString m_partialLine;
    // Holds a character whose bytes are split across two reads.
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    bool m_reading = false;
    bool m_clearing = false;
    quint64 m_logGeneration = 0;

    bool m_disposed = false;
};
