// The configuration pipeline: the selector default, local rule sets seeded from the
// app's assets, and the once-a-day download over https from the local service (its
// test CA trusted through the explicit setting), on the virtual clock. The shipped
// files' own host, rules.example.net, is mapped to the local service.

#include "apitestsupport.h"
#include "confighelper.h"
#include "hostiletestsupport.h"
#include "localservice.h"
#include "preferences.h"
#include "rulesethelper.h"
#include "sharedhttpclient.h"
#include "testseams.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(HostileService::Mode)

namespace {

QString js(const Json &doc)
{
    return QString::fromStdString(doc.dump());
}

QString b64(const Json &doc)
{
    return ConfigHelper::encode(doc);
}

Json demoConfig()
{
    QFile f(QStringLiteral(":/localservice/singbox-config.json"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return Json::parse(f.readAll().toStdString());
}

Json withRuleSets(Json ruleSets)
{
    Json doc = {{"log", {{"level", "info"}}}, {"route", {{"rule_set", std::move(ruleSets)}, {"final", "Proxy"}}}};
    return doc;
}

Json remote(const std::string &tag, const std::string &url)
{
    return {{"type", "remote"}, {"tag", tag}, {"format", "binary"}, {"url", url}, {"download_detour", "direct"},
            {"update_interval", "1d"}};
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray assetBytes(const QString &name)
{
    return readBytes(RuleSetHelper::kAssetFolder + QLatin1Char('/') + name);
}

// The host of the URLs the shipped rule-set files were made for (the build's default).
const QString kAssetHost = QStringLiteral("rules.example.net");

std::string assetUrl(const std::string &name)
{
    return "https://rules.example.net/sing/" + name;
}

// A stand-in for node selection's reorder that depends on the step before it: reverses
// the members of the group the Proxy selector's default names. True when it changed.
bool reverseDefaultGroup(Json &doc)
{
    const Json &selector = doc["outbounds"][0];
    const std::string group = selector.value("default", "");
    for (Json &outbound : doc["outbounds"]) {
        if (outbound.value("type", "") != "urltest" || outbound.value("tag", "") != group)
            continue;
        Json &members = outbound["outbounds"];
        if (members.size() < 2)
            return false;
        std::reverse(members.begin(), members.end());
        return true;
    }
    return false;
}

} // namespace

class TstConfigHelper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void selectorDefault_data();
    void selectorDefault();
    void selectorDefaultKeepsKeyOrder();
    void unreadableInputUnchangedEverywhere_data();
    void unreadableInputUnchangedEverywhere();
    void disableCacheFile_data();
    void disableCacheFile();
    void decodeReadsWhatQtReads_data();
    void decodeReadsWhatQtReads();
    void encodeWritesWhatQtWrites_data();
    void encodeWritesWhatQtWrites();
    void unchangedGivesBackTheVeryInput_data();
    void unchangedGivesBackTheVeryInput();
    void pipelineMatchesStepByStep_data();
    void pipelineMatchesStepByStep();

    void localFileNames_data();
    void localFileNames();
    void severalHeaderValues_data();
    void severalHeaderValues();

    void demoConfigPointsAtSeededFiles();
    void onlyFilesWithTheMagicAndFourBytesGoLocal();
    void unsafeAndForeignNamesStayRemote();
    void noRulesFolderKeepsEverythingRemote();
    void urlMapRoundTrip();
    void ruleSetNames_data();
    void ruleSetNames();
    void aFileStandsOnlyForItsUrl_data();
    void aFileStandsOnlyForItsUrl();

    void refreshOncePerDayWithEtag();
    void refreshAnswersLeaveFilesAlone();
    void refreshSkipsPlainHttpAndRunsWithFutureStamp();
    void refreshWithoutUrlsDoesNothing();
    void hostilePeerNeverBlocksARefresh_data();
    void hostilePeerNeverBlocksARefresh();

private:
    template<typename T>
    T run(QCoro::Task<T> task)
    {
        return valueOf(runToEnd(std::move(task), *m_clock, true));
    }
    void runVoid(QCoro::Task<> task) { valueOf(runToEnd(completion(std::move(task)), *m_clock, true)); }
    QString rulePath(const QString &name) const { return RuleSetHelper::filePath(m_rules->path(), name); }
    // A file as a download from url leaves it.
    void writeRule(const QString &name, const QByteArray &bytes, const std::string &url)
    {
        writeBytes(rulePath(name), bytes);
        QVERIFY(RuleSetHelper::recordOrigin(m_rules->path(), name, QString::fromStdString(url)));
    }
    std::string ruleUrl(const QString &name) const
    {
        return (m_service->baseUrl() + QStringLiteral("/rules/") + name).toStdString();
    }
    void scriptRule(const QString &name, const ScriptedReply &reply)
    {
        m_service->script("GET", ("/rules/" + name).toUtf8(), reply);
    }
    int ruleRequests(const QString &name) const { return m_service->count("GET", ("/rules/" + name).toUtf8()); }
    // "@" stands for the local service's rules folder.
    QString expand(QString url) const { return url.replace(QLatin1Char('@'), m_service->baseUrl() + "/rules"); }
    static QByteArray routeOf(const QString &url)
    {
        QByteArray path = QUrl(url).path(QUrl::FullyEncoded).toUtf8();
        return path.startsWith(LocalService::kApiBase + '/') ? path.mid(LocalService::kApiBase.size()) : path;
    }
    // Each URL serves a list of its own, with an ETag of its own.
    static QByteArray listOf(const QString &url) { return "SRS\x01 list of " + url.toUtf8(); }
    static QByteArray etagOf(const QString &url) { return '"' + url.toUtf8() + '"'; }
    void serveLists(const QStringList &urls)
    {
        for (const QString &url : urls) {
            ScriptedReply reply = ScriptedReply::raw(200, listOf(url), "application/octet-stream");
            reply.headers = {{"ETag", etagOf(url)}};
            m_service->script("GET", routeOf(url), reply);
        }
    }
    Json connect(const QStringList &urls)
    {
        Json ruleSets = Json::array();
        for (int i = 0; i < urls.size(); ++i)
            ruleSets.push_back(remote("rs" + std::to_string(i), urls[i].toStdString()));
        return withRuleSets(std::move(ruleSets));
    }

    QTemporaryDir m_certDir;
    TestCertificates m_certs;
    std::unique_ptr<VirtualClock> m_clock;
    std::unique_ptr<QTemporaryDir> m_rules;
    std::unique_ptr<InMemoryPreferencesStore> m_prefs;
    std::unique_ptr<LocalService> m_service;
    bool m_haveDir = true;
};

void TstConfigHelper::initTestCase()
{
    QVERIFY(m_certDir.isValid());
    m_certs = makeTestCertificates(m_certDir.path(), {QStringLiteral("localhost"), kAssetHost});
    QVERIFY2(m_certs.isValid(), qPrintable(m_certs.error));
}

void TstConfigHelper::init()
{
    m_clock = std::make_unique<VirtualClock>();
    setAppClock(m_clock.get());
    m_rules = std::make_unique<QTemporaryDir>();
    QVERIFY(m_rules->isValid());
    m_prefs = std::make_unique<InMemoryPreferencesStore>();
    m_haveDir = true;
    RuleSetHelper::resetForTests();
    RuleSetHelper::setPreferencesSource([this] { return m_prefs.get(); });
    RuleSetHelper::setDirSource([this]() -> QCoro::Task<std::optional<QString>> {
        if (!m_haveDir)
            co_return std::nullopt;
        co_return m_rules->path();
    });
    m_service = std::make_unique<LocalService>();
    QVERIFY(m_service->listenTls(m_certs.leaf, m_certs.leafKey));
    m_service->setDemoData(false);
    SharedHttpClient::setExtraCaCertificates({m_certs.ca});
    TestSeams::mapHost(kAssetHost, m_service->port());
}

void TstConfigHelper::cleanup()
{
    ConfigHelper::setReorderStep({});
    RuleSetHelper::resetForTests();
    SharedHttpClient::setExtraCaCertificates({});
    TestSeams::clearHostMap();
    m_service.reset();
    QTest::qWait(10);
    setAppClock(nullptr);
}

void TstConfigHelper::selectorDefault_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("expected"); // the default afterwards; empty: input returned as it is

    QTest::newRow("empty zone picks auto") << "" << "auto";
    QTest::newRow("a listed group") << "US" << "US";
    QTest::newRow("already the default") << "JP" << "";
    QTest::newRow("not a member") << "XX" << "";
}

void TstConfigHelper::selectorDefault()
{
    QFETCH(QString, zone);
    QFETCH(QString, expected);
    Json doc = demoConfig();
    doc["outbounds"][0]["default"] = "JP";
    const QString input = b64(doc);
    if (expected.isEmpty() && zone == QLatin1String("XX"))
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^ConfigHelper: default-not-a-member"));
    const QString out = ConfigHelper::setProxySelectorDefault(input, zone.isEmpty() ? std::nullopt : std::optional(zone));
    if (expected.isEmpty()) {
        QCOMPARE(out, input);
        return;
    }
    const auto decoded = ConfigHelper::decode(out);
    QVERIFY(decoded);
    QCOMPARE(QString::fromStdString((*decoded)["outbounds"][0]["default"].get<std::string>()), expected);
    // Only the selector's default moved.
    Json back = *decoded;
    back["outbounds"][0]["default"] = "JP";
    QCOMPARE(js(back), js(doc));
}

void TstConfigHelper::selectorDefaultKeepsKeyOrder()
{
    // Keys out of alphabetical order, numbers of several kinds, a second "Proxy" that is
    // not a selector before the real one.
    const std::string text = R"({"zeta":1,"outbounds":[{"tag":"Proxy","type":"urltest","outbounds":["auto"]},)"
                             R"({"type":"selector","tag":"Proxy","outbounds":["auto","x"],"default":"x","z":2.5}],)"
                             R"("alpha":{"b":true,"a":null},"big":12345678901234})";
    const QString input = QString::fromLatin1(QByteArray::fromStdString(text).toBase64());
    const QString out = ConfigHelper::setProxySelectorDefault(input, std::nullopt);
    std::string expected = text;
    expected.replace(expected.find(R"("default":"x")"), 13, R"("default":"auto")");
    QCOMPARE(QByteArray::fromBase64(out.toLatin1()).toStdString(), expected);
}

void TstConfigHelper::unreadableInputUnchangedEverywhere_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("not base64") << QStringLiteral("%%%not base64%%%");
    QTest::newRow("base64 of no json") << QString::fromLatin1(QByteArray("hello world").toBase64());
    QTest::newRow("a json list") << QString::fromLatin1(QByteArray("[1,2]").toBase64());
    QTest::newRow("bad utf-8") << QString::fromLatin1(QByteArray("{\"a\":\"\xff\"}").toBase64());
    QTest::newRow("outbounds not a list") << b64({{"outbounds", {{"tag", "Proxy"}}}});
    QTest::newRow("no outbounds, no route") << b64({{"log", {{"level", "warn"}}}});
}

