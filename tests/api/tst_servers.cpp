// The server list, the zone choice and the legal documents of ApiProvider and ApiService
// against the local service on virtual time: the result maps, the server maps, the
// cached list before the fetch and kept on an empty or failed one, the zone rules with
// the quota restriction, the legal fallback to the cached set and the shared sync.

#include "apistack.h"

#include <QJsonDocument>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

// Runs the server list, the zone choice and the legal documents through ApiProvider and ApiService
// against a scripted local service. init() opens a fresh stack and a provider for each row; a test
// that needs saved data seeds the preferences first and then calls attachStore(), which links the
// provider to them. Calls are run to their end on the stack's clock, after which the provider, the
// store and the request log are compared. Log lines are gathered by a message handler, because
// failures of the legal sync are checked by their text. The metatype declaration lets a
// ScriptedReply be a column of test data.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

// The quota fields belong to the membership feature; the tests set them directly.
class QuotaProvider final : public ApiProvider
{
public:
    using ApiProvider::ApiProvider;
    // Writes the fields without any signal and without looking at the zone again, so it has to be
    // called before the choice or question that should see the quota.
    void setQuota(bool overQuota, const QStringList &allowed)
    {
        m_overQuota = overQuota;
        m_allowedCountries = allowed;
    }
};

// Builds a server in the provider's form, where the zone doubles as the id. For "JP_Auto", "Tokyo"
// and "JP" the address is "jp_auto.nodes.localhost" and the name "Tokyo, JP".
QVariantMap server(const QString &zone, const QString &city, const QString &country)
{
    return {{"id", zone}, {"country", country}, {"city", city}, {"zone", zone}, {"addr", zone.toLower() + ".nodes.localhost"},
            {"premium", false}, {"name", city + ", " + country}};
}

QVariantMap legal(const QString &hash, const QString &agreement, const QString &policy)
{
    return {{"id", 1},
            {"hash", hash},
            {"user_agreement", agreement},
            {"privacy_policy", policy},
            {"created_at", "2025-06-01T00:00:00Z"},
            {"updated_at", "2025-06-02T00:00:00Z"}};
}

// Wraps the document under "legal", the form the service answers with. The result map of
// ApiService lists it under "legals" instead.
QByteArray legalJson(const QString &hash, const QString &agreement, const QString &policy)
{
    return QJsonDocument::fromVariant(QVariantMap{{"legal", legal(hash, agreement, policy)}}).toJson(QJsonDocument::Compact);
}

// Kept outside the test object because a Qt message handler is a plain function and cannot carry a
// pointer to it. init() empties the list for each row.
QStringList &logLines()
{
    static QStringList lines;
    return lines;
}

// Keeps the bare text without its level and passes nothing on, so messages logged during a test do
// not reach the previous handler.
void collectLine(QtMsgType, const QMessageLogContext &, const QString &message)
{
    logLines().append(message);
}

} // namespace

class TstServers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void serviceResultMaps_data();
    void serviceResultMaps();
    void serverMaps_data();
    void serverMaps();
    void cachedListFirstThenFetch();
    void emptyOrRefusedFetchKeepsCachedList_data();
    void emptyOrRefusedFetchKeepsCachedList();
    void timedOutLoad_data();
    void timedOutLoad();
    void demoServersStayOnThisMachine();
    void selectZone_data();
    void selectZone();
    void isCountryRestricted_data();
    void isCountryRestricted();
    void applySavedZone_data();
    void applySavedZone();
    void legalSync_data();
    void legalSync();
    void ensureLegalDocumentsSharesOneRun();

