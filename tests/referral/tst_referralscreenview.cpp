// The referral screen's view under the offscreen platform on a provider whose loads do
// nothing and whose fields a test fills: each tab loading, empty and filled, both
// overview layouts, a tier name with markup shown as it is; the poster rendered as the
// app renders it decodes to its link, and a long press saves it into the album; through
// the program's own share and gallery plug-ins, the shared and the saved poster carry
// the link at the poster's own size; at the widths users have, the links card's texts
// stand apart, the rewards tab draws its divider and icons, the level figures stand in
// one line and the period shows its entry; in either theme and in Arabic, the links
// card's copy and share buttons draw no box of their own and the closed period box takes
// the theme's colours; the links card and the share-bonus dialog in German and Arabic.

#include "contrastcheck.h"
#include "focuswalk.h"
#include "quicktestutil.h"
#include "restinglook.h"
#include "referrallinks.h"
#include "views/apptheme.h"
#include "referralscreencontroller.h"
#include "referraltestsupport.h"
#include "sharebonusdialogcontroller.h"
#include "views/toolkittexts.h"

#include "gallerysaver/gallerysaverplugin.h"
#include "share/shareplugin.h"

#include <QClipboard>
#include <QDirIterator>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>

Q_IMPORT_QML_PLUGIN(Vantorel_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Vantorel_ReferralPlugin)

using namespace std::chrono_literals;

namespace {

// The provider as the screen reads it, filled by the test; its loads change no field and
// end as the test chose: answered (what is held is known), failed, or still out.
class SeededProvider : public ApiProvider
{
public:
    using ApiProvider::ApiProvider;
    enum class Loads { answer, fail, hold };
    QCoro::Task<void> loadAffiliateInfo() override { co_return settle(m_affiliateLoad); }
    QCoro::Task<void> loadDownline() override { co_return settle(m_downlineLoad); }
    QCoro::Task<void> loadCommissions(bool) override
    {
        settle(m_commissionStatsLoad);
        settle(m_commissionHistoryLoad);
        co_return;
    }
    QCoro::Task<void> loadReferralStats() override { co_return settle(m_referralStatsLoad); }
    // The rules' load reads the commission statistics too.
    QCoro::Task<void> loadReferralRules() override
    {
        settle(m_referralRulesLoad);
        settle(m_commissionStatsLoad);
        co_return;
    }
    QCoro::Task<void> loadReferralShortDomains() override { co_return; }

    // How the next loads end; settled, the marks end that way now too.
    void setLoads(Loads loads, bool settled = true)
    {
        m_loads = loads;
        if (!settled)
            return;
        for (LoadMark *mark : {&m_affiliateLoad, &m_downlineLoad, &m_commissionStatsLoad, &m_commissionHistoryLoad,
                               &m_referralStatsLoad, &m_referralRulesLoad})
            settle(*mark);
    }

    void fill(const QString &code, const QStringList &domains)
    {
        m_affiliateCode = code;
        m_affiliateTier = 2;
        m_referralShortDomains = domains;
        m_firstCommissionRates = {0.2};
        QVariantList rows;
        for (const char *name : {"Bronze", "Silver", "<b>VIP</b>"})
            rows << QVariantMap{{"name", name},
                                {"direct_commission", 10},
                                {"indirect_commission", QVariantList{5, 2}},
                                {"threshold", QVariantMap{{"member", 10}, {"commission", 10000}}}};
        m_rewards = rows;
        QVariantList levels{QVariantList{}, QVariantList{}, QVariantList{}};
        for (int i = 0; i < 12; ++i) {
            QVariantList level = levels[i % 3].toList();
            level << QVariantMap{{"id", i}, {"count", i % 4}, {"commission", 100 * (i + 1)}};
            levels[i % 3] = level;
        }
        m_downlineData = QVariantMap{{"levels", 3}, {"downline", levels}};
        m_commissionStats = QVariantMap{{"total_earned", 4650}, {"this_month", 2690}, {"by_distance", QVariantMap{{"1", 2100}}}};
        QVariantList history;
        for (int i = 0; i < 12; ++i)
            history << QVariantMap{{"amount", 100 + i}, {"distance", i % 7 + 1}, {"created_at", "2024-03-05T23:30:00Z"}};
        m_commissionHistory = history;
        notify();
    }
    void setBusy(bool on) { setLoading(on); }

private:
    void settle(LoadMark &mark)
    {
        mark = LoadMark{};
        if (m_loads == Loads::answer)
            mark.learn();
        else if (m_loads == Loads::fail)
            mark.failed = true;
        else
            mark.begin();
        notify();
    }
    Loads m_loads = Loads::answer;
};

QString decode(const QByteArray &png)
{
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbarimg.isEmpty())
        return QStringLiteral("zbarimg not found");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("poster.png"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size())
        return QStringLiteral("could not write");
    file.close();
    QProcess zbar;
    zbar.start(zbarimg, {QStringLiteral("--quiet"), QStringLiteral("--raw"), path});
    if (!zbar.waitForFinished(30000)) {
        zbar.kill();
        zbar.waitForFinished();
        return QStringLiteral("zbarimg did not finish");
    }
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

} // namespace

class TstReferralScreenView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void tabsShowTheirStates_data();
    void tabsShowTheirStates();
    void networkCentresItsContent_data();
    void networkCentresItsContent();
    void loadingShowsTheSpinnerOnly();
    void outageSpeaksTheLocale_data();
    void outageSpeaksTheLocale();
    void overviewLayouts();
    void textsOfTheServiceArePlain();
    void posterDecodesToItsLink_data();
    void posterDecodesToItsLink();
    void longPressSavesThePoster_data();
    void longPressSavesThePoster();
    void linksCardTextsStandApart_data();
    void linksCardTextsStandApart();
    void rewardsDrawTheirDividerAndIcons();
    void levelFiguresStandInOneLine_data();
    void levelFiguresStandInOneLine();
    void periodSelectorShowsItsEntry_data();
    void periodSelectorShowsItsEntry();
    void linksCardButtonsShowWhatLiesUnder_data();
    void linksCardButtonsShowWhatLiesUnder();
    void periodBoxTakesTheTheme_data();
    void periodBoxTakesTheTheme();
    void summaryKeepsItsPadding_data();
    void summaryKeepsItsPadding();
    void levelBadgesShowOnTheCard_data();
    void levelBadgesShowOnTheCard();
    void sharedAndSavedPosterCarryTheLink();
    void linksCardInTheLocale_data();
    void linksCardInTheLocale();
    void shareBonusDialogSpeaksTheLocale_data();
    void shareBonusDialogSpeaksTheLocale();
    void tabsReadable_data();
    void tabsReadable();
    void keyboard_data();
    void keyboard();
    void ornamentsStayBehindTheCards_data();
    void ornamentsStayBehindTheCards();