void TstConfigHelper::unreadableInputUnchangedEverywhere()
{
    QFETCH(QString, input);
    QCOMPARE(ConfigHelper::setProxySelectorDefault(input, QStringLiteral("auto")), input);
    QCOMPARE(ConfigHelper::disableCacheFile(input), input);
    if (!ConfigHelper::decode(input))
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^ConfigHelper: local rule-set rewrite skipped: "));
    QCOMPARE(run(ConfigHelper::buildServiceConfig(input, std::nullopt)), input);
}

void TstConfigHelper::disableCacheFile_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected"); // the JSON afterwards; empty: unchanged text

    QTest::newRow("enabled") << R"({"experimental":{"cache_file":{"enabled":true,"path":"c.db"}},"a":1})"
                             << R"({"experimental":{"cache_file":{"enabled":false,"path":"c.db"}},"a":1})";
    QTest::newRow("already off") << R"({"experimental":{"cache_file":{"enabled":false}}})" << "";
    QTest::newRow("no enabled key") << R"({"experimental":{"cache_file":{"path":"c.db"}}})" << "";
    QTest::newRow("cache_file not an object") << R"({"experimental":{"cache_file":true}})" << "";
    QTest::newRow("no experimental") << R"({"log":{}})" << "";
}

void TstConfigHelper::disableCacheFile()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    const QString in = QString::fromLatin1(input.toUtf8().toBase64());
    const QString out = ConfigHelper::disableCacheFile(in);
    if (expected.isEmpty())
        QCOMPARE(out, in);
    else
        QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(out.toLatin1())), expected);
}

