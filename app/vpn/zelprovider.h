#pragma once
// The VPN service state as the screens see it: the status text of the runner's service,
// its colour, the connect toggle and the service log lines. Created by the root view on
// the process-wide core channel client.

#include "tunnelcontrol.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

class CoreChannelClient;

class ZelProvider : public QObject, public TunnelControl
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ZelProvider is created by the app root")
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY changed)
    Q_PROPERTY(QStringList logLines READ logLines NOTIFY changed)

public:
    static inline const QString kStopped = QStringLiteral("STOPPED");

    explicit ZelProvider(CoreChannelClient *client, QObject *parent = nullptr);

    CoreChannelClient *coreChannelClient() const { return m_client; }
    QString status() const { return m_status; }
    QColor statusColor() const;
    QStringList logLines() const { return m_logLines; }
    // True while a connect or disconnect step is running.
    bool isBusy() const { return m_busy; }

    Q_INVOKABLE void clearLogs();
    // Connects when idle, disconnects when running.
    QCoro::Task<void> toggle(QString encodedConfig = {});
    Q_INVOKABLE void toggleFromView() { toggle(); }

    QString tunnelStatus() const override { return m_status; }
    QCoro::Task<void> stopTunnel() override;

Q_SIGNALS:
    void changed();

private:
    CoreChannelClient *m_client = nullptr;
    QString m_status = kStopped;
    QStringList m_logLines;
    bool m_busy = false;
};