private:
    // Runs the task to its end on the stack's clock and hands back its value, so the tests can be
    // written as plain sequential calls.
    template<typename T>
    T run(QCoro::Task<T> task)
    {
        return valueOf(runToEnd(std::move(task), *m_clock, true));
    }
    // Creates the store over the preferences with a fixed device, version and locale and links the
    // provider to it. Call it at most once per test: a second call would overwrite the pointer
    // that cleanup() deletes. Preferences a test wants found at the start are seeded before it.
    void attachStore()
    {
        AppDataStore::Platform platform;
        platform.deviceDescriptor = [] { return QVariantMap{{"name", "PC"}, {"serial", "S1"}, {"system", "linux"}}; };
        platform.appVersion = [] { return QStringLiteral("1.0.0"); };
        platform.platformLocale = [] { return AppLocale{"en", "US"}; };
        m_store = new AppDataStore(*m_prefs, platform);
        m_provider->attachStore(m_store);
    }

    // Left alive at the end but for the provider and its store: a call the runner gave up
    // on may still be finishing.
    ApiStack m_stack{NetStack::End::leftAlive};
    // These are references to the stack's own pointers, not copies, so they follow what open()
    // sets for each test. The stack has to be declared before them, since members are initialised
    // in the order of declaration.
    VirtualClock *&m_clock = m_stack.clock;
    LocalService *&m_api = m_stack.api;
    NetworkManager *&m_network = m_stack.network;
    ApiService *&m_service = m_stack.service;
    InMemoryPreferencesStore *&m_prefs = m_stack.prefs;
    // Stays null in tests that need no store; deleting null in cleanup() does nothing.
    AppDataStore *m_store = nullptr;
    QuotaProvider *m_provider = nullptr;
    QtMessageHandler m_previousHandler = nullptr;
};

void TstServers::init()
{
    // The stack must be open before the provider is made, because the provider is built on its
    // service.
    QVERIFY(m_stack.open());
    m_provider = new QuotaProvider(*m_service);
    m_store = nullptr;
    logLines().clear();
    // Installed last, so that lines logged while the stack opens are not gathered.
    m_previousHandler = qInstallMessageHandler(collectLine);
}

// Undoes init() in a fixed order. The provider goes before the store, because it was given a
// pointer to it, and both go before the stack they were built on.
void TstServers::cleanup()
{
    qInstallMessageHandler(m_previousHandler);
    delete m_provider;
    delete m_store;
    m_stack.end();
}

void TstServers::serviceResultMaps_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<QVariantMap>("expected");

    // This full entry shows what the service's map keeps and the provider's drops: the numeric id,
    // the status and the two times.
    const QByteArray node = R"({"servers":[{"id":3,"zone":"JP_Auto","addr":"jp.nodes.localhost","city":"Tokyo",)"
                            R"("country":"JP","status":"active","premium":true,)"
                            R"("created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-02T00:00:00Z"}]})";
    const QVariantList nodes{QVariantMap{{"id", 3},
                                         {"zone", "JP_Auto"},
                                         {"addr", "jp.nodes.localhost"},
                                         {"city", "Tokyo"},
                                         {"country", "JP"},
                                         {"status", "active"},
                                         {"premium", true},
                                         {"created_at", "2025-01-01T00:00:00.000Z"},
                                         {"updated_at", "2025-01-02T00:00:00.000Z"}}};
    auto servers = [](const char *status, qint64 code, const QString &message, const QVariant &list) {
        return QVariantMap{{"status", status}, {"code", code}, {"message", message}, {"servers", list}};
    };
    const QString notInitialized = ApiTexts::notInitialized;

    QTest::newRow("servers") << "servers" << true << ScriptedReply::envelope(0, "ok", node)
                             << servers("success", 0, "Servers retrieved successfully", nodes);
    // A success without data gives an empty list, whereas the refusals below give a null one, so a
    // reader can tell "none" from "failed".
    QTest::newRow("servers: no data") << "servers" << true << ScriptedReply::envelope(0, "ok")
                                      << servers("success", 0, "Servers retrieved successfully", QVariantList());
    QTest::newRow("servers: refused") << "servers" << true << ScriptedReply::envelope(403, "Region closed")
                                      << servers("error", 403, "Region closed", QVariant());
    // An empty message is replaced by the fixed text, but the service's own code 7 is kept.
    QTest::newRow("servers: refused without a message")
        << "servers" << true << ScriptedReply::envelope(7, "") << servers("error", 7, "Failed to get servers", QVariant());
    // Without a base URL the call still returns a map, with code 500 and the reason appended to
    // the text. The reply column is not used here.
    QTest::newRow("servers: no base URL") << "servers" << false << ScriptedReply()
                                          << servers("error", 500, "Failed to get servers: " + notInitialized, QVariant());

    const QVariantMap document = legal("h1", "Terms", "Policy");
    QTest::newRow("legal") << "legal" << true << ScriptedReply::envelope(0, "ok", legalJson("h1", "Terms", "Policy"))
                           << QVariantMap{{"code", 0},
                                          {"message", "Legal documents retrieved"},
                                          {"data", QVariantMap{{"legals", QVariantList{document}}}}};
    QTest::newRow("legal: refused without a message")
        << "legal" << true << ScriptedReply::envelope(404, "")
        << QVariantMap{{"code", 404}, {"message", "Failed to get legal documents"}, {"data", QVariant()}};
    QTest::newRow("legal: no base URL")
        << "legal" << false << ScriptedReply()
        << QVariantMap{{"code", 500}, {"message", "Failed to get legal documents: " + notInitialized}, {"data", QVariant()}};
}