private:
    bool load(bool mirrored = false, const char *locale = "en", QSize size = QSize(1100, 900), bool start = true)
    {
        const QByteArray qml = QByteArray("import Vantorel.L10n\nimport Vantorel.Referral\n")
                               + "Item {\n" + focuswalk::switchableLocale(locale, mirrored)
                               + "    ReferralScreen { objectName: \"screen\"; anchors.fill: parent }\n}\n";
        if (!m_scene->load(qml, size))
            return false;
        QQuickItem *view = m_scene->find(QStringLiteral("screen"));
        m_controller = view ? view->property("controller").value<ReferralScreenController *>() : nullptr;
        if (!m_controller)
            return false;
        m_controller->setPlatform(m_channels->platform.get());
        m_controller->setApiProvider(m_provider);
        // The app hands the screen its provider as it is made, before its start after
        // the first frame: here it comes later, so the start runs again.
        if (start)
            m_controller->start();
        return true;
    }
    QQuickItem *item(const QString &name) const { return m_scene->find(name); }
    bool shown(const QString &name) const
    {
        QQuickItem *i = item(name);
        return i && i->isVisible();
    }
    QString textOf(const QString &name) const
    {
        QQuickItem *i = item(name);
        return i ? i->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }

    bool loadAt(QSize size) { return load(false, "en", size); }
    // Whether something other than background is drawn in the scene rect.
    bool inked(const QRectF &area, const QColor &background) { return !m_scene->inkIn(area, background).isEmpty(); }

    ShopWorld *m_world = nullptr;
    SeededProvider *m_provider = nullptr;
    std::unique_ptr<FakeChannels> m_channels;
    std::unique_ptr<BannerRoot> m_banners;
    std::unique_ptr<QuickScene> m_scene;
    ReferralScreenController *m_controller = nullptr;
};

void TstReferralScreenView::init()
{
    qputenv("VANTOREL_WEBSITE_URL", "https://www.vantorel.test");
    m_world = new ShopWorld;
    m_provider = new SeededProvider(*m_world->service);
    m_channels = std::make_unique<FakeChannels>();
    m_banners = std::make_unique<BannerRoot>();
    m_scene = std::make_unique<QuickScene>();
    static int round = 0;
    m_world->clock->advance(std::chrono::hours(++round));
}

void TstReferralScreenView::cleanup()
{
    if (m_scene)
        QVERIFY2(m_scene->warnings.isEmpty(), qPrintable(m_scene->warnings.join('\n')));
    m_scene.reset();
    m_banners.reset();
    m_channels.reset();
    m_world->end();
}

void TstReferralScreenView::tabsShowTheirStates_data()
{
    QTest::addColumn<bool>("filled");
    QTest::newRow("empty") << false;
    QTest::newRow("filled") << true;
}

void TstReferralScreenView::tabsShowTheirStates()
{
    QFETCH(bool, filled);
    if (filled)
        m_provider->fill(QStringLiteral("DEMO42"), {QStringLiteral("go.example")});
    QVERIFY(load());
    // The loads start after the first frame and answer at once.
    QTRY_VERIFY(!shown("referralLoading"));

    QVERIFY(shown("overviewTab"));
    QCOMPARE(textOf("referralCodeText"), filled ? QStringLiteral("DEMO42") : QString());
    QCOMPARE(shown("shortLinkSection"), filled);
    QCOMPARE(shown("websiteLinkSection"), filled);
    if (filled) {
        QCOMPARE(textOf("shortLinkSectionText"), QStringLiteral("https://go.example/12090205/DEMO42"));
        QCOMPARE(textOf("tierBadgeName"), QStringLiteral("Silver"));
    }

    m_controller->selectTab(ReferralScreenController::Rewards);
    QTRY_VERIFY(shown("rewardsTab"));
    QVERIFY(!shown("overviewTab"));
    QCOMPARE(shown("noTierRulesText"), !filled);
    QCOMPARE(shown("firstPurchaseCard"), filled);
    QCOMPARE(shown("commissionLevel0"), filled);
    QCOMPARE(shown("commissionLevel1"), filled);
    QVERIFY(!item("commissionLevel2"));
    QCOMPARE(shown("nextTierCard"), filled);
    if (filled) {
        QCOMPARE(textOf("firstPurchasePercent"), QStringLiteral("20%"));
        QCOMPARE(textOf("commissionLevelRate1"), QStringLiteral("5%"));
    }

    m_controller->selectTab(ReferralScreenController::Network);
    QTRY_VERIFY(shown("networkTab"));
    QCOMPARE(shown("networkEmpty"), !filled);
    QCOMPARE(shown("networkRow9"), filled);
    QVERIFY(!item("networkRow10"));
    if (filled) {
        QCOMPARE(textOf("networkRowCommission0"), QStringLiteral("A$12.00"));
        QCOMPARE(textOf("networkRowPosition9"), QStringLiteral("10"));
    }

    m_controller->selectTab(ReferralScreenController::Earnings);
    QTRY_VERIFY(shown("earningsTab"));
    QCOMPARE(shown("historyEmpty"), !filled);
    QCOMPARE(textOf("historyCount"), filled ? QStringLiteral("12") : QStringLiteral("0"));
    QCOMPARE(textOf("earningsAmount"), filled ? QStringLiteral("A$26.90") : QStringLiteral("A$0.00"));
    if (filled) {
        QVERIFY(shown("historyRow9"));
        QVERIFY(!item("historyRow10"));
        QCOMPARE(textOf("historyRowLevel6"), QStringLiteral("D7"));
        QCOMPARE(textOf("historyRowDate0"), QStringLiteral("5 Mar 2024"));
        m_controller->setPeriod(QStringLiteral("year"));
        QCOMPARE(textOf("earningsAmount"), QStringLiteral("A$46.50"));
        QCOMPARE(textOf("earningsLabel"), QStringLiteral("Total Earnings"));
    }
}

void TstReferralScreenView::networkCentresItsContent_data()
{
    QTest::addColumn<bool>("members");
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("nobody yet") << false << QByteArray("en");
    QTest::newRow("nobody yet, Arabic") << false << QByteArray("ar");
    QTest::newRow("members") << true << QByteArray("en");
    QTest::newRow("members, Arabic") << true << QByteArray("ar");
}

