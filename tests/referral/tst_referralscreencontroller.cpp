// The referral screen's and the share-bonus dialog's controllers against the local
// service on virtual time, with fake share-sheet, launcher and gallery channels: what
// each tab loads and when, the links, copying and sharing with their banners, the
// gallery save's refusals, and the dialog's shares, flag and claim.

#include "referralscreencontroller.h"
#include "referraltestsupport.h"
#include "sharebonusdialogcontroller.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>

#include <tuple>

Q_DECLARE_METATYPE(ScriptedReply)

using namespace std::chrono_literals;

namespace {

const QString kWebsite = QStringLiteral("https://www.vantorel.test");

} // namespace

class TstReferralScreenController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qputenv("VANTOREL_WEBSITE_URL", kWebsite.toUtf8()); }
    void init();
    void cleanup();

    void tabsLoadOncePerOpening();
    void refreshForcesOnlyTheCommissions();
    void signedOutLoadsNothing();
    void outageNeverReadsAsDefaults_data();
    void outageNeverReadsAsDefaults();
    void linksOfTheDemoMember();
    void posterWaitsForItsBonusDays();
    void copyAndShareTheLink_data();
    void copyAndShareTheLink();
    void gallerySaveRefusals_data();
    void gallerySaveRefusals();

    void dialogShares_data();
    void dialogShares();
    void dialogCodeFallbacks_data();
    void dialogCodeFallbacks();

private:
    int count(const char *method, const char *route) const { return m_world->api->count(method, route); }
    QString banner() const { return m_banners->banner(*m_world->clock); }
    ReferralScreenController *makeScreen()
    {
        auto *screen = new ReferralScreenController(m_banners->root);
        screen->setApiProvider(m_world->provider);
        screen->setPlatform(m_channels->platform.get());
        return screen;
    }

    ShopWorld *m_world = nullptr;
    std::unique_ptr<FakeChannels> m_channels;
    std::unique_ptr<BannerRoot> m_banners;
};

void TstReferralScreenController::init()
{
    m_world = new ShopWorld;
    m_world->makeProvider();
    // The throttles keep their taps for the process; every test starts later.
    static int round = 0;
    m_world->clock->advance(std::chrono::hours(++round));
    m_channels = std::make_unique<FakeChannels>();
    m_banners = std::make_unique<BannerRoot>();
    ShareBonusFlag::instance().consume();
}

void TstReferralScreenController::cleanup()
{
    m_banners.reset();
    QTest::qWait(20);
    m_channels.reset();
    m_world->end();
}

void TstReferralScreenController::tabsLoadOncePerOpening()
{
    ReferralScreenController *screen = makeScreen();
    m_world->run(screen->loadTab(ReferralScreenController::Overview));
    QCOMPARE(count("GET", "/affiliate"), 1);
    QCOMPARE(count("GET", "/public/rule"), 1);
    QCOMPARE(screen->loadedTabs(), (QSet<int>{0}));

    // Rewards: the rules (the kept document), the downline and the statistics; not the
    // affiliate information again.
    m_world->run(screen->loadTab(ReferralScreenController::Rewards));
    QCOMPARE(count("GET", "/affiliate"), 1);
    QCOMPARE(count("POST", "/affiliate"), 1);
    QCOMPARE(count("GET", "/commission"), 1);
    QCOMPARE(count("GET", "/public/rule"), 1);
    QCOMPARE(screen->loadedTabs(), (QSet<int>{0, 1, 2}));
    QCOMPARE(screen->commissionLevels().size(), 2); // tier 2 of three rates
    QVERIFY(screen->showNextTier());

    const int before = m_world->api->requests().size();
    m_world->run(screen->loadTab(ReferralScreenController::Network));
    m_world->run(screen->loadTab(ReferralScreenController::Overview));
    QCOMPARE(m_world->api->requests().size(), before);
    QCOMPARE(screen->networkRows().size(), 10);

    m_world->run(screen->loadTab(ReferralScreenController::Earnings));
    QCOMPARE(count("POST", "/commission"), 1);
    QCOMPARE(screen->historyCount(), 12);
    QCOMPARE(screen->historyRows().size(), 10);

    // A new opening loads again (the service's slots still answer the affiliate).
    ReferralScreenController *again = makeScreen();
    m_world->run(again->loadTab(ReferralScreenController::Overview));
    QCOMPARE(again->loadedTabs(), (QSet<int>{0}));
}

