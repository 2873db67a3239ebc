// The wallet screen's and the withdrawal dialog's views under the offscreen platform: the
// balance card with and without held money, a reason with markup shown as it is, the
// dialog's form for AUD, CNY, JPY and a currency the service does not take, and the
// dialog opened from the screen in German and Arabic.

#include "quicktestutil.h"
#include "referraltestsupport.h"
#include "walletscreencontroller.h"
#include "withdrawaldialogcontroller.h"

Q_IMPORT_QML_PLUGIN(Vantorel_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Vantorel_ReferralPlugin)

namespace {

// The provider as the screen reads it, filled by the test (signed out, so the screen's
// reload asks nothing).
class SeededProvider : public ApiProvider
{
public:
    using ApiProvider::ApiProvider;
    void fill(qint64 balance, qint64 held, const QString &id, const QVariantList &transactions)
    {
        m_walletBalance = balance;
        m_heldBalance = held;
        m_availableBalance = balance - held;
        m_walletId = id;
        m_walletTransactions = transactions;
        notify();
    }
};

} // namespace

class TstWalletViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void balanceCard_data();
    void balanceCard();
    void serviceTextsArePlain();
    void textsKeepToTheStart_data();
    void textsKeepToTheStart();
    void loadsTheDemoWallet();
    void dialogForms_data();
    void dialogForms();
    void dialogsSpeakTheLocale_data();
    void dialogsSpeakTheLocale();

private:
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
    WalletScreenController *loadScreen(bool mirrored = false)
    {
        const QByteArray qml = "import Vantorel.L10n\nimport Vantorel.Referral\nItem {\n"
                               "    LayoutMirroring.enabled: " + QByteArray(mirrored ? "true" : "false") + "\n"
                               "    LayoutMirroring.childrenInherit: true\n"
                               "    LocalizationScope { locale: \"en\" }\n"
                               "    WalletScreen { objectName: \"screen\"; anchors.fill: parent }\n}\n";
        if (!m_scene->load(qml, QSize(900, 800)))
            return nullptr;
        QQuickItem *view = item(QStringLiteral("screen"));
        auto *controller = view ? view->property("controller").value<WalletScreenController *>() : nullptr;
        if (controller) {
            controller->setApiProvider(m_provider);
            controller->rebuild();
        }
        return controller;
    }

    ShopWorld *m_world = nullptr;
    SeededProvider *m_provider = nullptr;
    std::unique_ptr<BannerRoot> m_banners;
    std::unique_ptr<QuickScene> m_scene;
};

void TstWalletViews::init()
{
    m_world = new ShopWorld(false);
    m_provider = new SeededProvider(*m_world->service);
    m_banners = std::make_unique<BannerRoot>();
    m_scene = std::make_unique<QuickScene>();
}

void TstWalletViews::cleanup()
{
    if (m_scene)
        QVERIFY2(m_scene->warnings.isEmpty(), qPrintable(m_scene->warnings.join('\n')));
    m_scene.reset();
    m_banners.reset();
    resetSharedHttpClient();
    setAppClock(nullptr);
}

void TstWalletViews::balanceCard_data()
{
    QTest::addColumn<qint64>("held");
    QTest::addColumn<QString>("id");
    QTest::newRow("nothing held, no id") << qint64(0) << "";
    QTest::newRow("one cent held") << qint64(1) << "w-9001";
}

void TstWalletViews::balanceCard()
{
    QFETCH(qint64, held);
    QFETCH(QString, id);
    m_provider->fill(68540, held, id, {});
    QVERIFY(loadScreen());
    QCOMPARE(textOf("balanceAmount"), QStringLiteral("A$685.40"));
    QCOMPARE(shown("balanceBreakdown"), held > 0);
    QCOMPARE(shown("walletId"), !id.isEmpty());
    QVERIFY(shown("currencyLabel"));
    QCOMPARE(textOf("currencyLabel"), QStringLiteral("AUD"));
    QVERIFY(shown("withdrawButton"));
    QVERIFY(shown("noTransactions"));
}