// The network card's centred things stand at the middle of what they are centred in: the
// empty state's icon and dash in the card, each member's icon and count under the heading.
void TstReferralScreenView::networkCentresItsContent()
{
    QFETCH(bool, members);
    QFETCH(QByteArray, locale);
    if (members)
        m_provider->fill(QStringLiteral("DEMO42"), {});
    QVERIFY(load(locale == "ar", locale.constData(), QSize(1200, 800)));
    m_controller->selectTab(ReferralScreenController::Network);
    QTRY_VERIFY(shown(members ? "networkRow0" : "networkEmpty"));
    QTest::qWait(600); // the tab's entrance
    const auto centreOf = [](const QRectF &r) { return r.center().x(); };
    const auto near = [&](const char *what, const QRectF &drawn, const QRectF &within) {
        QVERIFY2(qAbs(centreOf(drawn) - centreOf(within)) <= 1.5,
                 qPrintable(QStringLiteral("%1 centred at %2, its place at %3")
                                .arg(QLatin1String(what)).arg(centreOf(drawn)).arg(centreOf(within))));
    };
    if (!members) {
        QVERIFY(item("rankingCard") && item("networkEmptyIcon") && item("networkEmptyText"));
        const QRectF card = QuickScene::sceneRect(item("rankingCard"));
        near("the empty icon", QuickScene::sceneRect(item("networkEmptyIcon")), card);
        near("the dash", QuickScene::sceneRect(item("networkEmptyText")), card);
        return;
    }
    QVERIFY(item("networkMembersHeading") && item("networkRowIcon0") && item("networkRowIcon9"));
    const QRectF heading = QuickScene::sceneRect(item("networkMembersHeading"));
    for (const QString &row : {QStringLiteral("0"), QStringLiteral("9")}) {
        const QRectF drawn = QuickScene::sceneRect(item("networkRowIcon" + row))
                                 .united(QuickScene::sceneRect(item("networkRowCount" + row)));
        near(qPrintable("row " + row), drawn, heading);
    }
}

void TstReferralScreenView::loadingShowsTheSpinnerOnly()
{
    // The spinner needs an empty own code too: without one the code reads "..." and the
    // tabs stay.
    m_world->service->setCurrentUser(QVariantMap{{"id", 1001}, {"referral_code", ""}});
    m_provider = new SeededProvider(*m_world->service);
    QVERIFY(load());
    m_provider->setBusy(true);
    QTRY_VERIFY(shown("referralLoading"));
    QVERIFY(!shown("overviewTab"));
    // A code known already keeps the tabs while loading.
    m_provider->fill(QStringLiteral("DEMO42"), {});
    m_provider->setBusy(true);
    QTRY_VERIFY(shown("overviewTab"));
    QVERIFY(!shown("referralLoading"));
}

void TstReferralScreenView::outageSpeaksTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("English") << QStringLiteral("en");
    QTest::newRow("German") << QStringLiteral("de");
    QTest::newRow("Arabic") << QStringLiteral("ar");
}

// Nothing known: while the loads are out the badge and each tab show their spinner, then
// the failure with its retry in the user's language; never a default tier or a tab of
// zeros. The retry, answered, brings the tab.
void TstReferralScreenView::outageSpeaksTheLocale()
{
    QFETCH(QString, locale);
    const std::unique_ptr<AppLocalizations> cat = catalogueForLocale(CatalogueLocale::fromTag(locale));
    const QList<int> tabs{ReferralScreenController::Overview, ReferralScreenController::Rewards,
                          ReferralScreenController::Network, ReferralScreenController::Earnings};
    const auto noContent = [this]() {
        for (const char *content : {"overviewTab", "rewardsTab", "networkTab", "earningsTab", "noTierRulesText",
                                    "networkEmpty", "historyEmpty"})
            QVERIFY2(!shown(QLatin1String(content)), content);
    };
    m_provider->setLoads(SeededProvider::Loads::hold);
    QVERIFY(load(locale == QLatin1String("ar"), qPrintable(locale)));
    for (int tab : tabs) {
        m_controller->selectTab(tab);
        QTRY_VERIFY(shown("referralLoading"));
        QVERIFY(!shown("referralLoadFailed"));
        noContent();
    }

    m_provider->setLoads(SeededProvider::Loads::fail);
    for (int tab : tabs) {
        m_controller->selectTab(tab);
        QTRY_VERIFY(shown("referralLoadFailed"));
        QVERIFY(!shown("referralLoading"));
        QCOMPARE(textOf("referralRetry-message"), cat->unableToConnectToServer());
        QCOMPARE(textOf("referralRetry"), cat->retry());
        noContent();
    }

    // The code known, the tier not: the badge names none, while it loads or after.
    m_provider->setLoads(SeededProvider::Loads::hold);
    m_provider->fill(QStringLiteral("DEMO42"), {});
    m_controller->selectTab(ReferralScreenController::Overview);
    QTRY_VERIFY(shown("overviewTab"));
    QTRY_VERIFY(shown("tierBadgeLoading"));
    QCOMPARE(textOf("tierBadgeName"), QString());
    m_provider->setLoads(SeededProvider::Loads::fail);
    QTRY_VERIFY(!shown("tierBadgeLoading"));
    QCOMPARE(textOf("tierBadgeName"), QStringLiteral("\u2014"));

    // The rewards hang on the tier: its failure, whose retry, answered, brings them.
    m_controller->selectTab(ReferralScreenController::Rewards);
    QTRY_VERIFY(shown("referralLoadFailed"));
    m_provider->setLoads(SeededProvider::Loads::answer, false);
    QQuickItem *retry = item(QStringLiteral("referralRetry"));
    QVERIFY(retry);
    QMetaObject::invokeMethod(retry, "clicked");
    QTRY_VERIFY(shown("rewardsTab"));
    QVERIFY(!shown("referralLoadFailed"));
    QVERIFY(shown("commissionLevel0"));
    m_controller->selectTab(ReferralScreenController::Overview);
    QTRY_VERIFY(shown("overviewTab"));
    QCOMPARE(textOf("tierBadgeName"), cat->silver());
}

void TstReferralScreenView::overviewLayouts()
{
    m_provider->fill(QStringLiteral("DEMO42"), {});
    QVERIFY(load());
    // Under the test harness: stacked.
    QVERIFY(!m_controller->sideBySide());
    QQuickItem *links = item("linksCard");
    QQuickItem *poster = item("posterCard");
    QVERIFY(links && poster && poster->isVisible());
    QTRY_VERIFY(poster->y() >= links->y() + links->height());
    m_controller->setSideBySide(true);
    QTRY_COMPARE(poster->y(), links->y());
    QVERIFY(poster->x() >= links->x() + links->width());
    QVERIFY(poster->width() <= 360.5);
}