void TstConfigHelper::decodeReadsWhatQtReads_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("readable");

    // "~~~" and "???" encode to "+" and "/", so the URL-safe form differs from the standard one.
    const QByteArray text = R"({"s":"~~~???>","n":[1,2.5,-3],"u":"\u00e9 é"})";
    const QString padded = QString::fromLatin1(text.toBase64());
    QVERIFY(padded.endsWith(QLatin1Char('=')) && padded.contains(QLatin1Char('+')) && padded.contains(QLatin1Char('/')));
    QString unpadded = padded;
    while (unpadded.endsWith(QLatin1Char('=')))
        unpadded.chop(1);
    const QString urlSafe = QString::fromLatin1(text.toBase64(QByteArray::Base64UrlEncoding));
    QString mixed = padded;
    mixed.replace(QLatin1Char('+'), QLatin1Char('-'));

    QTest::newRow("padded") << padded << true;
    QTest::newRow("unpadded") << unpadded << true;
    QTest::newRow("url-safe alphabet") << urlSafe << true;
    QTest::newRow("both alphabets") << mixed << false;
    QTest::newRow("too little padding") << padded.chopped(1) << false;
    QTest::newRow("too much padding") << padded + QStringLiteral("==") << false;
    QTest::newRow("padding inside") << padded.left(4) + QStringLiteral("=") + padded.mid(5) << false;
    QTest::newRow("trailing newline") << padded + QStringLiteral("\n") << false;
    QTest::newRow("space inside") << padded.left(8) + QStringLiteral(" ") + padded.mid(8) << false;
    QTest::newRow("latin-1 letter") << padded.left(8) + QChar(0xE9) + padded.mid(9) << false;
    QTest::newRow("beyond latin-1") << padded.left(8) + QChar(0x4E00) + padded.mid(9) << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("every character valid, json not") << QStringLiteral("YWJj") << false;
}

void TstConfigHelper::decodeReadsWhatQtReads()
{
    QFETCH(QString, input);
    QFETCH(bool, readable);
    // The reference: Qt's strict decoder in either alphabet, then the JSON reader.
    const QByteArray latin = input.toLatin1();
    auto bytes = QByteArray::fromBase64Encoding(latin, QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        bytes = QByteArray::fromBase64Encoding(latin, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    const auto reference = bytes ? json::parseBounded(*bytes) : std::nullopt;
    QCOMPARE(reference.has_value() && reference->is_object(), readable);

    const auto decoded = ConfigHelper::decode(input);
    QCOMPARE(decoded.has_value(), readable);
    if (readable)
        QCOMPARE(js(*decoded), js(*reference));
}

void TstConfigHelper::encodeWritesWhatQtWrites_data()
{
    QTest::addColumn<int>("length"); // of the compact JSON text

    // Every remainder of three, and the edges of the encoder's internal chunk.
    for (const int length : {8, 9, 10, 6143, 6144, 6145, 20001})
        QTest::addRow("%d bytes", length) << length;
}

void TstConfigHelper::encodeWritesWhatQtWrites()
{
    QFETCH(int, length);
    // Two-byte letters fill the text; an ASCII tail sets the exact length.
    const std::string prefix = R"({"s":")";
    const int body = length - int(prefix.size()) - 2;
    std::string value;
    for (int i = 0; i + 2 <= body - body % 7; i += 2)
        value += "é";
    value += std::string(std::size_t(body) - value.size(), 'x');
    const Json doc = {{"s", value}};
    const std::string text = doc.dump();
    QCOMPARE(int(text.size()), length);
    QCOMPARE(ConfigHelper::encode(doc), QString::fromLatin1(QByteArray::fromStdString(text).toBase64()));
    QCOMPARE(js(*ConfigHelper::decode(ConfigHelper::encode(doc))), js(doc));
}

void TstConfigHelper::unchangedGivesBackTheVeryInput_data()
{
    QTest::addColumn<QString>("input");

    // Spaces, escapes and number forms that a re-encoding would not keep.
    const QByteArray text = R"({ "outbounds" : [ {"tag":"Proxy", "type":"selector", "outbounds":["auto","JP"],
        "default":"JP"}, {"type":"urltest","tag":"JP","outbounds":["a","b"]} ],
        "route": {"rule_set": [{"type":"local","tag":"l","path":"rules\/l.srs"},
                               {"type":"remote","tag":"r","url":"https://h/missing.srs"}]},
        "experimental": {"cache_file": {"enabled": false}}, "n": 1.50, "e": 1E2, "u": "\u00e9" })";
    QVERIFY(Json::parse(text).dump() != text.toStdString());
    QString unpadded = QString::fromLatin1(text.toBase64());
    while (unpadded.endsWith(QLatin1Char('=')))
        unpadded.chop(1);
    QTest::newRow("padded") << QString::fromLatin1(text.toBase64());
    QTest::newRow("unpadded") << unpadded;
    QTest::newRow("url-safe") << QString::fromLatin1(text.toBase64(QByteArray::Base64UrlEncoding));
}

void TstConfigHelper::unchangedGivesBackTheVeryInput()
{
    QFETCH(QString, input);
    // The node order has nothing to change either; it still sees the decoded document.
    int steps = 0;
    ConfigHelper::setReorderStep([&steps](Json *config, std::optional<QString>) -> QCoro::Task<bool> {
        steps += config ? 1 : 100;
        co_return false;
    });
    const auto zone = std::optional<QString>(QStringLiteral("JP"));
    QCOMPARE(ConfigHelper::setProxySelectorDefault(input, zone), input);
    QCOMPARE(run(ConfigHelper::applyLocalRuleSets(input)), input);
    QCOMPARE(ConfigHelper::disableCacheFile(input), input);
    QCOMPARE(run(ConfigHelper::buildServiceConfig(input, zone)), input);
    QCOMPARE(steps, 1);
}

void TstConfigHelper::pipelineMatchesStepByStep_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<bool>("reorders");
    QTest::addColumn<bool>("localFile");

    QTest::newRow("every step changes") << "JP" << true << true;
    QTest::newRow("selector default only") << "JP" << false << false;
    QTest::newRow("node order only") << "auto" << true << false;
    QTest::newRow("rule sets only") << "auto" << false << true;
    QTest::newRow("default and order") << "JP" << true << false;
    QTest::newRow("nothing") << "" << false << false;
}

