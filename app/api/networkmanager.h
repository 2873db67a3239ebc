#pragma once
// The state of endpoint discovery that the request pipeline reads and writes: the base
// URL, the offline flag, the last failure and the log. The discovery run itself
// (initialize, discover and its probes) builds on this class.

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <optional>

enum class DiscoveryFailureReason { serverUnreachable, noNetwork, cloudflareBlocked, bitlyBlocked, githubBlocked, unknown };

QString discoveryFailureReasonName(DiscoveryFailureReason reason);

struct DiscoveryFailure
{
    DiscoveryFailureReason reason = DiscoveryFailureReason::unknown;
    QString detail;
};

class NetworkManager : public QObject
{
    Q_OBJECT
public:
    // Runs the verified bootstrap on a candidate endpoint during the start-up discovery.
    using StartupProbe = std::function<QCoro::Task<bool>()>;

    explicit NetworkManager(QObject *parent = nullptr);
    static NetworkManager &instance();

    // The API base URL, ending in the version segment ("https://host/v1"); none until found.
    std::optional<QString> baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const std::optional<QString> &baseUrl);

    bool isOffline() const { return m_offline; }
    void setOffline(bool offline);

    bool isDiscovering() const { return m_discovering; }

    std::optional<DiscoveryFailure> lastFailure() const { return m_lastFailure; }
    void recordFailure(DiscoveryFailureReason reason, const QString &detail);
    void clearFailure();

    // One plain line to the developer log under "NetworkManager"; the newest 500 stay.
    void log(const QString &line);
    QStringList logLines() const;

    QCoro::Task<> initialize();
    QCoro::Task<> discover(StartupProbe startupProbe = {});

Q_SIGNALS:
    void baseUrlChanged();
    void offlineChanged();
    void failureChanged();

protected:
    void setDiscovering(bool discovering) { m_discovering = discovering; }

private:
    static constexpr std::size_t kLogLines = 500;
    std::optional<QString> m_baseUrl;
    bool m_offline = false;
    bool m_discovering = false;
    std::optional<DiscoveryFailure> m_lastFailure;
    std::deque<QString> m_log;
};