void TstReferralScreenView::textsOfTheServiceArePlain()
{
    m_provider->fill(QStringLiteral("<i>X</i>"), {});
    QVERIFY(load());
    QCOMPARE(item("referralCodeText")->property("textFormat").toInt(), int(Qt::PlainText));
    QCOMPARE(textOf("posterCode"), QStringLiteral("<i>X</i>"));
    QCOMPARE(item("posterCode")->property("textFormat").toInt(), int(Qt::PlainText));
    QCOMPARE(item("websiteLinkSectionText")->property("textFormat").toInt(), int(Qt::PlainText));
    m_controller->selectTab(ReferralScreenController::Rewards);
    QTRY_VERIFY(shown("nextTierCard"));
    QCOMPARE(textOf("nextTierName"), QStringLiteral("<b>VIP</b>"));
    QCOMPARE(item("nextTierName")->property("textFormat").toInt(), int(Qt::PlainText));
}

void TstReferralScreenView::posterDecodesToItsLink_data()
{
    QTest::addColumn<QStringList>("domains");
    QTest::addColumn<QString>("website");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QSize>("window");
    const QString shortLink = QStringLiteral("https://go.vantorel.invalid/12090205/DEMO42");
    const QString longLink = QStringLiteral("https://www.vantorel.example.invalid/invite/r/DEMO42?c=poster");
    const QString longWebsite = QStringLiteral("https://www.vantorel.example.invalid/invite?c=poster");
    QTest::newRow("short link") << QStringList{"go.vantorel.invalid"} << "https://www.vantorel.test" << shortLink
                                << QSize(1100, 900);
    QTest::newRow("long website link") << QStringList{} << longWebsite << longLink << QSize(1100, 900);
    // The window of a user run, where the poster beside the links is 268 wide.
    QTest::newRow("short link, smallest poster") << QStringList{"go.vantorel.invalid"} << "https://www.vantorel.test"
                                                 << shortLink << QSize(1200, 800);
    QTest::newRow("long website link, smallest poster") << QStringList{} << longWebsite << longLink << QSize(1200, 800);
}

void TstReferralScreenView::posterDecodesToItsLink()
{
    QFETCH(QStringList, domains);
    QFETCH(QString, website);
    QFETCH(QString, link);
    QFETCH(QSize, window);
    qputenv("VANTOREL_WEBSITE_URL", website.toUtf8());
    m_provider->fill(QStringLiteral("DEMO42"), domains);
    QVERIFY(load(false, "en", window));
    // The layout outside the test harness, where the poster card has its full width.
    m_controller->setSideBySide(true);
    QCOMPARE(m_controller->posterLink(), link);
    QCOMPARE(item("posterQr")->property("moduleShape").toInt(), 1); // the dotted style
    QTRY_VERIFY(item("posterImage")->height() > 0);
    const QByteArray png = m_world->run(m_controller->renderPoster());
    QVERIFY(!png.isEmpty());
    QCOMPARE(decode(png), link);
}

void TstReferralScreenView::longPressSavesThePoster_data()
{
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("banner");
    QTest::newRow("saved") << "" << "QR code saved to gallery";
    QTest::newRow("refused by the plug-in") << "The name and the album must be plain file names"
                                            << "Failed to save: The name and the album must be plain file names";
}

void TstReferralScreenView::longPressSavesThePoster()
{
    QFETCH(QString, refusal);
    QFETCH(QString, banner);
    m_channels->saveError = refusal;
    m_provider->fill(QStringLiteral("DEMO42"), {});
    QVERIFY(load());
    // The poster is saved once its bonus days are in.
    m_controller->start();
    QTRY_VERIFY(m_controller->posterReady());
    QQuickItem *poster = item("posterImage");
    QTRY_VERIFY(poster->height() > 0);
    const QPoint centre = poster->mapToScene(QPointF(poster->width() / 2, poster->height() / 4)).toPoint();
    QTest::mousePress(&m_scene->window, Qt::LeftButton, {}, centre);
    QTest::qWait(1000);
    QTest::mouseRelease(&m_scene->window, Qt::LeftButton, {}, centre);
    QTRY_COMPARE(m_channels->savedNames.size(), 1);
    const QString expected = QStringLiteral("vantorel_referral_DEMO42_%1").arg(m_world->clock->wallMillis());
    QCOMPARE(m_channels->savedNames.first(), expected);
    QTRY_COMPARE(m_banners->banner(*m_world->clock), banner);
}

void TstReferralScreenView::linksCardTextsStandApart_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<bool>("sideBySide");
    QTest::newRow("1200 beside the poster") << QSize(1200, 900) << true;
    QTest::newRow("1600 beside the poster") << QSize(1600, 1000) << true;
    QTest::newRow("700 stacked") << QSize(700, 900) << false;
    QTest::newRow("390 stacked") << QSize(390, 844) << false;
}

// Wrapped links grow their boxes: each heading stays below the box above it.
void TstReferralScreenView::linksCardTextsStandApart()
{
    QFETCH(QSize, window);
    QFETCH(bool, sideBySide);
    m_provider->fill(QStringLiteral("DEMO42LONGCODE"), {QStringLiteral("a-very-long-spare-domain-for-links.example")});
    QVERIFY(loadAt(window));
    m_controller->setSideBySide(sideBySide);
    QTRY_VERIFY(shown("shortLinkSection"));
    QTest::qWait(100);
    QCOMPARE(QuickScene::overlappingTexts(item("linksCard")), QString());
    const QRectF link = QuickScene::sceneRect(item("shortLinkSectionText"));
    const QRectF next = QuickScene::sceneRect(item("websiteLinkSection"));
    QVERIFY2(link.bottom() <= next.top(), qPrintable(QStringLiteral("%1 > %2").arg(link.bottom()).arg(next.top())));
}