void TstConfigHelper::pipelineMatchesStepByStep()
{
    QFETCH(QString, zone);
    QFETCH(bool, reorders);
    QFETCH(bool, localFile);
    if (localFile)
        writeRule("good.srs", "SRS\x01 rules", "https://h/good.srs");
    const Json doc = {{"outbounds",
                       {{{"type", "selector"}, {"tag", "Proxy"}, {"outbounds", {"auto", "JP"}}, {"default", "auto"}},
                        {{"type", "urltest"}, {"tag", "auto"}, {"outbounds", {"a", "b", "c"}}},
                        {{"type", "urltest"}, {"tag", "JP"}, {"outbounds", {"b", "a"}}}}},
                      {"route", {{"rule_set", {remote("good", "https://h/good.srs")}}, {"final", "Proxy"}}}};
    const QString input = b64(doc);
    const std::optional<QString> wanted = zone.isEmpty() ? std::nullopt : std::optional(zone);
    ConfigHelper::setReorderStep([reorders](Json *config, std::optional<QString>) -> QCoro::Task<bool> {
        co_return reorders && config && reverseDefaultGroup(*config);
    });
    const QString whole = run(ConfigHelper::buildServiceConfig(input, wanted));

    // The same steps one after the other, each decoding the text the one before gave.
    const QString selected = ConfigHelper::setProxySelectorDefault(input, wanted);
    QString ordered = selected;
    if (auto step = ConfigHelper::decode(selected); step && reorders && reverseDefaultGroup(*step))
        ordered = ConfigHelper::encode(*step);
    const QString stepwise = run(ConfigHelper::applyLocalRuleSets(ordered));

    QCOMPARE(whole, stepwise);
    const bool anything = zone == QLatin1String("JP") || reorders || localFile;
    QCOMPARE(whole != input, anything);
}

void TstConfigHelper::localFileNames_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name"); // empty: no local file name

    QTest::newRow("plain") << "https://rules.example.net/sing/geoip-cn.srs" << "geoip-cn.srs";
    QTest::newRow("query ignored") << "https://h/x/a.srs?v=2" << "a.srs";
    QTest::newRow("other suffix") << "https://h/x/a.json" << "";
    QTest::newRow("dot-dot in name") << "https://h/x/..a.srs" << "";
    QTest::newRow("encoded slash") << "https://h/x/..%2Fevil.srs" << "";
    QTest::newRow("encoded backslash") << "https://h/x/a%5Cb.srs" << "";
    QTest::newRow("no path") << "https://h" << "";
    QTest::newRow("empty") << "" << "";
}

void TstConfigHelper::localFileNames()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    const auto got = RuleSetHelper::localFileName({{"type", "remote"}, {"url", url.toStdString()}});
    QCOMPARE(got.value_or(QString()), name);
    QVERIFY(!RuleSetHelper::localFileName({{"url", 7}}));
}

void TstConfigHelper::severalHeaderValues_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("several");
    QTest::newRow("one") << QByteArray("\"abc\"") << false;
    QTest::newRow("weak with comma inside") << QByteArray("W/\"a,b\"") << false;
    QTest::newRow("escaped quote") << QByteArray("\"a\\\",b\"") << false;
    QTest::newRow("two joined") << QByteArray("\"a\", \"b\"") << true;
    QTest::newRow("empty") << QByteArray() << false;
}

void TstConfigHelper::severalHeaderValues()
{
    QFETCH(QByteArray, header);
    QFETCH(bool, several);
    QCOMPARE(RuleSetHelper::hasSeveralValues(header), several);
}

void TstConfigHelper::demoConfigPointsAtSeededFiles()
{
    Json doc = demoConfig();
    QVERIFY(doc.is_object());
    const QString out = run(ConfigHelper::buildServiceConfig(b64(doc), QStringLiteral("SG")));
    const auto result = ConfigHelper::decode(out);
    QVERIFY(result);
    QCOMPARE(js((*result)["outbounds"][0]["default"]), js(Json("SG")));
    const Json &sent = (*result)["route"]["rule_set"];
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const Json &rs = sent[i];
        const std::string tag = rs["tag"];
        QCOMPARE(js(rs["type"]), js(Json("local")));
        QCOMPARE(js(rs["path"]), js(Json("rules/" + tag + ".srs")));
        QVERIFY(!rs.contains("url") && !rs.contains("download_detour") && !rs.contains("update_interval"));
        QCOMPARE(js(rs["format"]), js(Json("binary")));
        // The build's default lists the local service's own URLs; each seeded file
        // records the one it stands for.
        const QString url = QString::fromStdString(doc["route"]["rule_set"][i]["url"].get<std::string>());
        QVERIFY(RuleSetHelper::isAssetUrl(url));
        const QString name = QString::fromStdString(tag) + ".srs";
        QCOMPARE(readBytes(rulePath(name)), assetBytes(name));
        QCOMPARE(RuleSetHelper::recordedOrigin(m_rules->path(), name).value_or(QString()), url);
        QVERIFY(!QFile::exists(rulePath(name + ".seed")));
    }
    // Everything but the rewritten rule sets and the default came through as it was.
    Json back = *result;
    back["outbounds"][0]["default"] = doc["outbounds"][0]["default"];
    back["route"]["rule_set"] = doc["route"]["rule_set"];
    QCOMPARE(js(back), js(doc));

    // Run again on the result: nothing left to change, so the very text comes back.
    QCOMPARE(run(ConfigHelper::buildServiceConfig(out, QStringLiteral("SG"))), out);
}

void TstConfigHelper::onlyFilesWithTheMagicAndFourBytesGoLocal()
{
    writeRule("three.srs", "SRS", "https://h/three.srs");
    writeRule("other.srs", "XRS\x01 rest", "https://h/other.srs");
    writeRule("good.srs", "SRS\x02", "https://h/good.srs");
    const Json doc = withRuleSets({remote("three", "https://h/three.srs"), remote("other", "https://h/other.srs"),
                                   remote("good", "https://h/good.srs"), Json("not an object"),
                                   {{"type", "local"}, {"tag", "l"}, {"path", "rules/x.srs"}}});
    const auto result = ConfigHelper::decode(run(ConfigHelper::applyLocalRuleSets(b64(doc))));
    QVERIFY(result);
    const Json &sets = (*result)["route"]["rule_set"];
    QCOMPARE(js(sets[0]), js(doc["route"]["rule_set"][0]));
    QCOMPARE(js(sets[1]), js(doc["route"]["rule_set"][1]));
    QCOMPARE(js(sets[2]), js(Json({{"type", "local"}, {"tag", "good"}, {"format", "binary"}, {"path", "rules/good.srs"}})));
    QCOMPARE(js(sets[3]), js(Json("not an object")));
    QCOMPARE(js(sets[4]), js(doc["route"]["rule_set"][4]));
    // No asset by those names: the broken files were left as they were.
    QCOMPARE(readBytes(rulePath("three.srs")), QByteArray("SRS"));
}

