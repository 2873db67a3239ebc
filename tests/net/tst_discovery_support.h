#pragma once
// A world of loopback sites for endpoint discovery: every source (initial endpoint,
// trace, short link, raw file, CDN, five mirrors, seed endpoints) is a TLS local
// service behind its own host name, reached through the host-mapping seam so the
// certificate is checked against that name. One test CA per process.

#include "apitestsupport.h"
#include "connectivitysource.h"
#include "localservice.h"
#include "networkmanager.h"
#include "preferences.h"
#include "sharedhttpclient.h"
#include "testseams.h"

#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace discoverytest {

inline QString seed(const QString &label)
{
    return QString::fromLatin1(label.toUtf8().toBase64());
}

inline const QString kTld = QStringLiteral(".seed.test.invalid");
inline const QStringList kLabels = {QStringLiteral("alpha"),  QStringLiteral("beta"), QStringLiteral("gamma"),
                                    QStringLiteral("remembered"), QStringLiteral("fb1"), QStringLiteral("fb2"),
                                    QStringLiteral("fb3"), QStringLiteral("pool1"), QStringLiteral("pool2")};
inline QString apiHost(const QString &label)
{
    return QStringLiteral("api.") + label + kTld;
}
inline QString apiBase(const QString &label)
{
    return QStringLiteral("https://") + apiHost(label) + QStringLiteral("/v1");
}

inline const QString kInitial = QStringLiteral("api.initial.test.invalid");
inline const QString kTrace = QStringLiteral("trace.test.invalid");
inline const QString kLink = QStringLiteral("link.test.invalid");
inline const QString kRaw = QStringLiteral("raw.test.invalid");
inline const QString kCdn = QStringLiteral("cdn.test.invalid");
inline QString mirrorHost(int i)
{
    return QStringLiteral("m%1.test.invalid").arg(i);
}

// The default coordinates' routes on each source.
inline const QByteArray kRawRoute = "/ombraskvardholmtessarine/assets/master/api/endpoint.txt";
inline const QByteArray kCdnRoute = "/gh/ombraskvardholmtessarine/assets@master/api/endpoint.txt";
inline const QByteArray kMirrorRoute = "/https://raw.test.invalid" + kRawRoute;

// A seed file's worth of endpoints that answer nothing useful, spread over a few sites so
// the toolkit's connections per site do not bound how many probes run at once.
constexpr int kFloodSeeds = 100;
constexpr int kFloodSites = 20;
inline QString floodLabel(int i)
{
    return QStringLiteral("f%1").arg(i);
}

inline QStringList allHosts()
{
    QStringList hosts{kInitial, kTrace, kLink, kRaw, kCdn};
    for (int i = 1; i <= 5; ++i)
        hosts << mirrorHost(i);
    for (const QString &l : kLabels)
        hosts << apiHost(l);
    return hosts;
}

inline ScriptedReply text(const QByteArray &body, int status = 200)
{
    return ScriptedReply::raw(status, body, "text/plain; charset=utf-8");
}

// The connectivity monitor discovery's first step asks: the kinds it answers, or none
// for a query that raises.
class ScriptedConnectivity final : public ConnectivitySource
{
public:
    std::optional<QStringList> kinds = QStringList{QStringLiteral("wifi")};
    int queries = 0;
    QCoro::Task<QStringList> currentTypes() override
    {
        ++queries;
        if (!kinds)
            throw std::runtime_error("connectivity query failed");
        co_return QStringList(*kinds);
    }
    Subscription observe(std::function<void(const QStringList &)>) override { return {}; }
};

class World
{
public:
    World()
    {
        QStringList names = allHosts();
        for (int i = 0; i < kFloodSeeds; ++i)
            names << apiHost(floodLabel(i));
        m_certs = makeTestCertificates(m_dir.path(), names);
        if (!m_certs.isValid())
            qFatal("test certificates: %s", qPrintable(m_certs.error));
        for (const QString &host : allHosts()) {
            auto *service = new LocalService;
            if (!service->listenTls(m_certs.leaf, m_certs.leafKey))
                qFatal("cannot listen for %s", qPrintable(host));
            m_sites.insert(host, service);
        }
        for (int i = 0; i < kFloodSites; ++i) {
            auto *service = new LocalService;
            if (!service->listenTls(m_certs.leaf, m_certs.leafKey))
                qFatal("cannot listen for the flood");
            m_floodSites.append(service);
        }
    }