// The "OR" between two rules, the next tier's icon and each level's icon are drawn.
void TstReferralScreenView::rewardsDrawTheirDividerAndIcons()
{
    m_provider->fill(QStringLiteral("DEMO42"), {});
    QVERIFY(load());
    m_controller->selectTab(ReferralScreenController::Rewards);
    QTRY_VERIFY(shown("nextTierCard"));
    QTest::qWait(600); // the tab's entrance
    const QColor surface = AppTheme::instance()->property("surface").value<QColor>();

    QQuickItem *orLabel = nullptr;
    for (const auto &[text, rect] : QuickScene::drawnTexts(item("nextTierCard")))
        if (text->property("text").toString() == QLatin1String("OR"))
            orLabel = text;
    QVERIFY(orLabel);
    const QRectF label = QuickScene::sceneRect(orLabel);
    const QRectF card = QuickScene::sceneRect(item("nextTierCard"));
    // A rule on each side of the word, on its middle line.
    const qreal y = label.center().y();
    QVERIFY(inked(QRectF(card.left() + 30, y - 2, label.left() - card.left() - 40, 5), surface));
    QVERIFY(inked(QRectF(label.right() + 10, y - 2, card.right() - label.right() - 40, 5), surface));
    for (const char *name : {"nextTierIcon", "commissionLevelIcon0", "commissionLevelIcon1"}) {
        QQuickItem *icon = item(QLatin1String(name));
        QVERIFY2(icon, name);
        QVERIFY2(icon->width() > 8 && icon->height() > 8, name);
        QVERIFY2(icon->property("status").toInt() == 1, name); // Image.Ready
        const QRectF area = QuickScene::sceneRect(icon);
        const QRect ink = m_scene->inkIn(area, m_scene->pixelAt(area.topLeft() + QPointF(1, 1)), 40);
        QVERIFY2(ink.width() >= icon->width() / 3 && ink.height() >= icon->height() / 3, name);
    }
}

void TstReferralScreenView::levelFiguresStandInOneLine_data()
{
    QTest::addColumn<QSize>("window");
    // A width the window had before, 0 for none; -1: the data arrives after the tab shows,
    // as the screen loads it.
    QTest::addColumn<int>("from");
    QTest::newRow("390") << QSize(390, 844) << 0;
    QTest::newRow("700") << QSize(700, 900) << 0;
    QTest::newRow("1200") << QSize(1200, 900) << 0;
    QTest::newRow("700 after 320") << QSize(700, 900) << 320;
    QTest::newRow("1200 after 320") << QSize(1200, 900) << 320;
    QTest::newRow("1200 data later") << QSize(1200, 900) << -1;
    QTest::newRow("700 data later") << QSize(700, 900) << -1;
}

// Members, new this month and commission: their icons and values in one line each,
// whichever label wraps.
void TstReferralScreenView::levelFiguresStandInOneLine()
{
    QFETCH(QSize, window);
    QFETCH(int, from);
    if (from >= 0)
        m_provider->fill(QStringLiteral("DEMO42"), {});
    QVERIFY(loadAt(from > 0 ? QSize(from, window.height()) : window));
    m_controller->selectTab(ReferralScreenController::Rewards);
    if (from < 0) {
        QTest::qWait(300);
        m_provider->fill(QStringLiteral("DEMO42"), {});
    }
    QTRY_VERIFY(shown("commissionLevel0"));
    QTest::qWait(600);
    if (from > 0) {
        m_scene->window.resize(window);
        m_scene->root->setSize(window);
        QTest::qWait(300);
    }
    QCOMPARE(QuickScene::overlappingTexts(item("rewardsTab")), QString());
    // The card holds its figures without room to spare below them.
    QQuickItem *card = item("commissionLevel0");
    const qreal figuresBottom = QuickScene::sceneRect(item("commissionLevelMembers0")).bottom();
    QVERIFY2(QuickScene::sceneRect(card).bottom() - figuresBottom < 40,
             qPrintable(QStringLiteral("%1 below the figures").arg(QuickScene::sceneRect(card).bottom() - figuresBottom)));
    QList<qreal> values;
    for (const char *figure : {"commissionLevelMembers0Value", "commissionLevelNew0Value", "commissionLevelCommission0Value"}) {
        QQuickItem *value = item(QLatin1String(figure));
        QVERIFY2(value, figure);
        values << QuickScene::sceneRect(value).top();
    }
    QCOMPARE(values[1], values[0]);
    QCOMPARE(values[2], values[0]);
}

void TstReferralScreenView::periodSelectorShowsItsEntry_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The drop-down shows the chosen period's name, drawn, in either period; open, it draws
// both entries, the chosen one too, and a click on the other chooses it.
void TstReferralScreenView::periodSelectorShowsItsEntry()
{
    QFETCH(bool, dark);
    AppTheme::instance()->setDark(dark);
    auto light = qScopeGuard([] { AppTheme::instance()->setDark(false); });
    m_provider->fill(QStringLiteral("DEMO42"), {});
    QVERIFY(load());
    m_controller->selectTab(ReferralScreenController::Earnings);
    QTRY_VERIFY(shown("earningsTab"));
    QTest::qWait(300);
    QQuickItem *box = item("periodSelector");
    QVERIFY(box);
    for (const QString &period : {QStringLiteral("month"), QStringLiteral("year")}) {
        m_controller->setPeriod(period);
        QTRY_COMPARE(box->property("displayText").toString(), period == QLatin1String("month") ? QStringLiteral("Month") : QStringLiteral("Year"));
        auto *content = box->property("contentItem").value<QQuickItem *>();
        QVERIFY(content);
        QCOMPARE(content->property("text").toString(), box->property("displayText").toString());
        QVERIFY(content->width() >= content->property("contentWidth").toReal());
        const QColor behind = m_scene->pixelAt(QuickScene::sceneRect(box).topLeft() + QPointF(3, 3));
        QVERIFY(inked(QuickScene::sceneRect(content), behind));
    }

    m_controller->setPeriod(QStringLiteral("month"));
    QVERIFY(m_scene->click(box));
    QTRY_VERIFY(shown("periodEntry-month") && shown("periodEntry-year"));
    QTest::qWait(300); // the popup's entrance
    for (const char *key : {"month", "year"}) {
        QQuickItem *entry = item(QStringLiteral("periodEntry-") + QLatin1String(key));
        QCOMPARE(entry->property("text").toString(), key == QByteArray("month") ? QStringLiteral("Month") : QStringLiteral("Year"));
        const QRectF area = QuickScene::sceneRect(entry);
        const QColor own = m_scene->pixelAt(area.topLeft() + QPointF(2, 2));
        QVERIFY2(inked(area.adjusted(4, 4, -4, -4), own), key);
    }
    QVERIFY(m_scene->click(item(QStringLiteral("periodEntry-year"))));
    QTRY_COMPARE(m_controller->period(), QStringLiteral("year"));
    QTRY_VERIFY(!shown("periodEntry-month"));
    QCOMPARE(box->property("displayText").toString(), QStringLiteral("Year"));
}

void TstReferralScreenView::linksCardButtonsShowWhatLiesUnder_data()
{
    addThemeRows();
}

