// The referral screen's view under the offscreen platform on a provider whose loads do
// nothing and whose fields a test fills: each tab loading, empty and filled, both
// overview layouts, a tier name with markup shown as it is; the poster rendered as the
// app renders it decodes to its link, and a long press saves it into the album; the
// links card and the share-bonus dialog in German and Arabic.

#include "quicktestutil.h"
#include "referrallinks.h"
#include "referralscreencontroller.h"
#include "referraltestsupport.h"
#include "sharebonusdialogcontroller.h"
#include "views/toolkittexts.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>

Q_IMPORT_QML_PLUGIN(Vantorel_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Vantorel_ReferralPlugin)

using namespace std::chrono_literals;

namespace {

// The provider as the screen reads it, filled by the test; its loads do nothing.
class SeededProvider : public ApiProvider
{
public:
    using ApiProvider::ApiProvider;
    QCoro::Task<void> loadAffiliateInfo() override { co_return; }
    QCoro::Task<void> loadDownline() override { co_return; }
    QCoro::Task<void> loadCommissions(bool) override { co_return; }
    QCoro::Task<void> loadReferralStats() override { co_return; }
    QCoro::Task<void> loadReferralRules() override { co_return; }
    QCoro::Task<void> loadReferralShortDomains() override { co_return; }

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
    void loadingShowsTheSpinnerOnly();
    void overviewLayouts();
    void textsOfTheServiceArePlain();
    void posterDecodesToItsLink_data();
    void posterDecodesToItsLink();
    void longPressSavesThePoster_data();
    void longPressSavesThePoster();
    void linksCardInTheLocale_data();
    void linksCardInTheLocale();
    void shareBonusDialogSpeaksTheLocale_data();
    void shareBonusDialogSpeaksTheLocale();

private:
    bool load(bool mirrored = false, const char *locale = "en")
    {
        const QByteArray qml = QByteArray("import Vantorel.L10n\nimport Vantorel.Referral\n")
                               + "Item {\n    LayoutMirroring.enabled: " + (mirrored ? "true" : "false")
                               + "\n    LayoutMirroring.childrenInherit: true\n    LocalizationScope { locale: \"" + locale
                               + "\" }\n    ReferralScreen { objectName: \"screen\"; anchors.fill: parent }\n}\n";
        if (!m_scene->load(qml, QSize(1100, 900)))
            return false;
        QQuickItem *view = m_scene->find(QStringLiteral("screen"));
        m_controller = view ? view->property("controller").value<ReferralScreenController *>() : nullptr;
        if (!m_controller)
            return false;
        m_controller->setPlatform(m_channels->platform.get());
        m_controller->setApiProvider(m_provider);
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
    resetSharedHttpClient();
    setAppClock(nullptr);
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
    QVERIFY(!shown("referralLoading"));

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
    QTest::newRow("short link") << QStringList{"go.vantorel.invalid"} << "https://www.vantorel.test"
                                << "https://go.vantorel.invalid/12090205/DEMO42";
    QTest::newRow("long website link") << QStringList{} << "https://www.vantorel.example.invalid/invite?c=poster"
                                       << "https://www.vantorel.example.invalid/invite/r/DEMO42?c=poster";
}

void TstReferralScreenView::posterDecodesToItsLink()
{
    QFETCH(QStringList, domains);
    QFETCH(QString, website);
    QFETCH(QString, link);
    qputenv("VANTOREL_WEBSITE_URL", website.toUtf8());
    m_provider->fill(QStringLiteral("DEMO42"), domains);
    QVERIFY(load());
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

QTEST_MAIN(TstReferralScreenView)
#include "tst_referralscreenview.moc"