void TstConfigHelper::unsafeAndForeignNamesStayRemote()
{
    const Json doc = withRuleSets({remote("up", "https://h/x/..%2Fgeoip-cn.srs"), remote("json", "https://h/geoip-cn.json"),
                                   remote("dots", "https://h/..geoip-cn.srs")});
    const QString input = b64(doc);
    QCOMPARE(run(ConfigHelper::applyLocalRuleSets(input)), input);
    QCOMPARE(QDir(m_rules->path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    QVERIFY(RuleSetHelper::urlMap().empty());
    QVERIFY(!m_prefs->contains(RuleSetHelper::kUrlsKey));
}

void TstConfigHelper::noRulesFolderKeepsEverythingRemote()
{
    m_haveDir = false;
    const QString input = b64(demoConfig());
    QCOMPARE(run(ConfigHelper::applyLocalRuleSets(input)), input);
    // The answer is kept for the process: a folder appearing later changes nothing.
    m_haveDir = true;
    QCOMPARE(run(ConfigHelper::applyLocalRuleSets(input)), input);
    QVERIFY(!run(RuleSetHelper::ruleSetDir()));
}

void TstConfigHelper::urlMapRoundTrip()
{
    const Json doc = withRuleSets({remote("a", "https://h/1/a.srs"), remote("b", "https://h/b.srs"),
                                   {{"type", "local"}, {"url", "https://h/1/a.srs"}}});
    run(ConfigHelper::applyLocalRuleSets(b64(doc)));
    const RuleSetHelper::UrlMap expected{{"a.srs", "https://h/1/a.srs"}, {"b.srs", "https://h/b.srs"}};
    QVERIFY(RuleSetHelper::urlMap() == expected);
    const QString stored = QString::fromUtf8(R"({"a.srs":"https://h/1/a.srs","b.srs":"https://h/b.srs"})");
    QCOMPARE(*m_prefs->getString(RuleSetHelper::kUrlsKey), stored);
    QVERIFY(RuleSetHelper::loadUrlMap() == expected);

    // Only text pairs survive a load; anything else reads as no map.
    m_prefs->setString(RuleSetHelper::kUrlsKey, R"({"a.srs":"u","":"v","c.srs":3,"d.srs":""})");
    QVERIFY(RuleSetHelper::loadUrlMap() == RuleSetHelper::UrlMap({{"a.srs", "u"}}));
    m_prefs->setString(RuleSetHelper::kUrlsKey, "[1]");
    QVERIFY(RuleSetHelper::loadUrlMap().empty());

    // An empty map from a configuration without rule sets replaces memory, not the store.
    run(ConfigHelper::applyLocalRuleSets(b64({{"log", {}}})));
    QVERIFY(RuleSetHelper::urlMap().empty());
    QCOMPARE(*m_prefs->getString(RuleSetHelper::kUrlsKey), QStringLiteral("[1]"));
}

void TstConfigHelper::ruleSetNames_data()
{
    QTest::addColumn<QString>("ruleSets"); // the "rule_set" list, as JSON
    QTest::addColumn<QString>("files");     // valid rule-set files in the folder beforehand: name -> origin
    QTest::addColumn<QStringList>("local"); // per element: the file it reads, empty for as written
    QTest::addColumn<QString>("urlMap");    // the stored map; empty for none
    QTest::addColumn<QString>("collided");  // the names the log gives, empty for no line

    // The seed files ship as geoip-cn.srs and geosite-cn.srs, for rules.example.net/sing.
    QTest::newRow("unique names, seeded")
        << R"([{"type":"remote","tag":"ip","url":"https://rules.example.net/sing/geoip-cn.srs"},
               {"type":"remote","tag":"site","url":"https://rules.example.net/sing/geosite-cn.srs"}])"
        << "{}" << QStringList{"geoip-cn.srs", "geosite-cn.srs"}
        << R"({"geoip-cn.srs":"https://rules.example.net/sing/geoip-cn.srs","geosite-cn.srs":"https://rules.example.net/sing/geosite-cn.srs"})"
        << "";
    QTest::newRow("one name from two folders of one host")
        << R"([{"type":"remote","tag":"geoip-cn","url":"https://r.example/geoip/cn.srs"},
               {"type":"remote","tag":"ads","url":"https://r.example/geosite/ads.srs"},
               {"type":"remote","tag":"geosite-cn","url":"https://r.example/geosite/cn.srs"}])"
        << R"({"cn.srs":"https://r.example/geosite/cn.srs","ads.srs":"https://r.example/geosite/ads.srs"})"
        << QStringList{"", "ads.srs", ""} << R"({"ads.srs":"https://r.example/geosite/ads.srs"})" << R"("cn.srs")";
    QTest::newRow("a seed's name from two folders")
        << R"([{"type":"remote","tag":"a","url":"https://rules.example.net/sing/geoip-cn.srs"},
               {"type":"remote","tag":"b","url":"https://r.example/v2/geoip-cn.srs"}])"
        << "{}" << QStringList{"", ""} << "" << R"("geoip-cn.srs")";
    QTest::newRow("the same URL twice")
        << R"([{"type":"remote","tag":"a","url":"https://r.example/geoip/cn.srs"},
               {"type":"remote","tag":"b","url":"https://r.example/geoip/cn.srs"}])"
        << R"({"cn.srs":"https://r.example/geoip/cn.srs"})" << QStringList{"cn.srs", "cn.srs"}
        << R"({"cn.srs":"https://r.example/geoip/cn.srs"})" << "";
    QTest::newRow("a later element of the same name")
        << R"([{"type":"remote","tag":"a","url":"https://r.example/a.srs"},
               {"type":"remote","tag":"b","url":"https://r.example/b.srs"},
               {"type":"local","tag":"c","path":"x/a.srs","url":"https://mirror.example/a.srs"}])"
        << R"({"a.srs":"https://r.example/a.srs","b.srs":"https://r.example/b.srs"})" << QStringList{"", "b.srs", ""}
        << R"({"b.srs":"https://r.example/b.srs"})" << R"("a.srs")";
    QTest::newRow("names that differ in case only")
        << R"([{"type":"remote","tag":"a","url":"https://r.example/geoip/CN.srs"},
               {"type":"remote","tag":"b","url":"https://r.example/geosite/cn.srs"}])"
        << R"({"CN.srs":"https://r.example/geoip/CN.srs","cn.srs":"https://r.example/geosite/cn.srs"})"
        << QStringList{"", ""} << "" << R"("CN.srs", "cn.srs")";
}