// The links card's copy and share buttons draw no box of their own: the code's and the
// links' boxes show around their icons, which stand out from them.
void TstReferralScreenView::linksCardButtonsShowWhatLiesUnder()
{
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    const ThemeInForce theme(dark);
    m_provider->fill(QStringLiteral("DEMO42"), {QStringLiteral("go.example")});
    QVERIFY(load(locale == "ar", locale.constData()));
    QTRY_VERIFY(shown("shortLinkSection"));
    QTest::qWait(600); // the page's entrance
    for (const QString name : {"copyCodeButton", "shortLinkSectionCopy", "shortLinkSectionShare",
                               "websiteLinkSectionCopy", "websiteLinkSectionShare"}) {
        const QString fault = restingLookFault(*m_scene, item(name));
        QVERIFY2(fault.isEmpty(), qPrintable(name + QLatin1String(": ") + fault));
    }
}

void TstReferralScreenView::periodBoxTakesTheTheme_data()
{
    addThemeRows();
}

// Closed, the period box is filled with the theme's card colour, as its open list is, not
// the style's light grey; its arrow stands at the end side, clear of the period's name.
void TstReferralScreenView::periodBoxTakesTheTheme()
{
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    const ThemeInForce theme(dark);
    const bool mirrored = locale == "ar";
    m_provider->fill(QStringLiteral("DEMO42"), {});
    QVERIFY(load(mirrored, locale.constData()));
    m_controller->selectTab(ReferralScreenController::Earnings);
    QTRY_VERIFY(shown("earningsTab"));
    QTest::qWait(300);
    QQuickItem *box = item("periodSelector");
    QVERIFY(box);
    const QRectF area = QuickScene::sceneRect(box);
    const QColor fill = m_scene->pixelAt(QPointF(area.center().x(), area.top() + 4));
    const QColor surface = AppTheme::instance()->surface();
    QVERIFY2(qAbs(fill.red() - surface.red()) <= 6 && qAbs(fill.green() - surface.green()) <= 6
                 && qAbs(fill.blue() - surface.blue()) <= 6,
             qPrintable(fill.name() + QLatin1String(" for the card colour ") + surface.name()));

    auto *arrow = box->property("indicator").value<QQuickItem *>();
    auto *name = box->property("contentItem").value<QQuickItem *>();
    QVERIFY(arrow && name);
    QVERIFY(inked(QuickScene::sceneRect(arrow), fill));
    QVERIFY(inked(QuickScene::sceneRect(name), fill));
    QVERIFY(!onStartSide(arrow, box, mirrored));
    const QRectF arrowArea = QuickScene::sceneRect(arrow);
    const QRectF nameArea = QuickScene::sceneRect(name);
    QVERIFY(mirrored ? nameArea.left() >= arrowArea.right() : nameArea.right() <= arrowArea.left());
}

void TstReferralScreenView::summaryKeepsItsPadding_data()
{
    addThemeRows();
}

// The amounts arrive after the tab shows, as they do from the service: the label and the
// amount at the card's end still end at its padding, where the period box ends, and not
// where the shorter amount shown first would have put their start.
void TstReferralScreenView::summaryKeepsItsPadding()
{
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    const ThemeInForce theme(dark);
    const bool mirrored = locale == "ar";
    QVERIFY(load(mirrored, locale.constData(), QSize(1200, 800)));
    m_controller->selectTab(ReferralScreenController::Earnings);
    QTRY_VERIFY(shown("earningsTab"));
    QTest::qWait(600); // the tab's entrance, laid out with the amount shown first
    m_provider->fill(QStringLiteral("DEMO42"), {});
    QTRY_COMPARE(textOf("earningsAmountSmall"), QStringLiteral("A$26.90"));
    QTest::qWait(100);

    const QRectF card = QuickScene::sceneRect(item("earningsSummary"));
    const QRectF box = QuickScene::sceneRect(item("periodSelector"));
    // The gradient under the texts stays within 100 of this in every channel; the white
    // texts stand out from it by more.
    const QColor ground = m_scene->pixelAt(QPointF(mirrored ? card.left() + 4 : card.right() - 4, card.center().y()));
    for (const char *name : {"earningsLabel", "earningsAmountSmall"}) {
        const QRectF line = QuickScene::sceneRect(item(QString::fromLatin1(name)));
        const QRect ink = m_scene->inkIn(QRectF(card.left() + 2, line.top(), card.width() - 4, line.height()), ground, 100);
        QVERIFY2(!ink.isEmpty(), name);
        QVERIFY2(mirrored ? ink.left() >= box.left() - 1 : ink.right() <= box.right() + 1,
                 qPrintable(QStringLiteral("%1 drawn %2..%3, the padding at %4..%5")
                                .arg(QLatin1String(name)).arg(ink.left()).arg(ink.right()).arg(box.left()).arg(box.right())));
    }
}

void TstReferralScreenView::levelBadgesShowOnTheCard_data()
{
    addThemeRows();
}