void TstWalletViews::serviceTextsArePlain()
{
    m_provider->fill(100, 0, QStringLiteral("<i>w</i>"),
                     {QVariantMap{{"id", "t1"}, {"reason", "<b>bonus</b>"}, {"amount", 100}, {"created_at", "<u>soon</u>"}}});
    WalletScreenController *controller = loadScreen();
    QVERIFY(controller);
    QTRY_VERIFY(item("transactionTitle"));
    QQuickItem *title = item("transactionTitle");
    QCOMPARE(title->property("text").toString(), QStringLiteral("<b>bonus</b>"));
    QCOMPARE(title->property("textFormat").toInt(), int(Qt::PlainText));
    QCOMPARE(item("walletId")->property("textFormat").toInt(), int(Qt::PlainText));
    // The details dialog shows them as they came too.
    QVERIFY(m_scene->click(item("transaction-0")));
    QTRY_VERIFY(shown("detailReason"));
    const QList<std::pair<const char *, QString>> rows = {
        {"detailId", QStringLiteral("t1")}, {"detailTime", QStringLiteral("<u>soon</u>")},
        {"detailReason", QStringLiteral("<b>bonus</b>")}};
    for (const auto &[row, expected] : rows) {
        QQuickItem *value = QuickScene::findIn(item(QLatin1String(row)), QStringLiteral("infoRowValue"));
        QVERIFY2(value, row);
        QCOMPARE(value->property("text").toString(), expected);
        QCOMPARE(value->property("textFormat").toInt(), int(Qt::PlainText));
    }
    QVERIFY(!shown("noTransactions"));
    controller->setFilter("debit");
    QTRY_VERIFY(shown("noTransactions"));
}

void TstWalletViews::textsKeepToTheStart_data()
{
    QTest::addColumn<bool>("mirrored");
    QTest::newRow("left to right") << false;
    QTest::newRow("mirrored") << true;
}

// The id, a title and the age are left-to-right texts: a mirrored page still shows them
// at its start, beside the icon, not across the row at its end; the dialog's English
// texts likewise.
void TstWalletViews::textsKeepToTheStart()
{
    QFETCH(bool, mirrored);
    m_provider->fill(100, 0, QStringLiteral("w-9001"),
                     {QVariantMap{{"id", "t1"}, {"reason", "bonus"}, {"amount", 100}, {"created_at", "2020-01-01T00:00:00Z"}}});
    QVERIFY(loadScreen(mirrored));
    QTRY_VERIFY(item("transactionAge"));
    const int start = mirrored ? Qt::AlignRight : Qt::AlignLeft;
    for (const char *name : {"walletId", "transactionTitle", "transactionAge"})
        QVERIFY2(item(QLatin1String(name))->property("effectiveHorizontalAlignment").toInt() == start, name);

    // So do the dialog's currency, its instruction and the field labels.
    const QByteArray dialog = "import Vantorel.L10n\nimport Vantorel.Referral\nItem {\n"
                              "    LayoutMirroring.enabled: " + QByteArray(mirrored ? "true" : "false") + "\n"
                              "    LayoutMirroring.childrenInherit: true\n"
                              "    LocalizationScope { locale: \"en\" }\n"
                              "    WithdrawalDialog { objectName: \"dialog\"; amountCents: 50000 }\n}\n";
    QVERIFY(m_scene->load(dialog, QSize(700, 900)));
    QTRY_VERIFY(shown("label-account1"));
    for (const char *name : {"selectedCurrency", "currencyInfo", "label-name", "label-account1"})
        QVERIFY2(item(QLatin1String(name))->property("effectiveHorizontalAlignment").toInt() == start, name);
    // The fields and their English hints too.
    for (const char *name : {"field-name", "field-account1"}) {
        QQuickItem *field = item(QLatin1String(name));
        QVERIFY2(field->property("effectiveHorizontalAlignment").toInt() == start, name);
        QQuickItem *hint = nullptr;
        for (QQuickItem *child : field->childItems()) {
            if (child->inherits("QQuickPlaceholderText"))
                hint = child;
        }
        QVERIFY2(hint, name);
        QVERIFY2(hint->property("effectiveHorizontalAlignment").toInt() == start, name);
    }
}