// Makes the call named by the row. An unreachable row clears the base URL instead of scripting a
// reply, so the failure arises before there is an answer.
void TstServers::serviceResultMaps()
{
    QFETCH(QString, call);
    QFETCH(bool, reachable);
    QFETCH(ScriptedReply, reply);
    QFETCH(QVariantMap, expected);

    if (reachable)
        m_api->script("GET", call == "servers" ? "/public/server" : "/public/legal", reply);
    else
        m_network->setBaseUrl(std::nullopt);
    QVariantMap result = run(call == "servers" ? m_service->getServers() : m_service->getLegalDocuments());
    // Documents come back with the written form of their times.
    if (call == "legal" && result.value("code") == 0) {
        // The times are brought back to the form legal() writes, ".000Z" becoming "Z". Maps and
        // lists are copied out by value, so each level has to be put back into the one above it,
        // or the result would stay unchanged.
        QVariantMap data = result["data"].toMap();
        QVariantMap doc = data["legals"].toList().value(0).toMap();
        doc["created_at"] = doc["created_at"].toString().replace(".000Z", "Z");
        doc["updated_at"] = doc["updated_at"].toString().replace(".000Z", "Z");
        data["legals"] = QVariantList{doc};
        result["data"] = data;
    }
    QCOMPARE(result, expected);
}

void TstServers::serverMaps_data()
{
    QTest::addColumn<QByteArray>("node");
    QTest::addColumn<QVariantMap>("expected");

    // The answer's own id and status are dropped; the zone stands in as the id.
    QTest::newRow("full entry") << QByteArray(R"({"id":41,"zone":"JP_Auto","addr":"jp-1.nodes.localhost","city":"Tokyo",)"
                                              R"("country":"JP","status":"maintenance","premium":true})")
                                << QVariantMap{{"id", "JP_Auto"}, {"country", "JP"}, {"city", "Tokyo"}, {"zone", "JP_Auto"},
                                               {"addr", "jp-1.nodes.localhost"}, {"premium", true}, {"name", "Tokyo, JP"}};
    // The name is the city, a comma with a space, and the country. With both missing only ", " is
    // left.
    QTest::newRow("no city, no country")
        << QByteArray(R"({"id":42,"zone":"X_Auto","addr":"x.nodes.localhost"})")
        << QVariantMap{{"id", "X_Auto"}, {"country", ""}, {"city", ""}, {"zone", "X_Auto"}, {"addr", "x.nodes.localhost"},
                       {"premium", false}, {"name", ", "}};
    // The id is empty although the service sent 43, because it is taken from the zone, which is
    // missing.
    QTest::newRow("nothing but an id")
        << QByteArray(R"({"id":43})")
        << QVariantMap{{"id", ""}, {"country", ""}, {"city", ""}, {"zone", ""}, {"addr", ""}, {"premium", false}, {"name", ", "}};
}

void TstServers::serverMaps()
{
    QFETCH(QByteArray, node);
    QFETCH(QVariantMap, expected);

    // The row holds one entry as JSON, which is set into the array of an otherwise fixed answer.
    m_api->script("GET", "/public/server", ScriptedReply::envelope(0, "ok", R"({"servers":[)" + node + "]}"));
    const QVariantList servers = run(m_provider->fetchServers());
    QCOMPARE(servers.size(), 1);
    QCOMPARE(servers[0].toMap(), expected);
}

