#include "testseams.h"

#ifdef VANTOREL_TEST_SEAMS

#include <QHash>
#include <QNetworkRequest>
#include <QUrl>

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

void resetAll()
{
    clearHostMap();
    g_dns = {};
}

} // namespace TestSeams

#endif