// Signed in: the page's first reload fills it from the local service.
void TstWalletViews::loadsTheDemoWallet()
{
    auto &w = ShopWorld::make();
    m_provider = nullptr;
    const QByteArray qml = "import Vantorel.L10n\nimport Vantorel.Referral\nItem {\n"
                           "    LocalizationScope { locale: \"en\" }\n"
                           "    WalletScreen { objectName: \"screen\"; anchors.fill: parent }\n}\n";
    QVERIFY(m_scene->load(qml, QSize(900, 800)));
    auto *controller = item(QStringLiteral("screen"))->property("controller").value<WalletScreenController *>();
    controller->setApiProvider(w.provider);
    controller->refresh();
    QTRY_COMPARE(w.api->count("POST", "/wallet"), 1);
    QTRY_VERIFY(item("transaction-6"));
    QVERIFY(shown("balanceBreakdown"));
}

void TstWalletViews::dialogForms_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("fields"); // the inputs shown
    QTest::addColumn<bool>("form");

    QTest::newRow("AUD") << "AUD" << QStringList{"name", "account1", "account2", "address", "city", "region", "postcode"} << true;
    QTest::newRow("CNY") << "CNY" << QStringList{"name", "account1"} << true;
    QTest::newRow("JPY") << "JPY" << QStringList{"name", "account1", "account2", "account3", "address", "city", "region"} << true;
    QTest::newRow("not supported") << "EUR" << QStringList{} << false;
}

void TstWalletViews::dialogForms()
{
    QFETCH(QString, code);
    QFETCH(QStringList, fields);
    QFETCH(bool, form);
    const QByteArray qml = "import Vantorel.L10n\nimport Vantorel.Referral\nItem {\n"
                           "    LocalizationScope { locale: \"en\" }\n"
                           "    WithdrawalDialog { objectName: \"dialog\"; amountCents: 50000;\n"
                           "        payoutSettings: ({withdrawal_fee_config: 200, rate_fee_config: {CNY: 0.97},"
                           " supported_currencies: [\"AUD\", \"CNY\", \"JPY\"]}) }\n}\n";
    QVERIFY(m_scene->load(qml, QSize(700, 900)));
    auto *ctl = item("dialog")->property("controller").value<WithdrawalDialogController *>();
    QVERIFY(ctl);
    QTRY_COMPARE(ctl->selectedCode(), QStringLiteral("AUD"));
    for (const QVariant &entry : ctl->currencies())
        if (entry.toMap().value("code") == code)
            ctl->selectCurrency(entry.toMap().value("index").toInt());
    QCOMPARE(textOf("selectedCurrency").left(3), code);
    QTRY_COMPARE(shown("withdrawalForm"), form);
    // The close button stands at the header's right end, in line with the picker's.
    QQuickItem *close = item("closeWithdrawal");
    QQuickItem *picker = item("currencyPicker");
    const qreal closeRight = close->mapToScene(QPointF(close->width(), 0)).x();
    const qreal pickerRight = picker->mapToScene(QPointF(picker->width(), 0)).x();
    QVERIFY2(qAbs(closeRight - pickerRight) <= 1, qPrintable(QStringLiteral("%1 vs %2").arg(closeRight).arg(pickerRight)));
    QCOMPARE(shown("unsupportedNotice"), !form);
    QCOMPARE(shown("submitWithdrawal"), form);
    for (const char *field : {"name", "account1", "account2", "account3", "address", "city", "region", "postcode"})
        QVERIFY2(shown(QStringLiteral("field-") + QLatin1String(field)) == fields.contains(QLatin1String(field)), field);
    if (code == "CNY") {
        QCOMPARE(textOf("previewRateFee"), QStringLiteral("3%"));
        QCOMPARE(textOf("previewReceive"), QStringLiteral("\u2248 483.06 AUD"));
    }
    if (code == "AUD") {
        QCOMPARE(textOf("previewFee"), QStringLiteral("- A$2.00"));
        QCOMPARE(textOf("previewReceive"), QStringLiteral("\u2248 498.00 AUD"));
        // Typed text reaches the controller; the ready note waits for a redraw.
        QQuickItem *name = item("field-name");
        name->forceActiveFocus();
        for (const char ch : {'A', 'n', 'n'})
            QTest::keyClick(&m_scene->window, ch);
        QCOMPARE(ctl->name(), QStringLiteral("Ann"));
        QVERIFY(!shown("readyNote"));
    }
}

// The dialog lives in the window's overlay: what its controller and the wallet's submit
// ask of the catalogue after it opened (a field error, a currency change, the submit's
// banner) is the locale's, and the wallet's other dialogs speak it too.
void TstWalletViews::dialogsSpeakTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("German") << "de";
    QTest::newRow("Arabic") << "ar";
}