// Follows a load from the saved list to the fetched one by recording the provider's state at each
// change signal, since the end state alone would not show the order.
void TstServers::cachedListFirstThenFetch()
{
    const QVariantList cached{server("JP_Auto", "Tokyo", "JP")};
    // The list is saved as JSON text under the prefixed key before the store is attached; the
    // check below proves that the store can read it.
    m_prefs->seed(Settings::kPrefix + "server_list", QString::fromUtf8(QJsonDocument::fromVariant(cached).toJson()));
    attachStore();
    QCOMPARE(m_store->serverList().value_or(QVariantList()), cached);

    struct Seen
    {
        qsizetype servers;
        int requests;
        bool loading;
    };
    QList<Seen> seen;
    // The values are read inside the signal, so an entry shows exactly what a listener would see
    // at that moment.
    connect(m_provider, &ApiProvider::changed, this, [&] {
        seen.append({m_provider->servers().size(), m_api->count("GET", "/public/server"), m_provider->isLoading()});
    });
    run(completion(m_provider->loadServers()));

    QVERIFY(seen.size() >= 3);
    // Shown before the request went out, and the shared loading flag is left alone.
    QCOMPARE(seen.first().servers, 1);
    // No request had been counted at the first change, so the one server shown came from the saved
    // list.
    QCOMPARE(seen.first().requests, 0);
    for (const Seen &s : seen)
        QVERIFY(!s.loading);
    QCOMPARE(m_api->count("GET", "/public/server"), 1);
    // The saved list has one server, so a longer one must be the fetched answer. It is also
    // written back to the store.
    QVERIFY(m_provider->servers().size() > 1);
    QCOMPARE(m_store->serverList().value_or(QVariantList()), m_provider->servers());
    QCOMPARE(seen.last().servers, m_provider->servers().size());
    QVERIFY(!m_provider->errorMessage());
}

void TstServers::emptyOrRefusedFetchKeepsCachedList_data()
{
    QTest::addColumn<bool>("withCache");
    QTest::addColumn<ScriptedReply>("reply");

    // Repeats the three replies with and without a cached list, six rows in all, to show that the
    // reply never decides what is shown on its own.
    for (bool withCache : {true, false}) {
        const QByteArray prefix = withCache ? "cached list, " : "no cache, ";
        QTest::newRow(prefix + "code 0 without data") << withCache << ScriptedReply::envelope(0, "ok");
        QTest::newRow(prefix + "empty list") << withCache << ScriptedReply::envelope(0, "ok", R"({"servers":[]})");
        QTest::newRow(prefix + "refused") << withCache << ScriptedReply::envelope(503, "Maintenance");
    }
}

void TstServers::emptyOrRefusedFetchKeepsCachedList()
{
    QFETCH(bool, withCache);
    QFETCH(ScriptedReply, reply);

    const QVariantList cached{server("US_Auto", "Dallas", "US"), server("DE_Auto", "Berlin", "DE")};
    attachStore();
    if (withCache)
        m_store->setServerList(cached);
    // Forgets the write made by the setup above, so that the empty log further down speaks for the
    // load alone.
    m_prefs->clearWriteLog();
    m_api->script("GET", "/public/server", reply);

    run(completion(m_provider->loadServers()));
    QCOMPARE(m_api->count("GET", "/public/server"), 1);
    // None of the three replies may replace or empty the list, in the provider or in the store.
    // The refusal with 503 sets no error either, even with nothing cached.
    QCOMPARE(m_provider->servers(), withCache ? cached : QVariantList());
    QCOMPARE(m_store->serverList().value_or(QVariantList()), withCache ? cached : QVariantList());
    QVERIFY(m_prefs->writeLog().isEmpty());
    // An answer with nothing in it is no failure.
    QVERIFY(!m_provider->errorMessage());
}

void TstServers::timedOutLoad_data()
{
    QTest::addColumn<bool>("withCache");
    QTest::newRow("nothing to show") << false;
    QTest::newRow("cached list shown") << true;
}