void TstReferralScreenController::refreshForcesOnlyTheCommissions()
{
    ReferralScreenController *screen = makeScreen();
    m_world->run(screen->loadTab(ReferralScreenController::Overview));
    screen->selectTab(ReferralScreenController::Earnings);
    QTRY_VERIFY(screen->loadedTabs().contains(ReferralScreenController::Earnings));
    QCOMPARE(count("GET", "/commission") + count("POST", "/commission"), 2);

    m_world->run(screen->refreshFlow());
    QCOMPARE(count("GET", "/commission") + count("POST", "/commission"), 4);
    QCOMPARE(screen->loadedTabs(), (QSet<int>{3}));

    // On the overview within 300 s: the kept affiliate result, no request.
    screen->selectTab(ReferralScreenController::Overview);
    QTRY_VERIFY(screen->loadedTabs().contains(ReferralScreenController::Overview));
    m_world->run(screen->refreshFlow());
    QCOMPARE(count("GET", "/affiliate"), 1);

    // The period switch only changes what the summary shows.
    const int before = m_world->api->requests().size();
    QCOMPARE(screen->earningsAmount(), QStringLiteral("A$26.90"));
    screen->setPeriod(QStringLiteral("year"));
    QCOMPARE(screen->earningsAmount(), QStringLiteral("A$46.50"));
    QCOMPARE(screen->earningsLabel(), QStringLiteral("Total Earnings"));
    QCOMPARE(m_world->api->requests().size(), before);
}

void TstReferralScreenController::signedOutLoadsNothing()
{
    ReferralScreenController *screen = makeScreen();
    m_world->service->setAuthToken(std::nullopt);
    m_world->run(screen->loadTab(ReferralScreenController::Overview));
    m_world->run(screen->loadTab(ReferralScreenController::Earnings, true));
    QCOMPARE(m_world->api->requests().size(), 0);
    QVERIFY(screen->loadedTabs().isEmpty());
}

void TstReferralScreenController::outageNeverReadsAsDefaults_data()
{
    QTest::addColumn<ScriptedReply>("outage");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("told"); // a refusal reads in the service's own words
    const QString unreachable = QStringLiteral("Unable to connect to server");
    const QList<std::tuple<const char *, ScriptedReply, QString>> outages{
        {"gone", ScriptedReply::reset(), unreachable},
        {"refusing", ScriptedReply::envelope(503, "Maintenance", "null", 503), QStringLiteral("Maintenance")},
        {"held", ScriptedReply::hang(), unreachable}};
    for (const auto &[name, reply, text] : outages) {
        QTest::newRow(qPrintable(QStringLiteral("%1, nothing known").arg(QLatin1String(name)))) << reply << false << text;
        QTest::newRow(qPrintable(QStringLiteral("%1, figures known").arg(QLatin1String(name)))) << reply << true << text;
    }
}

