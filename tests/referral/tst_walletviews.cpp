// The wallet screen's and the withdrawal dialog's views under the offscreen platform: the
// balance card with and without held money, a large balance whole in the card, the chips'
// labels on their middle line, a reason with markup shown as it is, the dialog's form
// for AUD, CNY, JPY and a currency the service does not take, with its currency menu
// (toggled by the picker, measured again on a new window height, closed alone by
// Escape, scrolled by the wheel) and its close button without a box of its own in either
// theme, and the dialog opened from the screen in German and Arabic.

#include "money.h"
#include "quicktestutil.h"
#include "contrastcheck.h"
#include "focuswalk.h"
#include "restinglook.h"
#include "responsivescale.h"
#include "referraltestsupport.h"
#include "views/apptheme.h"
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
        m_walletLoad.learn();
        m_walletTransactionsLoad.learn();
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
    void closeButtonShowsWhatLiesUnder_data();
    void closeButtonShowsWhatLiesUnder();
    void largeBalanceFitsWhole_data();
    void largeBalanceFitsWhole();
    void chipLabelsSitOnTheirMiddle();
    void pickerTapTogglesTheMenu();
    void menuHeightFollowsTheWindowHeight();
    void escapeClosesTheMenuOnly();
    void menuScrollsWithTheWheel();
    void dialogsSpeakTheLocale_data();
    void dialogsSpeakTheLocale();
    void transactionTitleAboveItsAge_data();
    void transactionTitleAboveItsAge();
    void readable_data();
    void readable();
    void keyboard_data();
    void keyboard();
    void confirmingSpeaksTheLocale_data();
    void confirmingSpeaksTheLocale();
    void outageSpeaksTheLocale_data();
    void outageSpeaksTheLocale();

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
    // provider: the seeded one when none is given. pageRoot: the page dialogs open over.
    WalletScreenController *loadScreen(bool mirrored = false, QSize size = QSize(900, 800),
                                       const QByteArray &locale = "en", ApiProvider *provider = nullptr,
                                       bool pageRoot = false)
    {
        const QByteArray qml = "import Vantorel.L10n\nimport Vantorel.Referral\nItem {\n"
                               + QByteArray(pageRoot ? "    readonly property bool pageRoot: true\n" : "")
                               + focuswalk::switchableLocale(locale, mirrored) +
                               "    WalletScreen { objectName: \"screen\"; anchors.fill: parent }\n}\n";
        if (!m_scene->load(qml, size))
            return nullptr;
        QQuickItem *view = item(QStringLiteral("screen"));
        auto *controller = view ? view->property("controller").value<WalletScreenController *>() : nullptr;
        if (controller) {
            controller->setApiProvider(provider ? provider : m_provider);
            controller->rebuild();
        }
        return controller;
    }

    // The dialog as the wallet opens it, over a page in a window of the given size, its
    // currency menu open.
    WithdrawalDialogController *openMenu(QSize size = QSize(700, 900))
    {
        const QByteArray qml = "import Vantorel.L10n\nimport Vantorel.Referral\nItem {\n"
                               "    id: root\n"
                               "    LocalizationScope { locale: \"en\" }\n"
                               "    Item { id: page; anchors.fill: parent }\n"
                               "    Component { id: withdrawal; WithdrawalDialog {} }\n"
                               "    property var result: null\n"
                               "    function open() { result = Dialogs.showModalDialog(page, withdrawal, { amountCents: 50000 }) }\n}\n";
        if (!m_scene->load(qml, size) || !QMetaObject::invokeMethod(m_scene->root.get(), "open"))
            return nullptr;
        if (!QTest::qWaitFor([&] { return shown("currencyPicker"); }))
            return nullptr;
        auto *ctl = item("withdrawalDialog")->property("controller").value<WithdrawalDialogController *>();
        if (!ctl || !QTest::qWaitFor([&] { return ctl->menuMaxHeight() > 0; }))
            return nullptr;
        QTest::qWait(200); // the dialog's entrance
        if (!m_scene->click(item("currencyPicker")) || !QTest::qWaitFor([&] { return shown("currency-AUD"); }))
            return nullptr;
        return ctl;
    }
    QQuickItem *menuList() const { return item("currency-AUD") ? item("currency-AUD")->parentItem()->parentItem() : nullptr; }

    // Signed in on a service that holds every wallet request: the screen's first loads
    // stay out (the loading state) until the virtual clock passes their time-out, when
    // failed is set (the failure with its retry).
    WalletScreenController *loadHeldScreen(const QByteArray &locale, bool failed, QSize size = QSize(900, 800))
    {
        m_world->signIn();
        for (const auto &[method, route] : {std::pair<QByteArray, QByteArray>{"GET", "/wallet"}, {"POST", "/wallet"},
                                           {"GET", "/public/rule"}})
            m_world->api->script(method, route, ScriptedReply::hang(), -1);
        WalletScreenController *controller = loadScreen(locale == "ar", size, locale);
        // The first frame's start, on the provider given after it.
        if (controller)
            controller->start();
        if (!controller || !QTest::qWaitFor([controller] { return controller->refreshing(); }))
            return nullptr;
        if (failed) {
            for (int i = 0; i < 35 && controller->refreshing(); ++i) {
                m_world->clock->advance(std::chrono::seconds(1));
                QTest::qWait(20);
            }
            if (!QTest::qWaitFor([controller] { return !controller->refreshing(); }))
                return nullptr;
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
    m_world->end();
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

void TstWalletViews::closeButtonShowsWhatLiesUnder_data()
{
    addThemeRows();
}

// The dialog's close button draws no box of its own: the dialog shows around its icon,
// which stands out from it.
void TstWalletViews::closeButtonShowsWhatLiesUnder()
{
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    const ThemeInForce theme(dark);
    const QByteArray qml = "import Vantorel.L10n\nimport Vantorel.Referral\nItem {\n"
                           "    LayoutMirroring.enabled: " + QByteArray(locale == "ar" ? "true" : "false") + "\n"
                           "    LayoutMirroring.childrenInherit: true\n"
                           "    LocalizationScope { locale: \"" + locale + "\" }\n"
                           "    WithdrawalDialog { objectName: \"dialog\"; amountCents: 50000;\n"
                           "        payoutSettings: ({withdrawal_fee_config: 200, supported_currencies: [\"AUD\"]}) }\n}\n";
    QVERIFY(m_scene->load(qml, QSize(700, 900)));
    QTRY_VERIFY(shown("closeWithdrawal"));
    QTest::qWait(50);
    const QString fault = restingLookFault(*m_scene, item("closeWithdrawal"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TstWalletViews::largeBalanceFitsWhole_data()
{
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fullSize");
    QTest::addColumn<QString>("prefix"); // the currency's name as the root sets it, or the symbol
    QTest::newRow("a small balance keeps its size") << qint64(68540) << QSize(900, 800) << "A$685.40" << true << "A$";
    QTest::newRow("seven digits, 1600") << qint64(123456789) << QSize(1600, 1000) << "A$1234567.89" << true << "A$";
    QTest::newRow("seven digits, 1200") << qint64(123456789) << QSize(1200, 800) << "A$1234567.89" << true << "A$";
    QTest::newRow("seven digits named in German, 900") << qint64(123456789) << QSize(900, 800)
                                                       << "Australischer Dollar 1234567.89" << true << "Australischer Dollar ";
    QTest::newRow("seven digits named in German, 390") << qint64(123456789) << QSize(390, 844)
                                                       << "Australischer Dollar 1234567.89" << false << "Australischer Dollar ";
}

// The balance is never cut: drawn whole inside the card, scaled down when it must be.
void TstWalletViews::largeBalanceFitsWhole()
{
    QFETCH(qint64, cents);
    QFETCH(QSize, window);
    QFETCH(QString, text);
    QFETCH(bool, fullSize);
    QFETCH(QString, prefix);
    const QString before = AppConstants::audPrefix();
    AppConstants::setAudPrefix(prefix);
    auto restore = qScopeGuard([&] { AppConstants::setAudPrefix(before); });
    m_provider->fill(cents, 0, QStringLiteral("w-9001"), {});
    QVERIFY(loadScreen(false, window));
    QQuickItem *amount = item("balanceAmount");
    QCOMPARE(amount->property("text").toString(), text);
    QTRY_VERIFY(!amount->property("truncated").toBool());
    const QRectF card = QuickScene::sceneRect(item("balanceCard"));
    const QRectF drawn = QuickScene::sceneRect(amount);
    const qreal inkWidth = amount->property("contentWidth").toReal();
    QVERIFY2(inkWidth <= amount->width() + 0.5, qPrintable(QStringLiteral("%1 > %2").arg(inkWidth).arg(amount->width())));
    QVERIFY(drawn.left() >= card.left() && drawn.left() + inkWidth <= card.right());
    const qreal size = amount->property("font").value<QFont>().pixelSize();
    const qreal full = ResponsiveScale::instance().fontSize(34) * ResponsiveScale::instance().textScale();
    QVERIFY2(fullSize ? qAbs(size - full) <= 1 : size < full - 1, qPrintable(QStringLiteral("%1 of %2").arg(size).arg(full)));
}

// "All", "Income" and "Expense" drawn on the chips' middle line, not at their top.
void TstWalletViews::chipLabelsSitOnTheirMiddle()
{
    m_provider->fill(68540, 0, QString(), {});
    QVERIFY(loadScreen());
    QTest::qWait(600); // the page's fade
    for (const char *name : {"chip-all", "chip-credit", "chip-debit"}) {
        QQuickItem *chip = item(QLatin1String(name));
        QVERIFY2(chip, name);
        const QRectF area = QuickScene::sceneRect(chip);
        // Inside the rounded ends and the border: only the label is drawn there.
        const QRectF inner = area.adjusted(area.height() / 2, 3, -area.height() / 2, -3);
        const QRect ink = m_scene->inkIn(inner, m_scene->pixelAt(inner.topLeft()));
        QVERIFY2(!ink.isEmpty(), name);
        const qreal offset = QRectF(ink).center().y() - area.center().y();
        QVERIFY2(qAbs(offset) <= 2, qPrintable(QStringLiteral("%1: the label %2 px off the middle").arg(name).arg(offset)));
    }
}

// A second tap of the picker closes its open menu.
void TstWalletViews::pickerTapTogglesTheMenu()
{
    QVERIFY(openMenu());
    QQuickItem *menu = item("currency-AUD");
    QVERIFY(m_scene->click(item("currencyPicker")));
    QTRY_VERIFY(!shown("currency-AUD"));
    QTest::qWait(300);
    QVERIFY(!shown("currency-AUD"));
    // And a third opens it again.
    QVERIFY(m_scene->click(item("currencyPicker")));
    QTRY_VERIFY(shown("currency-AUD"));
    Q_UNUSED(menu);
}

// The room below the picker is measured again when only the window's height changes.
void TstWalletViews::menuHeightFollowsTheWindowHeight()
{
    WithdrawalDialogController *ctl = openMenu(QSize(700, 1000));
    QVERIFY(ctl);
    const double before = ctl->menuMaxHeight();
    QQuickItem *picker = item("currencyPicker");
    m_scene->window.resize(700, 700);
    m_scene->root->setSize(QSizeF(700, 700));
    QTest::qWait(300); // the dialog settles in the new window
    auto room = [&] {
        const qreal top = picker->mapToScene(QPointF(0, 0)).y();
        return 700 - (top + picker->height()) - ResponsiveScale::instance().scaled(8);
    };
    QTRY_VERIFY2(qAbs(ctl->menuMaxHeight() - room()) <= 1,
                 qPrintable(QStringLiteral("%1 measured, %2 room, %3 before").arg(ctl->menuMaxHeight()).arg(room()).arg(before)));
    QVERIFY(ctl->menuMaxHeight() < before);
    QTRY_VERIFY(menuList()->height() <= ctl->menuMaxHeight() + 0.5);
}

// Escape with the menu open closes the menu; the dialog stays with what was typed.
void TstWalletViews::escapeClosesTheMenuOnly()
{
    QVERIFY(openMenu());
    // Typed before the menu opened, by the user: kept when the menu closes. A click
    // beside the menu closes it.
    QVERIFY(m_scene->click(item("availableLine")));
    QTRY_VERIFY(!shown("currency-AUD"));
    QQuickItem *name = item("field-name");
    name->forceActiveFocus();
    for (const char ch : {'A', 'n', 'n'})
        QTest::keyClick(&m_scene->window, ch);
    QVERIFY(m_scene->click(item("currencyPicker")));
    QTRY_VERIFY(shown("currency-AUD"));
    QTest::keyClick(&m_scene->window, Qt::Key_Escape);
    QTRY_VERIFY(!shown("currency-AUD"));
    QTest::qWait(300);
    QVERIFY(shown("withdrawalDialog"));
    QCOMPARE(item("field-name")->property("text").toString(), QStringLiteral("Ann"));
    QVERIFY(!m_scene->root->property("result").value<QObject *>()->property("done").toBool());
    // A second Escape closes the dialog, as before.
    QTest::keyClick(&m_scene->window, Qt::Key_Escape);
    QTRY_VERIFY(!shown("withdrawalDialog"));
}

// The wheel over the open menu scrolls it down to the last currency; once the menu is
// closed, the same wheel scrolls the dialog's form again.
void TstWalletViews::menuScrollsWithTheWheel()
{
    QVERIFY(openMenu(QSize(700, 640)));
    QQuickItem *list = menuList();
    QVERIFY(list);
    QVERIFY(list->property("contentHeight").toReal() > list->height());
    const QPointF over = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
    const auto wheelDown = [&](int notches) {
        for (int i = 0; i < notches; ++i) {
            QWheelEvent wheel(over, m_scene->window.mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            wheel.setTimestamp(ulong(QDateTime::currentMSecsSinceEpoch()));
            QGuiApplication::sendEvent(&m_scene->window, &wheel);
            QTest::qWait(30); // notches a hand turns, not one burst
        }
    };
    QQuickItem *body = item("withdrawalForm");
    while (body && !body->inherits("QQuickFlickable"))
        body = body->parentItem();
    QVERIFY(body);
    QCOMPARE(body->property("contentY").toReal(), 0.0);
    wheelDown(40);
    QTRY_VERIFY2(list->property("atYEnd").toBool(), qPrintable(QStringLiteral("%1 of %2 in %3").arg(list->property("contentY").toReal()).arg(list->property("contentHeight").toReal()).arg(list->height())));
    QVERIFY(shown("currency-VND"));
    QCOMPARE(body->property("contentY").toReal(), 0.0);

    QTest::keyClick(&m_scene->window, Qt::Key_Escape);
    QTRY_VERIFY(!shown("currency-AUD"));
    QVERIFY2(body->property("contentHeight").toReal() > body->height(), qPrintable(QStringLiteral("%1 in %2").arg(body->property("contentHeight").toReal()).arg(body->height())));
    wheelDown(3);
    QTRY_VERIFY(body->property("contentY").toReal() > 0);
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
    WalletScreenController *screen = loadScreen(mirrored, QSize(700, 900), locale.toUtf8(), w.provider, true);
    QVERIFY(screen);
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

void TstWalletViews::transactionTitleAboveItsAge_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("800") << 800;
    QTest::newRow("1200") << 1200;
    QTest::newRow("1600") << 1600;
}

// A transaction's title is drawn larger than the age under it at every width: on a wide
// window the scaled age outgrew a title left at the style's size.
void TstWalletViews::transactionTitleAboveItsAge()
{
    QFETCH(int, width);
    m_provider->fill(100, 0, QStringLiteral("w-9001"),
                     {QVariantMap{{"id", "t1"}, {"reason", "bonus"}, {"amount", 100}, {"created_at", "2020-01-01T00:00:00Z"}}});
    QVERIFY(loadScreen(false, QSize(width, 1000)));
    QTRY_VERIFY(item("transactionAge"));
    const qreal title = QuickScene::drawnFontPixels(item("transactionTitle"));
    const qreal age = QuickScene::drawnFontPixels(item("transactionAge"));
    QVERIFY2(title > age, qPrintable(QStringLiteral("a %1 px title over a %2 px age").arg(title).arg(age)));
}

void TstWalletViews::readable_data()
{
    contrast::addRows({"transactions", "transaction details", "no transactions", "withdrawal", "wallet loading",
                       "wallet failed"});
}

// Every text and icon of the wallet reads against what lies under it: the balance card
// with its breakdown, the filter chips, credits and debits in their colours, the details
// sheet, and the withdrawal dialog's form.
void TstWalletViews::readable()
{
    QFETCH(QString, state);
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    const ThemeInForce theme(dark);
    if (state == QLatin1String("withdrawal")) {
        const QByteArray qml = "import Vantorel.L10n\nimport Vantorel.Referral\nItem {\n"
                               "    LayoutMirroring.enabled: " + QByteArray(locale == "ar" ? "true" : "false") + "\n"
                               "    LayoutMirroring.childrenInherit: true\n"
                               "    LocalizationScope { locale: \"" + locale + "\" }\n"
                               "    WithdrawalDialog { objectName: \"dialog\"; amountCents: 50000;\n"
                               "        payoutSettings: ({withdrawal_fee_config: 200, supported_currencies: [\"AUD\"]}) }\n}\n";
        QVERIFY(m_scene->load(qml, QSize(700, 1400)));
        QTRY_VERIFY(shown("submitWithdrawal"));
    } else if (state.startsWith(QLatin1String("wallet "))) {
        const bool failed = state == QLatin1String("wallet failed");
        QVERIFY(loadHeldScreen(locale, failed, QSize(1200, 900)));
        QTRY_VERIFY(shown(failed ? "transactionsFailed" : "walletSpinner"));
    } else {
        const QVariantList none;
        m_provider->fill(68540, 4200, QStringLiteral("w-9001"), state == QLatin1String("no transactions") ? none : QVariantList
                         {QVariantMap{{"id", "t1"}, {"reason", "commission"}, {"amount", 1200}, {"created_at", "2020-01-01T00:00:00Z"}},
                          QVariantMap{{"id", "t2"}, {"reason", "purchase"}, {"amount", -7999}, {"created_at", "2020-01-01T00:00:00Z"}}});
        QVERIFY(loadScreen(locale == "ar", QSize(1200, 900), locale));
        QTRY_VERIFY(item(state == QLatin1String("no transactions") ? "noTransactions" : "transaction-1"));
        if (state == QLatin1String("transaction details")) {
            QVERIFY(m_scene->click(item("transaction-0")));
            QTRY_VERIFY(shown("detailReason"));
        }
    }
    QTest::qWait(600); // the page's fade and the sheet's entrance
    QVERIFY_READABLE(*m_scene, contrast::shownRoot(*m_scene));
}

void TstWalletViews::keyboard_data()
{
    focuswalk::addRows();
}

// From the keyboard: Tab once round the wallet (its balance card, withdraw, the filter
// chips, the transactions) and the withdrawal dialog reaches each in reading order and
// marks it, in either theme and in Arabic, also after a live switch of either.
void TstWalletViews::keyboard()
{
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    QFETCH(QByteArray, switchTo);
    const ThemeInForce theme(dark);
    const bool mirrored = locale == "ar" || switchTo == "ar";
    m_provider->fill(68540, 4200, QStringLiteral("w-9001"), QVariantList
                     {QVariantMap{{"id", "t1"}, {"reason", "commission"}, {"amount", 1200}, {"created_at", "2020-01-01T00:00:00Z"}},
                      QVariantMap{{"id", "t2"}, {"reason", "purchase"}, {"amount", -7999}, {"created_at", "2020-01-01T00:00:00Z"}}});
    QVERIFY(loadScreen(false, QSize(1200, 900), locale));
    QTRY_VERIFY(item("transaction-1"));
    QTest::qWait(600); // the page's fade
    focuswalk::switchLive(*m_scene, m_scene->root.get(), switchTo);
    QVERIFY_KEYBOARD(*m_scene, item("screen"), mirrored, (QStringList{"walletRefresh", "balanceBreakdown", "withdrawButton", "chip-all", "transaction-0", "transaction-1"}));

    const QByteArray qml = "import Vantorel.L10n\nimport Vantorel.Referral\nItem {\n" + focuswalk::switchableLocale(locale) +
                           "    WithdrawalDialog { objectName: \"dialog\"; amountCents: 50000;\n"
                           "        payoutSettings: ({withdrawal_fee_config: 200, supported_currencies: [\"AUD\"]}) }\n}\n";
    QVERIFY(m_scene->load(qml, QSize(700, 1400)));
    QTRY_VERIFY(shown("submitWithdrawal"));
    QTest::qWait(600); // the dialog's entrance
    focuswalk::switchLive(*m_scene, m_scene->root.get(), switchTo);
    QVERIFY_KEYBOARD(*m_scene, item("dialog"), mirrored, (QStringList{"currencyPicker", "field-name", "submitWithdrawal"}));
}

void TstWalletViews::confirmingSpeaksTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("taken"); // the service paid it out though its answer was lost
    QTest::newRow("German, taken") << "de" << true;
    QTest::newRow("Arabic, not taken") << "ar" << false;
}

// A withdrawal whose answer was lost: the dialog stays with the form and says it is being
// confirmed, the wallet offers no second one, and the settled outcome is told, all in the
// locale.
void TstWalletViews::confirmingSpeaksTheLocale()
{
    QFETCH(QString, locale);
    QFETCH(bool, taken);
    const std::unique_ptr<AppLocalizations> expected = catalogueForLocale(CatalogueLocale::fromTag(locale));
    const std::unique_ptr<AppLocalizations> english = catalogueForLocale(CatalogueLocale::fromTag(QStringLiteral("en")));
    const bool mirrored = locale == QLatin1String("ar");
    auto &w = ShopWorld::make();
    WalletScreenController *screen = loadScreen(mirrored, QSize(700, 900), locale.toUtf8(), w.provider, true);
    QVERIFY(screen);
    w.run(screen->reload());
    QVERIFY(!shown("withdrawalConfirmingNote"));
    QVERIFY(item("withdrawButton")->isEnabled());
    w.run(screen->startWithdrawal(screen->availableBalance()));
    QTRY_VERIFY(item("withdrawalDialog"));
    auto *dialog = item("withdrawalDialog")->property("controller").value<WithdrawalDialogController *>();
    QTRY_COMPARE(dialog->selectedCode(), QStringLiteral("AUD"));
    for (const QVariant &entry : dialog->currencies())
        if (entry.toMap().value("code") == "CNY")
            dialog->selectCurrency(entry.toMap().value("index").toInt());
    dialog->setName(QStringLiteral("Ann Lee"));
    dialog->setAccount1(QStringLiteral("ann@example.com"));
    w.api->script("PUT", "/wallet", taken ? ScriptedReply::reset().takenByBook() : ScriptedReply::reset());
    w.run(dialog->submitFlow());

    QTRY_VERIFY(shown("withdrawalConfirming"));
    QVERIFY(expected->withdrawalBeingConfirmed() != english->withdrawalBeingConfirmed());
    QCOMPARE(dialog->confirmingText(), expected->withdrawalBeingConfirmed());
    QVERIFY(!item("submitWithdrawal")->isEnabled());
    QCOMPARE(m_banners->banner(*w.clock), QString());
    QVERIFY(shown("withdrawalConfirmingNote"));
    QCOMPARE(textOf("withdrawalConfirmingNote"), expected->withdrawalBeingConfirmed());
    QVERIFY(!item("withdrawButton")->isEnabled());
    if (QString shots = qEnvironmentVariable("VANTOREL_SHOTS"); !shots.isEmpty())
        QVERIFY(m_scene->window.grabWindow().save(shots + QStringLiteral("/withdrawal-confirming-") + locale + QStringLiteral(".png")));

    w.run(w.withdrawalSettled(), true);
    QVERIFY(expected->withdrawalNotConfirmed() != english->withdrawalNotConfirmed());
    QCOMPARE(m_banners->banner(*w.clock),
             taken ? expected->withdrawalRequestSubmitted() : expected->withdrawalNotConfirmed());
    QTRY_VERIFY(!shown("withdrawalConfirmingNote"));
    QTRY_VERIFY(item("withdrawButton")->isEnabled());
    if (taken) {
        QTRY_VERIFY(!item("withdrawalDialog"));
    } else {
        // The form is back as typed, its submit enabled.
        QTRY_VERIFY(item("submitWithdrawal")->isEnabled());
        QVERIFY(!shown("withdrawalConfirming"));
        QCOMPARE(dialog->name(), QStringLiteral("Ann Lee"));
    }
    QCOMPARE(w.api->count("PUT", "/wallet"), 1);
}

void TstWalletViews::outageSpeaksTheLocale_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("English") << QByteArray("en");
    QTest::newRow("German") << QByteArray("de");
    QTest::newRow("Arabic") << QByteArray("ar");
}

// Nothing known on a held service: the balance and the list on their way, then past the
// loads' time-out the failure with its retry in the user's language; never a zero
// balance, "No transactions found" or a withdrawal offered on a balance not read.
void TstWalletViews::outageSpeaksTheLocale()
{
    QFETCH(QByteArray, locale);
    const std::unique_ptr<AppLocalizations> cat = catalogueForLocale(CatalogueLocale::fromTag(QString::fromLatin1(locale)));
    WalletScreenController *controller = loadHeldScreen(locale, false);
    QVERIFY(controller);
    QTRY_VERIFY(shown("walletSpinner"));
    QVERIFY(shown("balanceLoading"));
    QVERIFY(shown("walletHeaderSpinner"));
    QVERIFY(!shown("balanceAmount"));
    QVERIFY(!shown("noTransactions"));
    QVERIFY(!shown("transactionsFailed"));
    QVERIFY(!shown("balanceBreakdown"));
    QVERIFY(!item("withdrawButton")->isEnabled());

    for (int i = 0; i < 35 && controller->refreshing(); ++i) {
        m_world->clock->advance(std::chrono::seconds(1));
        QTest::qWait(20);
    }
    QTRY_VERIFY(shown("transactionsFailed"));
    QVERIFY(shown("balanceFailed"));
    QVERIFY(!shown("walletSpinner"));
    QVERIFY(!shown("balanceLoading"));
    QVERIFY(!shown("noTransactions"));
    QVERIFY(!shown("balanceAmount"));
    QVERIFY(shown("walletRefresh"));
    QCOMPARE(textOf("transactionsRetryButton-message"), cat->unableToConnectToServer());
    QCOMPARE(textOf("transactionsRetryButton"), cat->retry());
    QCOMPARE(textOf("balanceRetryButton-message"), cat->unableToConnectToServer());
    QCOMPARE(textOf("balanceRetryButton"), cat->retry());
    QVERIFY(!item("withdrawButton")->isEnabled());
}

QTEST_MAIN(TstWalletViews)
#include "tst_walletviews.moc"