// A load that gets no answer sets the error text only when there is no list to show; with a cached
// list on display the failure stays silent.
void TstServers::timedOutLoad()
{
    QFETCH(bool, withCache);

    const QVariantList cached{server("SG_Auto", "Singapore", "SG")};
    attachStore();
    if (withCache)
        m_store->setServerList(cached);
    // The service never answers, so the load can only end by running out of time on the stack's
    // clock.
    m_api->script("GET", "/public/server", ScriptedReply::hang(), -1);

    QSignalSpy changed(m_provider, &ApiProvider::changed);
    run(completion(m_provider->loadServers()));
    QCOMPARE(m_provider->servers(), withCache ? cached : QVariantList());
    if (withCache)
        QVERIFY(!m_provider->errorMessage());
    else
        QCOMPARE(m_provider->errorMessage().value_or(QString()), QStringLiteral("Failed to load servers"));
    QVERIFY(changed.count() >= 2);
}

// Nothing is scripted here, so the local service's built-in list is read. The limits of 50 servers
// and 12 countries are lower bounds, so the list may grow without a change here.
void TstServers::demoServersStayOnThisMachine()
{
    // The demo answer the user run's server picker shows.
    const QVariantList servers = run(m_provider->fetchServers());
    QVERIFY2(servers.size() >= 50, qPrintable(QString::number(servers.size())));
    QSet<QString> countries;
    for (const QVariant &s : servers) {
        const QVariantMap map = s.toMap();
        countries.insert(map["country"].toString());
        QVERIFY2(map["addr"].toString().endsWith(".localhost"), qPrintable(map["addr"].toString()));
        // In this list the zone is the bare country, without the "_Auto" ending used in other
        // tests.
        QCOMPARE(map["zone"].toString(), map["country"].toString());
        QVERIFY(!map["city"].toString().isEmpty());
    }
    QVERIFY2(countries.size() >= 12, qPrintable(QString::number(countries.size())));
}

void TstServers::selectZone_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<bool>("overQuota");
    QTest::addColumn<QStringList>("allowed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("smart");
    QTest::addColumn<QVariant>("stored");

    const QStringList allowed{"US", "DE", "GB"};
    // An invalid value stands for a key that is absent from the store, as opposed to one holding
    // an empty text.
    const QVariant removed;
    // The "_Auto" ending is cut before the zone is shown and saved, so "JP_Auto" becomes "JP".
    QTest::newRow("country group") << "JP_Auto" << false << QStringList() << "JP" << false << QVariant("JP");
    QTest::newRow("country") << "SG" << false << QStringList() << "SG" << false << QVariant("SG");
    // The automatic choice is not saved as a zone of its own: the saved key is removed and the
    // name shown is "Auto".
    QTest::newRow("automatic") << "Smart" << false << QStringList() << "Auto" << true << removed;
    QTest::newRow("over quota: other country") << "JP" << true << allowed << "Auto" << true << removed;
    // The restriction looks at the country after the ending is cut. "JP" is not among US, DE and
    // GB, so the choice falls back to automatic and the saved zone goes.
    QTest::newRow("over quota: other country group") << "JP_Auto" << true << allowed << "Auto" << true << removed;
    QTest::newRow("over quota: allowed country") << "US" << true << allowed << "US" << false << QVariant("US");
    QTest::newRow("over quota: allowed country group") << "GB_Auto" << true << allowed << "GB" << false << QVariant("GB");
    // An empty list of allowed countries restricts nothing, even over quota.
    QTest::newRow("over quota, nothing listed") << "JP" << true << QStringList() << "JP" << false << QVariant("JP");
    QTest::newRow("listed, not over quota") << "JP" << false << allowed << "JP" << false << QVariant("JP");
}

// Starts from the saved zone "DE", applies the quota and makes the choice. A refused choice does
// not fall back to "DE" but to automatic.
void TstServers::selectZone()
{
    QFETCH(QString, zone);
    QFETCH(bool, overQuota);
    QFETCH(QStringList, allowed);
    QFETCH(QString, name);
    QFETCH(bool, smart);
    QFETCH(QVariant, stored);

    // A choice from an earlier run, so that removing it shows.
    m_prefs->seed(Settings::kPrefix + "selected_zone", QStringLiteral("DE"));
    attachStore();
    QCOMPARE(m_provider->selectedZoneName(), QStringLiteral("DE"));
    // Set after the saved zone has been taken over and before selectZone(), which has to find the
    // quota in place.
    m_provider->setQuota(overQuota, allowed);

    QSignalSpy changed(m_provider, &ApiProvider::changed);
    m_provider->selectZone(zone);
    QCOMPARE(m_provider->selectedZoneName(), name);
    QCOMPARE(m_provider->isSmartZone(), smart);
    // Compared in the store and again in the preferences below, so a change that stayed in memory
    // alone would be caught.
    QCOMPARE(m_store->selectedZone() ? QVariant(*m_store->selectedZone()) : QVariant(), stored);
    QCOMPARE(m_prefs->getString(Settings::kPrefix + "selected_zone") ? QVariant(*m_prefs->getString(Settings::kPrefix + "selected_zone")) : QVariant(),
             stored);
    QVERIFY(changed.count() >= 1);
}

