/*
 * Keeps the endpoint state in step with its listeners. The base URL and offline setters store the
 * new value before they emit, so a slot that reads the state back sees the change, and an equal
 * value passes silently. Recording a failure always signals and also leaves a line in the bounded
 * log.
 */
#include "networkmanager.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcNetworkManager, "NetworkManager")

QString discoveryFailureReasonName(DiscoveryFailureReason reason)
{
    switch (reason) {
    case DiscoveryFailureReason::serverUnreachable:
        return QStringLiteral("serverUnreachable");
    case DiscoveryFailureReason::noNetwork:
        return QStringLiteral("noNetwork");
    case DiscoveryFailureReason::cloudflareBlocked:
        return QStringLiteral("cloudflareBlocked");
    case DiscoveryFailureReason::bitlyBlocked:
        return QStringLiteral("bitlyBlocked");
    case DiscoveryFailureReason::githubBlocked:
        return QStringLiteral("githubBlocked");
    case DiscoveryFailureReason::unknown:
        break;
    }
    // Reached for unknown and for a value outside the enumerators, so there is a text in either
    // case.
    return QStringLiteral("unknown");
}

NetworkManager::NetworkManager(QObject *parent) : QObject(parent) {}

NetworkManager &NetworkManager::instance()
{
    // Created on the first call and never deleted, so the reference stays valid even during static
    // destruction at exit.
    static NetworkManager *manager = new NetworkManager;
    return *manager;
}

void NetworkManager::setBaseUrl(const std::optional<QString> &baseUrl)
{
    // Two unset URLs count as equal, but an unset URL and an empty string do not.
    if (m_baseUrl == baseUrl)
        return;
    m_baseUrl = baseUrl;
    Q_EMIT baseUrlChanged();
}

void NetworkManager::setOffline(bool offline)
{
    if (m_offline == offline)
        return;
    m_offline = offline;
    Q_EMIT offlineChanged();
}

void NetworkManager::recordFailure(DiscoveryFailureReason reason, const QString &detail)
{
    m_lastFailure = DiscoveryFailure{reason, detail};
    // Logged before the signal, so a slot on failureChanged already finds the line in logLines().
    log(QStringLiteral("Failure recorded: ") + discoveryFailureReasonName(reason) + QStringLiteral(" - ") + detail);
    Q_EMIT failureChanged();
}

void NetworkManager::clearFailure()
{
    if (!m_lastFailure)
        return;
    m_lastFailure.reset();
    Q_EMIT failureChanged();
}

void NetworkManager::log(const QString &line)
{
    qCInfo(lcNetworkManager).noquote() << line;
    m_log.push_back(line);
    // Trimmed after the append: the 501st line makes the size 501, and one pop of the oldest
    // brings it back to 500.
    while (m_log.size() > kLogLines)
        m_log.pop_front();
}

QStringList NetworkManager::logLines() const
{
    return QStringList(m_log.begin(), m_log.end());
}

QCoro::Task<> NetworkManager::initialize()
{
    co_return;
}

QCoro::Task<> NetworkManager::discover(StartupProbe startupProbe)
{
    // The discovery chain replaces this: until then a configured base URL stands.
    Q_UNUSED(startupProbe);
    co_return;
}