void TstConfigHelper::ruleSetNames()
{
    QFETCH(QString, ruleSets);
    QFETCH(QString, files);
    QFETCH(QStringList, local);
    QFETCH(QString, urlMap);
    QFETCH(QString, collided);

    const Json before = Json::parse(files.toStdString());
    for (const auto &[name, origin] : before.items())
        writeRule(QString::fromStdString(name), "SRS\x01 rules", origin.get<std::string>());
    if (!collided.isEmpty())
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("one file name from different URLs: " + QRegularExpression::escape(collided) + "$"));
    const Json doc = withRuleSets(Json::parse(ruleSets.toStdString()));
    const auto result = ConfigHelper::decode(run(ConfigHelper::applyLocalRuleSets(b64(doc))));
    QVERIFY(result);

    // What the core gets: each rule set local on its own file, or as the service wrote it.
    const Json &sent = (*result)["route"]["rule_set"];
    const Json &written = doc["route"]["rule_set"];
    QCOMPARE(int(sent.size()), local.size());
    for (int i = 0; i < local.size(); ++i) {
        Json expected = written[i];
        if (!local[i].isEmpty()) {
            expected["type"] = "local";
            expected["path"] = ("rules/" + local[i]).toStdString();
            expected.erase("url");
        }
        QCOMPARE(js(sent[i]), js(expected));
    }
    for (const QString &name : local)
        if (!name.isEmpty())
            QVERIFY(RuleSetHelper::hasMagic(readBytes(rulePath(name))));
    // A name no rule set may use is not seeded either.
    if (before.empty() && local.count(QString()) == local.size())
        QCOMPARE(QDir(m_rules->path()).entryList(QDir::Files | QDir::Hidden).size(), 0);

    // The refresh downloads exactly what the map names.
    QCOMPARE(m_prefs->getString(RuleSetHelper::kUrlsKey).value_or(QString()), urlMap);
    RuleSetHelper::UrlMap expectedMap;
    const Json stored = urlMap.isEmpty() ? Json::object() : Json::parse(urlMap.toStdString());
    for (const auto &[name, url] : stored.items())
        expectedMap.emplace_back(QString::fromStdString(name), QString::fromStdString(url.get<std::string>()));
    QVERIFY(RuleSetHelper::urlMap() == expectedMap);
}

void TstConfigHelper::aFileStandsOnlyForItsUrl_data()
{
    QTest::addColumn<QStringList>("earlier"); // URLs of a configuration connected and refreshed before
    QTest::addColumn<QString>("files");       // files written next, records left alone: name -> "asset" or bytes
    QTest::addColumn<QStringList>("urls");    // this configuration's remote rule sets
    QTest::addColumn<QStringList>("first");   // per rule set on the first connect: "local" or "remote"
    QTest::addColumn<QStringList>("etags");   // per rule set: the URL whose ETag its refresh sends, empty for none

    const QString ads = QString::fromStdString(assetUrl("geosite-category-ads-all.srs"));
    QTest::newRow("a name another URL left")
        << QStringList{"@/geosite/cn.srs"} << "{}" << QStringList{"@/geoip/cn.srs"} << QStringList{"remote"}
        << QStringList{""};
    QTest::newRow("another publisher's list under a shipped name")
        << QStringList() << "{}" << QStringList{"@/regional/geosite-category-ads-all.srs"} << QStringList{"remote"}
        << QStringList{""};
    QTest::newRow("the shipped copy, then another publisher's list")
        << QStringList{ads} << "{}" << QStringList{"@/regional/geosite-category-ads-all.srs"} << QStringList{"remote"}
        << QStringList{""};
    // The shipped copy carries no ETag of any download.
    QTest::newRow("a listed URL on a fresh profile")
        << QStringList() << "{}" << QStringList{ads} << QStringList{"local"} << QStringList{""};
    QTest::newRow("the same URL again")
        << QStringList{"@/geosite/cn.srs"} << "{}" << QStringList{"@/geosite/cn.srs"} << QStringList{"local"}
        << QStringList{"@/geosite/cn.srs"};
    // A 304 would keep the broken copy for good.
    QTest::newRow("the same URL again, its file broken since")
        << QStringList{"@/geosite/cn.srs"} << R"({"cn.srs":"SRS"})" << QStringList{"@/geosite/cn.srs"}
        << QStringList{"remote"} << QStringList{""};
    QTest::newRow("files without records")
        << QStringList()
        << R"({"geoip-cn.srs":"asset","geosite-cn.srs":"SRS an older download","cn.srs":"SRS legacy"})"
        << QStringList{QString::fromStdString(assetUrl("geoip-cn.srs")), QString::fromStdString(assetUrl("geosite-cn.srs")),
                       "@/geoip/cn.srs"}
        << QStringList{"local", "remote", "remote"} << QStringList{"", "", ""};
}