// A country is restricted only when the quota is exceeded, the allowed list has entries, and the
// country is neither empty nor in that list.
void TstServers::isCountryRestricted_data()
{
    QTest::addColumn<bool>("overQuota");
    QTest::addColumn<QStringList>("allowed");
    QTest::addColumn<QString>("country");
    QTest::addColumn<bool>("restricted");

    const QStringList allowed{"US", "DE", "GB"};
    QTest::newRow("not listed") << true << allowed << "JP" << true;
    QTest::newRow("listed") << true << allowed << "DE" << false;
    // The comparison respects case: "us" is restricted although "US" is allowed.
    QTest::newRow("exact text only") << true << allowed << "us" << true;
    QTest::newRow("no country") << true << allowed << "" << false;
    QTest::newRow("nothing listed") << true << QStringList() << "JP" << false;
    QTest::newRow("within quota") << false << allowed << "JP" << false;
}

void TstServers::isCountryRestricted()
{
    QFETCH(bool, overQuota);
    QFETCH(QStringList, allowed);
    QFETCH(QString, country);
    QFETCH(bool, restricted);

    m_provider->setQuota(overQuota, allowed);
    QCOMPARE(m_provider->isCountryRestricted(country), restricted);
}

void TstServers::applySavedZone_data()
{
    QTest::addColumn<QVariant>("saved");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("smart");

    QTest::newRow("a country") << QVariant("JP") << "JP" << false;
    // A saved empty text counts as no choice and leads to the automatic zone, just as a missing
    // key does.
    QTest::newRow("empty text") << QVariant("") << "Auto" << true;
    QTest::newRow("none") << QVariant() << "Auto" << true;
}

void TstServers::applySavedZone()
{
    QFETCH(QVariant, saved);
    QFETCH(QString, name);
    QFETCH(bool, smart);

    if (saved.isValid())
        m_prefs->seed(Settings::kPrefix + "selected_zone", saved.toString());
    // Before any store the creation values hold.
    QCOMPARE(m_provider->selectedZoneName(), QStringLiteral("All"));
    // The name is "All" until a store is attached, while "Auto" appears once a store without a
    // saved zone is. Both count as automatic.
    QVERIFY(m_provider->isSmartZone());

    attachStore();
    QCOMPARE(m_provider->selectedZoneName(), name);
    QCOMPARE(m_provider->isSmartZone(), smart);

    // Every later change of the store is followed, both ways.
    QSignalSpy changed(m_provider, &ApiProvider::changed);
    // The zone is set on the store, not through selectZone(), so the provider can only learn of it
    // by listening to the store.
    m_store->setSelectedZone(QStringLiteral("KR"));
    QCOMPARE(m_provider->selectedZoneName(), QStringLiteral("KR"));
    QVERIFY(!m_provider->isSmartZone());
    // Removing the zone leads back to the automatic choice, which shows that the first change did
    // not end the following.
    m_store->setSelectedZone(std::nullopt);
    QCOMPARE(m_provider->selectedZoneName(), QStringLiteral("Auto"));
    QVERIFY(m_provider->isSmartZone());
    QVERIFY(changed.count() >= 2);
}

void TstServers::legalSync_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<QString>("logged"); // empty: the fresh set is taken

    QTest::newRow("complete document") << ScriptedReply::envelope(0, "ok", legalJson("h2", "New terms", "New policy")) << "";
    QTest::newRow("no privacy policy")
        << ScriptedReply::envelope(0, "ok", R"({"legal":{"id":2,"hash":"h2","user_agreement":"New terms"}})")
        << "Invalid legal response";
    // A policy made of spaces and a line break is treated like a missing one, so the cached set
    // stays.
    QTest::newRow("blank privacy policy") << ScriptedReply::envelope(0, "ok", legalJson("h2", "New terms", " \n "))
                                          << "Invalid legal response";
    QTest::newRow("refused") << ScriptedReply::envelope(451, "Not available in your region")
                             << "Not available in your region";
    // An answer with code 0 but no document ends in the logged text with the prefix "Unexpected
    // error: ", unlike a refusal, which logs the service's message as it is.
    QTest::newRow("no document") << ScriptedReply::envelope(0, "ok", R"({"legals":[]})")
                                 << "Unexpected error: No legal document found";
}