// The service gone, refusing or held past its time-out: the tier and every tab's figures
// known stay, and a refresh asked for says it failed; with nothing known, each tab shows
// the loading state while its loads are out and then the failure, and the badge names no
// tier (the first tier is only the field's start value). Once the service answers, a
// refresh brings the member's tier and figures.
void TstReferralScreenController::outageNeverReadsAsDefaults()
{
    QFETCH(ScriptedReply, outage);
    QFETCH(bool, known);
    QFETCH(QString, told);
    const QList<int> tabs{ReferralScreenController::Overview, ReferralScreenController::Rewards,
                          ReferralScreenController::Network, ReferralScreenController::Earnings};
    const auto figuresShown = [](ReferralScreenController *screen) {
        QCOMPARE(screen->tierState(), QStringLiteral("known"));
        QCOMPARE(screen->tier().value("name").toString(), QStringLiteral("Silver"));
        QCOMPARE(screen->commissionLevels().size(), 2);
        QCOMPARE(screen->networkRows().size(), 10);
        QCOMPARE(screen->historyRows().size(), 10);
        QCOMPARE(screen->earningsAmount(), QStringLiteral("A$26.90"));
    };
    ReferralScreenController *screen = makeScreen();
    if (known) {
        for (int tab : tabs)
            m_world->run(screen->loadTab(tab));
        figuresShown(screen);
        // Past the kept affiliate result: the refresh asks again.
        m_world->clock->advance(301s);
    }
    const QList<std::pair<QByteArray, QByteArray>> routes{{"GET", "/affiliate"},   {"POST", "/affiliate"},
                                                          {"GET", "/commission"},  {"POST", "/commission"},
                                                          {"GET", "/public/rule"}};
    for (const auto &[method, route] : routes)
        m_world->api->script(method, route, outage, -1);

    for (int tab : tabs) {
        screen->selectTab(tab);
        const int before = m_world->api->requests().size();
        // Told once the first of the tab's loads has failed, within a request's time-out.
        QList<qint64> toldAt;
        const qint64 askedAt = m_world->clock->monotonicMillis();
        BannerHostModel *host = m_banners->host;
        const QMetaObject::Connection telling = connect(host, &BannerHostModel::bannerChanged, this, [&] {
            if (host->active() && !host->leaving() && host->message() == told)
                toldAt << m_world->clock->monotonicMillis() - askedAt;
        });
        auto refreshing = std::make_shared<Outcome<bool>>();
        // The service stopped until the look below: a quick failure cannot end the loads
        // before it.
        m_world->api->pause();
        collect(completion(screen->refreshFlow()), refreshing);
        // Out: a request sent, or one still out from the tab before that a load joined.
        const auto out = [this] {
            const ApiProvider *p = m_world->provider;
            return p->affiliateLoad().loading() || p->referralRulesLoad().loading() || p->downlineLoad().loading()
                   || p->commissionStatsLoad().loading() || p->commissionHistoryLoad().loading();
        };
        QTRY_VERIFY(refreshing->done || m_world->api->requests().size() > before || out());
        if (!refreshing->done) {
            // Out: the figures known, or the loading state; never a default tier.
            QCOMPARE(screen->tabState(), known ? QStringLiteral("list") : QStringLiteral("loading"));
            QVERIFY(screen->tier().value("name").toString() != QLatin1String("Bronze"));
        }
        m_world->api->resume();
        // Past every time-out on the virtual clock.
        QVERIFY(advanceUntil(*m_world->clock, [&refreshing] { return refreshing->done; }, 100));
        disconnect(telling);
        QCOMPARE(toldAt.size(), 1);
        QVERIFY2(toldAt.first() <= 30'000, qPrintable(QString::number(toldAt.first())));
        m_world->clock->advance(10s);
        if (known) {
            QCOMPARE(screen->tabState(), QStringLiteral("list"));
        } else {
            QCOMPARE(screen->tabState(), tab == ReferralScreenController::Overview && screen->codeUsable()
                                             ? QStringLiteral("list")
                                             : QStringLiteral("failed"));
            QCOMPARE(screen->tierState(), QStringLiteral("failed"));
            QCOMPARE(screen->tier().value("name").toString(), QStringLiteral("\u2014"));
        }
    }
    if (known)
        figuresShown(screen);

    // The service answers again: the retry on each tab brings its figures.
    m_world->api->clearScripts();
    for (int tab : tabs) {
        screen->selectTab(tab);
        m_world->run(screen->refreshFlow(), true);
        QCOMPARE(screen->tabState(), QStringLiteral("list"));
    }
    figuresShown(screen);
}

void TstReferralScreenController::linksOfTheDemoMember()
{
    ReferralScreenController *screen = makeScreen();
    // Before anything loaded: no code, so no link sections.
    QVERIFY(!screen->codeUsable());
    QCOMPARE(screen->shortLink(), QString());
    m_world->run(screen->loadTab(ReferralScreenController::Overview));
    QCOMPARE(screen->referralCode(), QStringLiteral("DEMO42"));
    QVERIFY(screen->codeUsable());
    QCOMPARE(screen->shortLink(), QStringLiteral("https://go.vantorel.invalid/12090205/DEMO42"));
    QCOMPARE(screen->websiteLink(), kWebsite + QStringLiteral("/r/DEMO42"));
    QCOMPARE(screen->posterLink(), screen->shortLink());
    QCOMPARE(screen->tier().value("name").toString(), QStringLiteral("Silver"));
}

// The poster's days come with the overview's own loads, not only with the shop's; until
// they are in, neither poster action runs, as it would send out the default offer.
void TstReferralScreenController::posterWaitsForItsBonusDays()
{
    m_world->api->script("GET", "/bonus", ShopWorld::held(m_world->demoReply("GET", "/bonus")));
    ReferralScreenController *screen = makeScreen();
    QVERIFY(m_world->provider->bonuses().isEmpty());
    screen->start();
    QTRY_COMPARE(m_world->api->heldCount(), 1);
    QVERIFY(!screen->posterReady());
    QCOMPARE(screen->posterDays(), 1);
    screen->sharePoster(nullptr);
    screen->savePoster();
    QTest::qWait(20);
    QVERIFY(m_channels->sharedTexts.isEmpty());
    QCOMPARE(banner(), QString());

    QCOMPARE(m_world->api->releaseHeld(), 1);
    QTRY_VERIFY(screen->posterReady());
    QCOMPARE(screen->posterDays(), 7);
    QVERIFY(screen->showPoster());
    QTRY_VERIFY(screen->loadedTabs().contains(ReferralScreenController::Overview));
    // Now the action runs; without a drawn poster it ends at the capture.
    screen->sharePoster(nullptr);
    QTRY_COMPARE(banner(), QStringLiteral("Unable to capture QR code"));

    // A refresh keeps the poster ready while its days load again.
    m_world->api->script("GET", "/bonus", ShopWorld::held(m_world->demoReply("GET", "/bonus")));
    screen->refresh();
    QTRY_COMPARE(m_world->api->heldCount(), 1);
    QVERIFY(screen->posterReady());
    m_world->api->releaseHeld();
}

void TstReferralScreenController::copyAndShareTheLink_data()
{
    QTest::addColumn<QString>("status"); // what the sheet answers; empty: an error
    QTest::addColumn<QString>("banner");
    QTest::newRow("the desktop copies") << "unavailable" << "Copied to clipboard";
    QTest::newRow("shared: no banner") << "shared" << "";
    QTest::newRow("the sheet fails") << "" << "Failed to share: sheet broke";
}

void TstReferralScreenController::copyAndShareTheLink()
{
    QFETCH(QString, status);
    QFETCH(QString, banner);
    ReferralScreenController *screen = makeScreen();
    m_world->run(screen->loadTab(ReferralScreenController::Overview));
    screen->copyCode();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("DEMO42"));
    QCOMPARE(this->banner(), QStringLiteral("Code copied!"));
    screen->copyLink(screen->websiteLink());
    QCOMPARE(QGuiApplication::clipboard()->text(), kWebsite + QStringLiteral("/r/DEMO42"));
    QCOMPARE(this->banner(), QStringLiteral("Link copied!"));

    m_world->clock->advance(3s);
    m_channels->shareStatus = status;
    m_world->run(screen->shareLinkText(screen->referralCode(), screen->shortLink(), QRectF(0, 0, 1, 1)));
    QCOMPARE(m_channels->sharedTexts,
             QStringList{QStringLiteral("Referral Code: DEMO42\nhttps://go.vantorel.invalid/12090205/DEMO42")});
    QCOMPARE(this->banner(), banner);
}