void TstConfigHelper::aFileStandsOnlyForItsUrl()
{
    QFETCH(QStringList, earlier);
    QFETCH(QString, files);
    QFETCH(QStringList, urls);
    QFETCH(QStringList, first);
    QFETCH(QStringList, etags);
    for (QString &url : earlier)
        url = expand(url);
    for (QString &url : urls)
        url = expand(url);

    if (!earlier.isEmpty()) {
        serveLists(earlier);
        run(ConfigHelper::buildServiceConfig(b64(connect(earlier)), std::nullopt));
        runVoid(RuleSetHelper::refreshInBackground());
        QCOMPARE(m_service->requests().size(), earlier.size());
        m_clock->advance(24h);
    }
    const Json legacy = Json::parse(files.toStdString());
    for (const auto &[name, bytes] : legacy.items()) {
        const QString file = QString::fromStdString(name);
        writeBytes(rulePath(file), bytes == "asset" ? assetBytes(file) : QByteArray::fromStdString(bytes));
    }
    const Json doc = connect(urls);
    const Json &written = doc["route"]["rule_set"];
    QStringList names;
    QList<QByteArray> before;
    for (const Json &ruleSet : written) {
        names << RuleSetHelper::localFileName(ruleSet).value_or(QString());
        before << readBytes(rulePath(names.constLast()));
        // An ETag under every name, of a download that is not the file's.
        if (!m_prefs->contains(RuleSetHelper::kEtagKeyPrefix + names.constLast()))
            m_prefs->setString(RuleSetHelper::kEtagKeyPrefix + names.constLast(), "\"left over\"");
    }
    const auto asLocal = [](Json ruleSet, const QString &name) {
        ruleSet["type"] = "local";
        ruleSet["path"] = ("rules/" + name).toStdString();
        ruleSet.erase("url");
        ruleSet.erase("download_detour");
        ruleSet.erase("update_interval");
        return ruleSet;
    };

    // The first connect: local only on a file that came from the rule set's own URL;
    // any other stays remote, value for value, its file untouched.
    auto sent = ConfigHelper::decode(run(ConfigHelper::buildServiceConfig(b64(doc), std::nullopt)));
    QVERIFY(sent);
    for (int i = 0; i < urls.size(); ++i) {
        const Json &got = (*sent)["route"]["rule_set"][i];
        if (first[i] == QLatin1String("remote")) {
            QCOMPARE(js(got), js(written[i]));
            QCOMPARE(readBytes(rulePath(names[i])), before[i]);
        } else {
            QCOMPARE(js(got), js(asLocal(written[i], names[i])));
            QCOMPARE(readBytes(rulePath(names[i])), before[i].isEmpty() ? assetBytes(names[i]) : before[i]);
        }
    }

    // The refresh fetches every URL into its file, sending an ETag only for its own copy.
    m_service->clearLog();
    serveLists(urls);
    runVoid(RuleSetHelper::refreshInBackground());
    QCOMPARE(m_service->requests().size(), urls.size());
    for (int i = 0; i < urls.size(); ++i) {
        const auto request = std::find_if(m_service->requests().cbegin(), m_service->requests().cend(),
                                          [&](const LoggedRequest &r) { return r.route == routeOf(urls[i]); });
        QVERIFY(request != m_service->requests().cend());
        QCOMPARE(request->header("if-none-match"), etags[i].isEmpty() ? QByteArray() : etagOf(expand(etags[i])));
    }

    // The next connect: each rule set local on its own list.
    sent = ConfigHelper::decode(run(ConfigHelper::buildServiceConfig(b64(doc), std::nullopt)));
    QVERIFY(sent);
    for (int i = 0; i < urls.size(); ++i) {
        QCOMPARE(js((*sent)["route"]["rule_set"][i]), js(asLocal(written[i], names[i])));
        QCOMPARE(readBytes(rulePath(names[i])), listOf(urls[i]));
        QCOMPARE(RuleSetHelper::recordedOrigin(m_rules->path(), names[i]).value_or(QString()), urls[i]);
        QCOMPARE(m_prefs->getString(RuleSetHelper::kEtagKeyPrefix + names[i]).value_or(QString()),
                 QString::fromUtf8(etagOf(urls[i])));
    }
}

void TstConfigHelper::refreshOncePerDayWithEtag()
{
    const QString name = QStringLiteral("geoip-cn.srs");
    writeBytes(rulePath(name), "SRS\x01old");
    RuleSetHelper::setUrlMap({{name, QString::fromStdString(ruleUrl(name))}});

    ScriptedReply fresh = ScriptedReply::raw(200, "SRS\x01new", "application/octet-stream");
    fresh.headers = {{"ETag", "\"v1\""}};
    scriptRule(name, fresh);
    runVoid(RuleSetHelper::refreshInBackground());
    QCOMPARE(readBytes(rulePath(name)), QByteArray("SRS\x01new"));
    QCOMPARE(*m_prefs->getString(RuleSetHelper::kEtagKeyPrefix + name), QStringLiteral("\"v1\""));
    QCOMPARE(*m_prefs->getInt(RuleSetHelper::kLastRefreshKey), m_clock->wallMillis());
    QVERIFY(!m_service->requests().constLast().hasHeader("if-none-match"));
    QVERIFY(!QFile::exists(rulePath(name + ".new")));

    m_clock->advance(23h);
    runVoid(RuleSetHelper::refreshInBackground());
    QCOMPARE(ruleRequests(name), 1);

    m_clock->advance(1h);
    scriptRule(name, ScriptedReply::raw(304, {}, "application/octet-stream"));
    runVoid(RuleSetHelper::refreshInBackground());
    QCOMPARE(ruleRequests(name), 2);
    QCOMPARE(m_service->requests().constLast().header("if-none-match"), QByteArray("\"v1\""));
    QCOMPARE(readBytes(rulePath(name)), QByteArray("SRS\x01new"));
    QCOMPARE(*m_prefs->getString(RuleSetHelper::kEtagKeyPrefix + name), QStringLiteral("\"v1\""));
    QCOMPARE(*m_prefs->getInt(RuleSetHelper::kLastRefreshKey), m_clock->wallMillis());

    // A 200 without an ETag replaces the file and forgets the old ETag.
    m_clock->advance(24h);
    scriptRule(name, ScriptedReply::raw(200, "SRS\x01newer", "application/octet-stream"));
    runVoid(RuleSetHelper::refreshInBackground());
    QCOMPARE(readBytes(rulePath(name)), QByteArray("SRS\x01newer"));
    QVERIFY(!m_prefs->contains(RuleSetHelper::kEtagKeyPrefix + name));

    // Two ETag values: the file is replaced, the stored ETag is not touched.
    m_prefs->setString(RuleSetHelper::kEtagKeyPrefix + name, "\"kept\"");
    m_clock->advance(24h);
    ScriptedReply doubled = ScriptedReply::raw(200, "SRS\x01twice", "application/octet-stream");
    doubled.headers = {{"ETag", "\"a\""}, {"ETag", "\"b\""}};
    scriptRule(name, doubled);
    runVoid(RuleSetHelper::refreshInBackground());
    QCOMPARE(readBytes(rulePath(name)), QByteArray("SRS\x01twice"));
    QCOMPARE(*m_prefs->getString(RuleSetHelper::kEtagKeyPrefix + name), QStringLiteral("\"kept\""));
}

