#include "testseams.h"

#ifdef VANTOREL_TEST_SEAMS

#include <QHash>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace TestSeams {

namespace {
QHash<QString, quint16> &hosts()
{
    static QHash<QString, quint16> map;
    return map;
}
DnsLookup g_dns;
} // namespace

void mapHost(const QString &host, quint16 port)
{
    hosts().insert(host.toLower(), port);
}

void clearHostMap()
{
    hosts().clear();
}

bool routeRequest(QNetworkRequest &request)
{
    QUrl url = request.url();
    const QString host = url.host().toLower();
    const auto it = hosts().constFind(host);
    if (it == hosts().constEnd())
        return false;
    const int originalPort = url.port();
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(*it);
    request.setUrl(url);
    // The certificate is still checked against the name the app asked for.
    request.setPeerVerifyName(host);
    request.setRawHeader("Host", (originalPort > 0 ? host + QLatin1Char(':') + QString::number(originalPort) : host).toUtf8());
    return true;
}

void setDnsLookup(DnsLookup lookup)
{
    g_dns = std::move(lookup);
}

const DnsLookup &dnsLookup()
{
    return g_dns;
}

namespace {
int g_unwritten = 0;
} // namespace

int unwrittenRequests()
{
    return g_unwritten;
}

void noteUnwritten(int delta)
{
    g_unwritten += delta;
}

namespace {
// Finished or deleted replies drop out when counted: no signal has to reach the count,
// so a client torn down with its replies leaves nothing behind.
QList<QPointer<QNetworkReply>> g_out;

const QList<QPointer<QNetworkReply>> &repliesOut()
{
    g_out.removeIf([](const QPointer<QNetworkReply> &r) { return !r || r->isFinished(); });
    return g_out;
}
} // namespace

void noteRequestOut(QNetworkReply *reply)
{
    g_out.append(reply);
}

int requestsInFlight()
{
    return int(repliesOut().size());
}

int requestsQueued()
{
    // The toolkit runs six HTTP requests at once per host, port and peer name.
    constexpr int kConnectionsPerHost = 6;
    QHash<QString, int> perHost;
    for (const QPointer<QNetworkReply> &r : repliesOut()) {
        const QUrl url = r->url();
        ++perHost[url.scheme() + QLatin1Char(' ') + url.host() + QLatin1Char(' ') + QString::number(url.port())
                  + QLatin1Char(' ') + r->request().peerVerifyName()];
    }
    int queued = 0;
    for (const int n : std::as_const(perHost))
        queued += std::max(0, n - kConnectionsPerHost);
    return queued;
}

void resetAll()
{
    clearHostMap();
    g_dns = {};
}

} // namespace TestSeams

#endif