// The deepest level colours (D1, D2) on the history's and the network's cards: the badge's
// text must stand out from its disc in either theme.
void TstReferralScreenView::levelBadgesShowOnTheCard()
{
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    const ThemeInForce theme(dark);
    QVERIFY(load(locale == "ar", locale.constData(), QSize(1200, 800)));
    m_provider->fill(QStringLiteral("DEMO42"), {});
    m_controller->selectTab(ReferralScreenController::Earnings);
    QTRY_VERIFY(shown("historyRow1"));
    QTest::qWait(600); // the tab's entrance
    for (const char *name : {"historyRowLevel0", "historyRowLevel1"}) {
        const QString fault = restingLookFault(*m_scene, item(QString::fromLatin1(name)));
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name), fault)));
    }
    m_controller->selectTab(ReferralScreenController::Network);
    QTRY_VERIFY(shown("networkRow0"));
    QTest::qWait(600);
    // A one-digit label is too narrow to judge alone: its whole disc, whose corners lie outside it.
    const QString fault = restingLookFault(*m_scene, item(QStringLiteral("networkRowPosition0"))->parentItem());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TstReferralScreenView::sharedAndSavedPosterCarryTheLink()
{
    QTemporaryDir dir;
    PluginBus bus;
    plugins::SharePlugin sharing(bus.runner(), dir.filePath(QStringLiteral("share")));
    plugins::GallerySaverPlugin gallery(bus.runner(), dir.filePath(QStringLiteral("pictures")));
    ReferralPlatform platform(&bus.app());
    // The bonus days come from the service; until they are in, the poster is not shared.
    m_world->api->script("GET", "/bonus", ShopWorld::held(m_world->demoReply("GET", "/bonus")));
    m_provider->fill(QStringLiteral("DEMO42"), {QStringLiteral("go.vantorel.invalid")});
    // The window a user run opens (the display tools/screenshot gives it), where the
    // poster is at its smallest beside the links.
    QVERIFY(load(false, "en", QSize(1200, 800), false));
    m_controller->setPlatform(&platform);
    m_controller->setSideBySide(true);
    const QString link = QStringLiteral("https://go.vantorel.invalid/12090205/DEMO42");
    QCOMPARE(m_controller->posterLink(), link);
    QQuickItem *button = item("sharePosterButton");
    QVERIFY(button);
    m_controller->start();
    QTRY_COMPARE(m_world->api->heldCount(), 1);
    QVERIFY(!button->isEnabled());
    QCOMPARE(m_controller->posterDays(), 1);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    m_world->api->releaseHeld();
    QTRY_VERIFY(button->isEnabled());
    QCOMPARE(m_controller->posterDays(), 7);

    QQuickItem *poster = item("posterImage");
    QTRY_VERIFY(poster->height() > 0);
    QTest::qWait(50); // the days' text laid out
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QTest::mouseClick(&m_scene->window, Qt::LeftButton, {}, centre);
    QTRY_COMPARE(m_banners->banner(*m_world->clock), QStringLiteral("Copied to clipboard"));
    const QMimeData *shared = QGuiApplication::clipboard()->mimeData();
    QVERIFY(shared);
    QCOMPARE(shared->text(), link);
    const QByteArray png = shared->data(QStringLiteral("image/png"));
    // The poster at two pixels per unit, where its code reads.
    const QImage image = QImage::fromData(png, "PNG");
    QCOMPARE(image.size(), QSize(int(std::ceil(poster->width())) * 2, int(std::ceil(poster->height())) * 2));
    QCOMPARE(decode(png), link);
    QVERIFY(shared->hasImage());
    QCOMPARE(shared->urls().size(), 1);
    QCOMPARE(QFileInfo(shared->urls().first().toLocalFile()).fileName(), QStringLiteral("vantorel_referral_DEMO42.png"));

    // The long press saves the same picture into the album.
    const QPoint onPoster = poster->mapToScene(QPointF(poster->width() / 2, poster->height() / 4)).toPoint();
    QTest::mousePress(&m_scene->window, Qt::LeftButton, {}, onPoster);
    QTest::qWait(1000);
    QTest::mouseRelease(&m_scene->window, Qt::LeftButton, {}, onPoster);
    QTRY_COMPARE(m_banners->banner(*m_world->clock), QStringLiteral("QR code saved to gallery"));
    QDirIterator saved(dir.filePath(QStringLiteral("pictures/Vantorel")), {QStringLiteral("*.png")});
    QVERIFY(saved.hasNext());
    QFile file(saved.next());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(QFileInfo(file).fileName().startsWith(QStringLiteral("vantorel_referral_DEMO42_")));
    const QByteArray savedPng = file.readAll();
    QCOMPARE(QImage::fromData(savedPng, "PNG").size(), image.size());
    QCOMPARE(decode(savedPng), link);
    m_controller->setPlatform(nullptr);
}

void TstReferralScreenView::linksCardInTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("German") << "de";
    QTest::newRow("Arabic") << "ar";
}

// The link headings (English in most locales) keep to the start of a mirrored page, and
// the copy buttons are named by what they do and the label beside them.
void TstReferralScreenView::linksCardInTheLocale()
{
    QFETCH(QString, locale);
    const bool mirrored = locale == QLatin1String("ar");
    const std::unique_ptr<AppLocalizations> expected = catalogueForLocale(CatalogueLocale::fromTag(locale));
    m_provider->fill(QStringLiteral("DEMO42"), {QStringLiteral("go.vantorel.invalid")});
    QVERIFY(load(mirrored, qPrintable(locale)));
    QTRY_VERIFY(shown("websiteLinkSection"));
    for (const char *heading : {"shortLinkSectionTitle", "shortLinkSectionDescription", "websiteLinkSectionTitle",
                                "websiteLinkSectionDescription"}) {
        QQuickItem *label = item(QLatin1String(heading));
        QVERIFY2(label, heading);
        QCOMPARE(label->property("effectiveHorizontalAlignment").toInt(), int(mirrored ? Qt::AlignRight : Qt::AlignLeft));
    }
    const QString copy = toolkittexts::copyName(locale, QString());
    QCOMPARE(accessibleName(item("copyCodeButton")),
             toolkittexts::copyName(locale, expected->referralCodeLabel()));
    QVERIFY(accessibleName(item("copyCodeButton")).startsWith(copy));
    QVERIFY(!accessibleName(item("copyCodeButton")).contains(expected->codeCopied()));
    QCOMPARE(accessibleName(item("websiteLinkSectionCopy")), toolkittexts::copyName(locale, expected->yourReferralLink()));
}

void TstReferralScreenView::shareBonusDialogSpeaksTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("German") << "de";
    QTest::newRow("Arabic") << "ar";
}