void TstConfigHelper::refreshAnswersLeaveFilesAlone()
{
    const QStringList names{"a.srs", "b.srs", "c.srs", "d.srs"};
    RuleSetHelper::UrlMap map;
    for (const QString &n : names) {
        writeBytes(rulePath(n), "SRS\x01keep");
        m_prefs->setString(RuleSetHelper::kEtagKeyPrefix + n, "\"e\"");
        map.emplace_back(n, QString::fromStdString(ruleUrl(n)));
    }
    scriptRule("a.srs", ScriptedReply::raw(200, "PK\x03\x04 not a rule set", "application/octet-stream"));
    scriptRule("b.srs", ScriptedReply::raw(200, "SRS", "application/octet-stream"));
    scriptRule("c.srs", ScriptedReply::raw(404, "missing", "text/plain"));
    scriptRule("d.srs", ScriptedReply::reset());
    runVoid(RuleSetHelper::refreshIfDue(map));
    for (const QString &n : names) {
        QCOMPARE(readBytes(rulePath(n)), QByteArray("SRS\x01keep"));
        QCOMPARE(*m_prefs->getString(RuleSetHelper::kEtagKeyPrefix + n), QStringLiteral("\"e\""));
        // Qt resends an idempotent GET once after a reset connection.
        QVERIFY(n == QLatin1String("d.srs") ? ruleRequests(n) >= 1 : ruleRequests(n) == 1);
    }
    // The run completed, so its time is stored even though no file changed.
    QCOMPARE(*m_prefs->getInt(RuleSetHelper::kLastRefreshKey), m_clock->wallMillis());
    QVERIFY(!RuleSetHelper::isRefreshRunning());
}

void TstConfigHelper::refreshSkipsPlainHttpAndRunsWithFutureStamp()
{
    LocalService plain;
    QVERIFY(plain.listen());
    plain.setDemoData(false);
    const QString name = QStringLiteral("p.srs");
    plain.script("GET", "/rules/p.srs", ScriptedReply::raw(200, "SRS\x01plain", "application/octet-stream"));
    scriptRule("q.srs", ScriptedReply::raw(200, "SRS\x01tls", "application/octet-stream"));
    // A stamp in the future (the clock was set back) does not hold the refresh off.
    m_prefs->setInt(RuleSetHelper::kLastRefreshKey, m_clock->wallMillis() + 3'600'000);
    runVoid(RuleSetHelper::refreshIfDue(
        {{name, plain.baseUrl() + "/rules/p.srs"}, {"q.srs", QString::fromStdString(ruleUrl("q.srs"))}}));
    QCOMPARE(plain.count("GET", "/rules/p.srs"), 0);
    QVERIFY(!QFile::exists(rulePath(name)));
    QCOMPARE(readBytes(rulePath("q.srs")), QByteArray("SRS\x01tls"));
}

void TstConfigHelper::refreshWithoutUrlsDoesNothing()
{
    runVoid(RuleSetHelper::refreshInBackground());
    QVERIFY(!m_prefs->contains(RuleSetHelper::kLastRefreshKey));
    QCOMPARE(m_service->requests().size(), 0);

    // An empty map in memory falls back to the stored one.
    const QString name = QStringLiteral("s.srs");
    m_prefs->setString(RuleSetHelper::kUrlsKey,
                       QString::fromStdString(Json({{name.toStdString(), ruleUrl(name)}}).dump()));
    scriptRule(name, ScriptedReply::raw(200, "SRS\x01stored", "application/octet-stream"));
    runVoid(RuleSetHelper::refreshInBackground());
    QCOMPARE(readBytes(rulePath(name)), QByteArray("SRS\x01stored"));
}

void TstConfigHelper::hostilePeerNeverBlocksARefresh_data()
{
    QTest::addColumn<HostileService::Mode>("mode");
    using M = HostileService::Mode;
    QTest::newRow("no answer") << M::silent;
    QTest::newRow("head dripped") << M::drippedHead;
    QTest::newRow("stall after the head") << M::stallAfterHead;
    QTest::newRow("reset after the head") << M::resetAfterHead;
    QTest::newRow("body shorter than its length") << M::shortBody;
    QTest::newRow("100 MB announced") << M::hugeBody;
    QTest::newRow("100 MB without a length") << M::hugeUnannounced;
}

void TstConfigHelper::hostilePeerNeverBlocksARefresh()
{
    QFETCH(HostileService::Mode, mode);
    HostileService peer(mode);
    peer.setDripInterval(300ms);
    QVERIFY(peer.listenTls(m_certs.leaf, m_certs.leafKey));
    const QString name = QStringLiteral("geosite-cn.srs");
    writeBytes(rulePath(name), "SRS\x01kept");
    const QString hostileUrl = peer.baseUrl() + QStringLiteral("/rules/") + name;

    const qint64 start = m_clock->monotonicMillis();
    const auto out = runAgainst(peer, completion(RuleSetHelper::refreshIfDue({{name, hostileUrl}})), *m_clock);
    QVERIFY2(out.done, "the refresh never ended");
    QVERIFY(m_clock->monotonicMillis() - start
            <= std::chrono::milliseconds(RuleSetHelper::kHeadTimeout + RuleSetHelper::kBodyTimeout).count());
    // The file stands, the flag is down, and far less than 100 MB came in.
    QCOMPARE(readBytes(rulePath(name)), QByteArray("SRS\x01kept"));
    QVERIFY(!RuleSetHelper::isRefreshRunning());
    QVERIFY(!QFile::exists(rulePath(name + ".new")));
    QVERIFY2(peer.bodyBytesWritten() < RuleSetHelper::kBodyLimit + 16 * 1024 * 1024,
             qPrintable(QString::number(peer.bodyBytesWritten())));

    // The next day's refresh runs as if nothing had happened.
    m_clock->advance(24h);
    scriptRule(name, ScriptedReply::raw(200, "SRS\x01fresh", "application/octet-stream"));
    runVoid(RuleSetHelper::refreshIfDue({{name, QString::fromStdString(ruleUrl(name))}}));
    QCOMPARE(readBytes(rulePath(name)), QByteArray("SRS\x01fresh"));
}

QTEST_GUILESS_MAIN(TstConfigHelper)
#include "tst_confighelper.moc"