    // Each test starts from here: every seed endpoint and the initial one dead, every
    // signpost answering 404, a Wi-Fi connection on the connectivity monitor.
    void reset()
    {
        SharedHttpClient::setExtraCaCertificates({m_certs.ca});
        TestSeams::resetAll();
        for (auto it = m_sites.cbegin(); it != m_sites.cend(); ++it) {
            TestSeams::mapHost(it.key(), it.value()->port());
            it.value()->clearScripts();
            it.value()->clearLog();
            it.value()->setDemoData(false);
        }
        connectivity.kinds = QStringList{QStringLiteral("wifi")};
        connectivity.queries = 0;
        for (int i = 0; i < kFloodSeeds; ++i)
            TestSeams::mapHost(apiHost(floodLabel(i)), m_floodSites[i % kFloodSites]->port());
        for (LocalService *service : std::as_const(m_floodSites)) {
            service->clearScripts();
            service->clearLog();
            // Each probe is held until its time-out.
            service->script("GET", "/ed25519.pub", ScriptedReply::hang(), -1);
        }
    }

    // Handed to every manager a test makes.
    ScriptedConnectivity connectivity;

    LocalService &site(const QString &host) { return *m_sites.value(host); }
    LocalService &api(const QString &label) { return site(apiHost(label)); }
    // An endpoint that passes the identity probe (and answers the demo routes).
    void alive(const QString &host) { site(host).setDemoData(true); }
    void aliveApi(const QString &label) { alive(apiHost(label)); }
    int probes(const QString &host) { return site(host).count("GET", "/ed25519.pub"); }
    // The flood endpoints probed so far, by host name.
    QStringList floodProbed() const
    {
        QStringList hosts;
        for (const LocalService *service : m_floodSites)
            for (const LoggedRequest &r : service->requests())
                hosts << QString::fromLatin1(r.header("Host"));
        return hosts;
    }
    int hits(const QString &host) { return site(host).requests().size(); }

    void seedFile(const QString &host, const QByteArray &route, const QByteArray &body, int delayMs = 0)
    {
        ScriptedReply r = text(body);
        r.delayMs = delayMs;
        site(host).script("GET", route, r, -1);
    }
    void trace(const QByteArray &body) { site(kTrace).script("GET", "/cdn-cgi/trace", text(body), -1); }
    void redirect(const QByteArray &location)
    {
        ScriptedReply r = text("", 301);
        r.headers.append({"Location", location});
        site(kLink).script("GET", "/seeds", r, -1);
    }

    static DiscoverySettings settings()
    {
        DiscoverySettings s;
        s.initialBaseUrl = QStringLiteral("https://") + kInitial + QStringLiteral("/v1");
        s.traceUrl = QStringLiteral("https://") + kTrace + QStringLiteral("/cdn-cgi/trace");
        s.dnsTestHost = QStringLiteral("dns.test.invalid");
        s.shortLink = QStringLiteral("https://") + kLink + QStringLiteral("/seeds");
        s.shortenerName = QStringLiteral("Bitly");
        s.rawBase = QStringLiteral("https://") + kRaw + QLatin1Char('/');
        s.cdnBase = QStringLiteral("https://") + kCdn;
        for (int i = 1; i <= 5; ++i)
            s.mirrors.append({QStringLiteral("https://") + mirrorHost(i), QStringLiteral("Mirror %1").arg(i)});
        s.labelTld = kTld;
        s.fallbackSeeds = {seed(QStringLiteral("fb1")), seed(QStringLiteral("fb2")), seed(QStringLiteral("fb3"))};
        return s;
    }

private:
    QTemporaryDir m_dir;
    TestCertificates m_certs;
    QHash<QString, LocalService *> m_sites;
    QList<LocalService *> m_floodSites;
};

// Lines of the log without their time stamps.
inline QStringList messages(const NetworkManager &nm)
{
    QStringList out;
    for (const QString &line : nm.logLines())
        out << line.mid(line.indexOf(QStringLiteral("] ")) + 2);
    return out;
}

} // namespace discoverytest