void TstReferralScreenController::gallerySaveRefusals_data()
{
    QTest::addColumn<bool>("access");
    QTest::addColumn<bool>("grants");
    QTest::addColumn<QString>("banner");
    QTest::newRow("no access, refused") << false << false << "Permission denied to save images";
    QTest::newRow("access granted, no poster drawn") << false << true << "Unable to capture QR code";
}

void TstReferralScreenController::gallerySaveRefusals()
{
    QFETCH(bool, access);
    QFETCH(bool, grants);
    QFETCH(QString, banner);
    ReferralScreenController *screen = makeScreen();
    m_channels->galleryAccess = access;
    m_channels->grantsAccess = grants;
    m_world->run(screen->savePosterToGallery(QStringLiteral("DEMO42")));
    QCOMPARE(this->banner(), banner);
    QVERIFY(m_channels->savedNames.isEmpty());
}

void TstReferralScreenController::dialogShares_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("sheet"); // the sheet's answer; empty: an error
    QTest::addColumn<bool>("launches");
    QTest::addColumn<QString>("url");   // launched, exactly
    QTest::addColumn<bool>("claimed");  // the flag and one claim
    QTest::addColumn<QString>("banner");

    const QString message = QStringLiteral(
        "Use%20my%20referral%20code%20DEMO42%3A%20download%20directly%20from%20https%3A%2F%2Fgo.vantorel.invalid%2F12090205%2FDEMO42"
        "%20or%20check%20official%20website%20https%3A%2F%2Fwww.vantorel.test%2Fr%2FDEMO42");
    QTest::newRow("WhatsApp") << 1 << "" << true << "https://wa.me/?text=" + message << true << "";
    QTest::newRow("Telegram") << 2 << "" << true
                              << "https://t.me/share/url?url=https%3A%2F%2Fgo.vantorel.invalid%2F12090205%2FDEMO42&text=" + message
                              << true << "";
    QTest::newRow("a refused launch") << 1 << "" << false << "https://wa.me/?text=" + message << false
                                      << "Could not open WhatsApp";
    QTest::newRow("the sheet cannot tell") << 0 << "unavailable" << true << "" << true << "";
    QTest::newRow("shared on the sheet") << 0 << "shared" << true << "" << true << "";
    QTest::newRow("the sheet dismissed") << 0 << "dismissed" << true << "" << false << "";
    QTest::newRow("the sheet fails") << 0 << "" << true << "" << false << "Could not open System";
}