// Opened from a page into the window's overlay: the message it shares and the claim's
// banner, both made after the share was chosen, are the locale's.
void TstReferralScreenView::shareBonusDialogSpeaksTheLocale()
{
    QFETCH(QString, locale);
    const bool mirrored = locale == QLatin1String("ar");
    const std::unique_ptr<AppLocalizations> expected = catalogueForLocale(CatalogueLocale::fromTag(locale));
    const QStringList domains{QStringLiteral("go.vantorel.invalid")};
    m_provider->fill(QStringLiteral("DEMO42"), domains);
    const QByteArray qml = QByteArray("import Vantorel.L10n\nimport Vantorel.Referral\n")
                           + "Item {\n    LayoutMirroring.enabled: " + (mirrored ? "true" : "false")
                           + "\n    LayoutMirroring.childrenInherit: true\n    LocalizationScope { locale: \""
                           + locale.toUtf8() + "\" }\n"
                           + R"(
    Item {
        id: page
        objectName: "page"
        readonly property bool pageRoot: true
        anchors.fill: parent
        Component { id: share; ShareBonusDialog {} }
        function open(provider) {
            return Dialogs.showModalDialog(page, share, { bonus: { name: "share_bonus", days: 1 }, apiProvider: provider })
        }
    }
}
)";
    QVERIFY(m_scene->load(qml, QSize(900, 800)));
    QVariant opened;
    QVERIFY(QMetaObject::invokeMethod(item(QStringLiteral("page")), "open", Q_RETURN_ARG(QVariant, opened),
                                      Q_ARG(QVariant, QVariant::fromValue<QObject *>(m_provider))));
    QTRY_VERIFY(shown("shareBonusButton"));
    auto *dialog = item("shareBonusDialog")->property("controller").value<ShareBonusDialogController *>();
    QVERIFY(dialog);
    dialog->setPlatform(m_channels->platform.get());
    QCOMPARE(textOf("shareBonusTitle"), expected->shareVia());
    QCOMPARE(textOf("shareBonusButton"), expected->share());
    QCOMPARE(dialog->targets().first().toMap().value("name").toString(), expected->system2());
    // The messengers' English names keep to the start of the mirrored rows.
    QCOMPARE(item("shareTargetName1")->property("effectiveHorizontalAlignment").toInt(),
             int(mirrored ? Qt::AlignRight : Qt::AlignLeft));
    if (QString shots = qEnvironmentVariable("VANTOREL_SHOTS"); !shots.isEmpty()) {
        QTest::qWait(300);
        QVERIFY(m_scene->window.grabWindow().save(shots + QStringLiteral("/share-bonus-dialog-") + locale
                                                  + QStringLiteral(".png")));
    }

    dialog->selectTarget(ShareBonusDialogController::WhatsApp);
    dialog->share();
    QTRY_COMPARE(m_channels->launched.size(), 1);
    const QString message = composeReferralShareMessage(expected.get(), referralLinksFor(QStringLiteral("DEMO42"), domains));
    const QUrl launched(m_channels->launched.first());
    QCOMPARE(QUrlQuery(launched).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded), message);
    QTRY_VERIFY(!m_banners->banner(*m_world->clock).isEmpty());
    const QString banner = m_banners->banner(*m_world->clock);
    QVERIFY2(banner == expected->bonusClaimedSuccessfully() || banner == expected->failedToClaimBonus(), qPrintable(banner));
}

void TstReferralScreenView::tabsReadable_data()
{
    contrast::addRows({"overview", "rewards", "network", "no network yet", "earnings"});
}

// Every text and icon of each tab reads against what lies under it: the header and the
// tab bar with its selected tab, the links card and the poster as the screen shows it,
// the level colours of the chips, circles and badges on the dark theme's cards.
void TstReferralScreenView::tabsReadable()
{
    QFETCH(QString, state);
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    const ThemeInForce theme(dark);
    if (state != QLatin1String("no network yet"))
        m_provider->fill(QStringLiteral("DEMO42"), {QStringLiteral("go.example")});
    QVERIFY(load(locale == "ar", locale.constData(), QSize(1200, 1500)));
    m_controller->setSideBySide(true);
    const QHash<QString, ReferralScreenController::Tab> tabs{{"overview", ReferralScreenController::Overview},
                                                             {"rewards", ReferralScreenController::Rewards},
                                                             {"network", ReferralScreenController::Network},
                                                             {"no network yet", ReferralScreenController::Network},
                                                             {"earnings", ReferralScreenController::Earnings}};
    m_controller->selectTab(tabs.value(state));
    QTest::qWait(700); // the tab's entrance
    QVERIFY_READABLE(*m_scene, item(QStringLiteral("screen")));
}

void TstReferralScreenView::keyboard_data()
{
    focuswalk::addRows();
}

// From the keyboard: Tab once round the referral page on its overview and its network tab
// reaches the refresh, the tabs and the tab's controls in reading order and marks each, in
// either theme and in Arabic, also after a live switch of either.
void TstReferralScreenView::keyboard()
{
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    QFETCH(QByteArray, switchTo);
    const ThemeInForce theme(dark);
    const bool mirrored = locale == "ar" || switchTo == "ar";
    m_provider->fill(QStringLiteral("DEMO42"), {QStringLiteral("go.example")});
    QVERIFY(load(false, locale.constData(), QSize(1200, 1500)));
    m_controller->setSideBySide(true);
    QTest::qWait(700); // the tab's entrance
    focuswalk::switchLive(*m_scene, m_scene->root.get(), switchTo);
    QVERIFY_KEYBOARD(*m_scene, item(QStringLiteral("screen")), mirrored,
                     (QStringList{"refreshButton", "tab0", "tab1", "tab2", "tab3", "sharePosterButton"}));
    m_controller->selectTab(ReferralScreenController::Network);
    QTest::qWait(700);
    QVERIFY_KEYBOARD(*m_scene, item(QStringLiteral("screen")), mirrored, (QStringList{"refreshButton", "tab0"}));
}

void TstReferralScreenView::ornamentsStayBehindTheCards_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("light") << false << QByteArray("en");
    QTest::newRow("light, Arabic") << false << QByteArray("ar");
    QTest::newRow("dark, Arabic") << true << QByteArray("ar");
}

// The page's decorative rings and shield stay behind the cards: the rewards tab's first
// card, which they reach at the top of the page, is drawn the same with or without them.
void TstReferralScreenView::ornamentsStayBehindTheCards()
{
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    const ThemeInForce theme(dark);
    m_provider->fill(QStringLiteral("DEMO42"), {QStringLiteral("go.example")});
    QVERIFY(load(locale == "ar", locale.constData(), QSize(1200, 800)));
    m_controller->setSideBySide(true);
    m_controller->selectTab(ReferralScreenController::Rewards);
    QTest::qWait(700); // the tab's entrance
    QQuickItem *card = item(QStringLiteral("firstPurchaseCard"));
    QVERIFY(card);
    QList<QQuickItem *> ornaments;
    const std::function<void(QQuickItem *)> collect = [&](QQuickItem *at) {
        if (at->objectName() == QLatin1String("pageOrnament"))
            ornaments << at;
        for (QQuickItem *child : at->childItems())
            collect(child);
    };
    collect(m_scene->window.contentItem());
    QVERIFY(!ornaments.isEmpty());
    const QRect area = QuickScene::sceneRect(card).toAlignedRect().adjusted(2, 2, -2, -2);
    const QImage shown = m_scene->window.grabWindow().copy(area);
    for (QQuickItem *ornament : ornaments)
        ornament->setVisible(false);
    const QImage bare = m_scene->window.grabWindow().copy(area);
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor a = shown.pixelColor(x, y), b = bare.pixelColor(x, y);
            differing += std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                   std::abs(a.blue() - b.blue())}) > 2;
        }
    QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 pixels of the card show an ornament").arg(differing)));
}

QTEST_MAIN(TstReferralScreenView)
#include "tst_referralscreenview.moc"