void TstWalletViews::dialogsSpeakTheLocale()
{
    QFETCH(QString, locale);
    const std::unique_ptr<AppLocalizations> expected = catalogueForLocale(CatalogueLocale::fromTag(locale));
    const bool mirrored = locale == QLatin1String("ar");
    auto &w = ShopWorld::make();
    const QByteArray qml = "import Vantorel.L10n\nimport Vantorel.Referral\nItem {\n"
                           "    readonly property bool pageRoot: true\n"
                           "    LayoutMirroring.enabled: " + QByteArray(mirrored ? "true" : "false") + "\n"
                           "    LayoutMirroring.childrenInherit: true\n"
                           "    LocalizationScope { locale: \"" + locale.toUtf8() + "\" }\n"
                           "    WalletScreen { objectName: \"screen\"; anchors.fill: parent }\n}\n";
    QVERIFY(m_scene->load(qml, QSize(700, 900)));
    auto *screen = item("screen")->property("controller").value<WalletScreenController *>();
    screen->setApiProvider(w.provider);
    w.run(screen->reload());

    // The transaction details and the balance breakdown.
    QVariant opened;
    QVERIFY(QMetaObject::invokeMethod(item("screen"), "showBreakdownInfo", Q_RETURN_ARG(QVariant, opened)));
    QTRY_VERIFY(shown("breakdownInfo"));
    QCOMPARE(textOf("breakdownInfoTitle"), expected->commissionBalance());
    QVERIFY(m_scene->click(item("closeBreakdownInfo")));
    QTRY_VERIFY(!item("breakdownInfo"));
    QVariant none;
    QVERIFY(QMetaObject::invokeMethod(item("screen"), "showDetails", Q_RETURN_ARG(QVariant, none), Q_ARG(QVariant, 0)));
    QTRY_VERIFY(shown("closeTransactionDetails"));
    QCOMPARE(textOf("dialogTitle"), expected->transactionDetails());
    QVERIFY(item("dialogTitle")->width() > 0);
    QCOMPARE(textOf("closeTransactionDetails"), expected->close());
    QVERIFY(m_scene->click(item("closeTransactionDetails")));
    QTRY_VERIFY(!item("closeTransactionDetails"));

    w.run(screen->startWithdrawal(screen->availableBalance()));
    QTRY_VERIFY(item("withdrawalDialog"));
    auto *dialog = item("withdrawalDialog")->property("controller").value<WithdrawalDialogController *>();
    QTRY_COMPARE(dialog->selectedCode(), QStringLiteral("AUD"));
    QCOMPARE(textOf("label-name"), expected->accountHolderName());
    QCOMPARE(textOf("currencyInfo"), expected->enterAustralianBankDetails());

    // A field error: the checks run once the dialog is open.
    dialog->submit();
    QTRY_VERIFY(shown("error-name"));
    QCOMPARE(textOf("error-name"), expected->enterAccountHolderName());
    QCOMPARE(textOf("error-account1"), expected->required());
    QCOMPARE(textOf("error-address"), expected->enterStreetAddress());
    QCOMPARE(textOf("error-city"), expected->enterCity());
    if (QString shots = qEnvironmentVariable("VANTOREL_SHOTS"); !shots.isEmpty())
        QVERIFY(m_scene->window.grabWindow().save(shots + QStringLiteral("/withdrawal-field-error-") + locale + QStringLiteral(".png")));

    // A currency change: the form is built again.
    for (const QVariant &entry : dialog->currencies())
        if (entry.toMap().value("code") == "CNY")
            dialog->selectCurrency(entry.toMap().value("index").toInt());
    QTRY_COMPARE(textOf("label-account1"), expected->alipayAccount());
    QCOMPARE(textOf("currencyInfo"), expected->enterYourAlipayAccount());
    QCOMPARE(dialog->form().value("nameHint").toString(), expected->enterNamePinyin());

    // The submit's banner, told after the request.
    dialog->setName(QStringLiteral("Ann Lee"));
    dialog->setAccount1(QStringLiteral("ann@example.com"));
    w.run(dialog->submitFlow());
    QCOMPARE(m_banners->banner(*w.clock), expected->withdrawalRequestSubmitted());
    QTRY_VERIFY(!item("withdrawalDialog"));
}

QTEST_MAIN(TstWalletViews)
#include "tst_walletviews.moc"