void TstReferralScreenController::dialogShares()
{
    QFETCH(int, target);
    QFETCH(QString, sheet);
    QFETCH(bool, launches);
    QFETCH(QString, url);
    QFETCH(bool, claimed);
    QFETCH(QString, banner);
    m_channels->shareStatus = sheet;
    m_channels->launches = launches;
    auto *dialog = new ShareBonusDialogController(m_banners->root);
    dialog->setApiProvider(m_world->provider);
    dialog->setPlatform(m_channels->platform.get());
    dialog->setBonus(QVariantMap{{"days", 3}}); // no name: the share bonus
    int closes = 0;
    connect(dialog, &ShareBonusDialogController::closeRequested, this, [&closes] { ++closes; });

    m_world->run(dialog->shareTo(target));
    QCOMPARE(closes, 1);
    if (target == 0) {
        QTRY_COMPARE(m_channels->sharedTexts.size(), 1);
        QVERIFY(m_channels->sharedTexts.first().startsWith(QStringLiteral("Use my referral code DEMO42: download directly")));
    } else {
        QTRY_COMPARE(m_channels->launched, QStringList{url});
    }
    if (claimed) {
        QTRY_COMPARE(count("POST", "/bonus"), 1);
        QCOMPARE(m_world->last("POST", "/bonus").body, QByteArray(R"({"name":"share_bonus"})"));
        QTRY_VERIFY(!this->banner().isEmpty()); // claimed or not, the claim says so
    } else {
        QTRY_COMPARE(this->banner(), banner);
    }
    QTest::qWait(50);
    QCOMPARE(count("POST", "/bonus"), claimed ? 1 : 0);
    QCOMPARE(ShareBonusFlag::instance().shareJustHappened(), claimed);
}

void TstReferralScreenController::dialogCodeFallbacks_data()
{
    QTest::addColumn<QVariantMap>("user");
    QTest::addColumn<QString>("shared"); // the code in the message; empty: none found
    QTest::newRow("the user map's code while the affiliate fails") << QVariantMap{{"id", 1001}, {"code", " UCODE "}} << "UCODE";
    QTest::newRow("then its referral code") << QVariantMap{{"id", 1001}, {"code", "..."}, {"referral_code", "RCODE"}} << "RCODE";
    QTest::newRow("none") << QVariantMap{{"id", 1001}} << "";
}

void TstReferralScreenController::dialogCodeFallbacks()
{
    QFETCH(QVariantMap, user);
    QFETCH(QString, shared);
    m_world->service->setCurrentUser(user);
    auto &provider = *new ApiProvider(*m_world->service);
    m_world->api->script("GET", "/affiliate", ShopWorld::answer(500, "down", "null", 500), -1);
    // No short domain in the rule: the website link, the shorter message.
    m_world->api->script("GET", "/public/rule", ShopWorld::answer(0, "ok", R"({"rule":{"id":1}})"));
    auto *dialog = new ShareBonusDialogController(m_banners->root);
    dialog->setApiProvider(&provider);
    dialog->setPlatform(m_channels->platform.get());
    dialog->setBonus(QVariantMap{{"name", "share_bonus"}});
    int closes = 0;
    connect(dialog, &ShareBonusDialogController::closeRequested, this, [&closes] { ++closes; });
    m_world->run(dialog->shareTo(ShareBonusDialogController::SystemShare));
    QCOMPARE(closes, 1);
    if (shared.isEmpty()) {
        QCOMPARE(banner(), ShareBonusDialogController::kNoCodeText);
        QVERIFY(m_channels->sharedTexts.isEmpty());
        return;
    }
    QTRY_COMPARE(m_channels->sharedTexts,
                 QStringList{QStringLiteral("Use my referral code %1: check official website %2/r/%1").arg(shared, kWebsite)});
    // The claim after the share runs on after the dialog; it ends here, with its banner,
    // so it cannot replace the next row's.
    QTRY_VERIFY(!banner().isEmpty());
}

QTEST_MAIN(TstReferralScreenController)
#include "tst_referralscreencontroller.moc"