// Saves one set with hash "h1", then synchronises. A complete answer replaces it with "h2"; any
// other reply in the rows leaves the saved set in use, writes nothing and logs the reason.
void TstServers::legalSync()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(QString, logged);

    attachStore();
    const QVariantMap old = legal("h1", "Terms", "Policy");
    QVERIFY(m_store->saveLegalDocuments({old}));
    // Read back from the store, so that the comparison below uses the stored form and not the map
    // built here.
    const auto storedBefore = m_store->loadLegalDocuments();
    m_prefs->clearWriteLog();
    m_api->script("GET", "/public/legal", reply);

    QList<QVariantList> shown;
    // Records the documents at each change, because the cached set has been replaced by the time a
    // successful run ends.
    connect(m_provider, &ApiProvider::changed, this, [&] { shown.append(m_provider->legalDocuments()); });
    const QVariantList documents = run(m_provider->syncLegalDocuments());

    // The cached set is shown before the answer arrives.
    QVERIFY(shown.size() >= 2);
    QCOMPARE(shown.first().size(), 1);
    QCOMPARE(shown.first().first().toMap().value("hash").toString(), QStringLiteral("h1"));

    const QString line = QStringLiteral("[ApiProvider] Failed to sync legal documents: ") + logged;
    if (logged.isEmpty()) {
        QCOMPARE(documents.size(), 1);
        QCOMPARE(documents.first().toMap().value("hash").toString(), QStringLiteral("h2"));
        QCOMPARE(m_store->loadLegalDocuments().value_or(QVariantList()).value(0).toMap().value("hash").toString(),
                 QStringLiteral("h2"));
        for (const QString &l : logLines())
            QVERIFY2(!l.contains("Failed to sync legal documents"), qPrintable(l));
    } else {
        QCOMPARE(documents, storedBefore.value_or(QVariantList()));
        QVERIFY2(logLines().contains(line), qPrintable(logLines().join('\n')));
        // The log was cleared after the setup, so an empty one means the failed sync did not write
        // even the old set again.
        QVERIFY(m_prefs->writeLog().isEmpty());
    }
    // What the task returns and what the provider shows must be the same set, after a success as
    // after a failure.
    QCOMPARE(m_provider->legalDocuments(), documents);
}

void TstServers::ensureLegalDocumentsSharesOneRun()
{
    attachStore();
    ScriptedReply slow = ScriptedReply::envelope(0, "ok", legalJson("h3", "Terms", "Policy"));
    // The delay keeps the first run under way while the second call joins it; an immediate answer
    // might have ended it too early.
    slow.delayMs = 100;
    m_api->script("GET", "/public/legal", slow, -1);

    auto first = std::make_shared<Outcome<QVariantList>>();
    auto second = std::make_shared<Outcome<QVariantList>>();
    // Both calls are made before the test waits, so neither has its answer when the other starts.
    collect(m_provider->ensureLegalDocuments(), first);
    collect(m_provider->ensureLegalDocuments(), second);
    QVERIFY(QTest::qWaitFor([&] { return first->done && second->done; }, 10000));
    // Two callers, one request: the second call shares the run that the first one started, and
    // both receive equal documents.
    QCOMPARE(m_api->count("GET", "/public/legal"), 1);
    QCOMPARE(valueOf(*first), valueOf(*second));
    QCOMPARE(valueOf(*first).value(0).toMap().value("hash").toString(), QStringLiteral("h3"));

    // Once it has ended, the next call synchronises afresh.
    run(m_provider->ensureLegalDocuments());
    QCOMPARE(m_api->count("GET", "/public/legal"), 2);
}

QTEST_GUILESS_MAIN(TstServers)
#include "tst_servers.moc"
