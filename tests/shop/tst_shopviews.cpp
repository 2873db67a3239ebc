// The shop's views under the offscreen platform: the page in its states (no provider,
// signed out, a trial with products) at 800 and 1200 px, the product card badged and
// plain in both themes, the purchase confirmation (its quick picks clear of the
// steppers, its close and stepper buttons without a box of their own in either theme)
// and the guest prompt.

#include "views/apptheme.h"
#include "localizationscope.h"
#include "producthelper.h"
#include "quicktestutil.h"
#include "contrastcheck.h"
#include "focuswalk.h"
#include "restinglook.h"
#include "responsivescale.h"
#include "shopscreencontroller.h"
#include "tst_shop_support.h"

// In a static build nothing else refers to a QML module's plugin, so the linker would drop it and
// the scenes' import lines would fail to resolve. Each macro names the module's URI with
// underscores for dots, followed by Plugin: Vantorel.Shop becomes Vantorel_ShopPlugin. A scene
// that imports a further static module needs its own line here.
Q_IMPORT_QML_PLUGIN(Vantorel_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Vantorel_ShopPlugin)

using namespace Qt::StringLiterals;

// The shop's view tests, each of which builds a fresh QML scene into m_scene, hands a ShopWorld's
// provider to the screen's controller where it needs one, and then reads named items back out of
// the scene. State reaches the views by three ways: scripted replies in the world, properties and
// methods of the controllers, and QML functions of the screen.
class TstShopViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after each data row, not just after each function, so every row starts
    // without a scene and in the light theme.
    void cleanup();

    // Qt Test pairs a slot with its rows by name: pageStates_data() runs first and pageStates()
    // once for each row it adds. Renaming one of a pair without the other leaves the test without
    // the columns its QFETCH asks for. The helpers below stay outside the slots section, since
    // each private slot there would be run as a test.
    void pageStates_data();
    void pageStates();
    void bonusHeaderFollowsTheDirection_data();
    void bonusHeaderFollowsTheDirection();
    void productCard_data();
    void productCard();
    void confirmationAndPrompt();
    void quickPicksStandClearOfTheSteppers_data();
    void quickPicksStandClearOfTheSteppers();
    void confirmationButtonsShowWhatLiesUnder_data();
    void confirmationButtonsShowWhatLiesUnder();
    void shareButtonOpensTheHandedInDialog();
    void confirmClosesTheConfirmationThenPays();
    void dialogsSpeakTheLocale_data();
    void dialogsSpeakTheLocale();
    void outageShowsTheFailureWithItsRetry_data();
    void outageShowsTheFailureWithItsRetry();
    void owedSessionIsNoSignIn_data();
    void owedSessionIsNoSignIn();
    void productCardsReadFromTheirStart_data();
    void productCardsReadFromTheirStart();
    void bonusArrowsPointAhead_data();
    void bonusArrowsPointAhead();
    void readable_data();
    void readable();
    void keyboard_data();
    void keyboard();
    void membershipButtonsKeepTheShopsSize_data();
    void membershipButtonsKeepTheShopsSize();

private:
    // Owns the window and all items of the current test. Assigning a new scene destroys the one
    // before it, so a QQuickItem pointer taken from item() must not be kept across a load.
    std::unique_ptr<QuickScene> m_scene;
    // The shop of world w, its bonus section open, once its product cards are shown.
    bool loadFilledShop(ShopWorld &w, const QString &locale)
    {
        // Products and bonuses are fetched before the screen exists, so the provider already knows
        // both lists when the controller receives it. A test that wants other replies has to
        // script them before calling this helper.
        w.run(w.provider->fetchProducts());
        w.run(w.provider->loadBonuses(true));
        if (!loadShopScreen(QSize(1200, 900), locale))
            return false;
        auto *controller = item("screen")->property("controller").value<ShopScreenController *>();
        controller->setApiProvider(w.provider);
        // Both conditions are polled because the controller finishes and the cards are made in
        // later turns of the event loop. If they don't come within the default five seconds the
        // helper returns false, and the caller's QVERIFY reports it.
        if (!QTest::qWaitFor([&] { return controller->initialised() && item("shop-product-p-year"); }))
            return false;
        // This flips the section rather than opening it, which works because a newly loaded screen
        // starts with the section closed. A caller that toggles once more after this helper closes
        // it again.
        controller->toggleBonusSection();
        QTest::qWait(600); // the section's opening and the cards' entrance
        return item("bonusContent")->isVisible();
    }
    // Which pixels of the item's box stand out from the colour at its corner: where its
    // icon is drawn.
    QList<QList<bool>> inkMask(const QQuickItem *icon)
    {
        // The whole window is grabbed and the icon's box cut out of it, so the item's scene
        // coordinates serve directly as image coordinates, one pixel to a unit. toAlignedRect()
        // rounds outwards, which keeps partly covered edge pixels in the picture.
        const QImage shot = m_scene->window.grabWindow().copy(QuickScene::sceneRect(icon).toAlignedRect());
        // The corner pixel stands for the background, so the mask only makes sense for an icon
        // that leaves the top left corner of its box free.
        const QColor ground = shot.pixelColor(0, 0);
        QList<QList<bool>> mask;
        for (int y = 0; y < shot.height(); ++y) {
            QList<bool> line;
            for (int x = 0; x < shot.width(); ++x) {
                const QColor p = shot.pixelColor(x, y);
                // The differences of the three channels are summed and have to exceed 120 out of a
                // possible 765. A faint edge pixel 40 off in each channel sums to exactly 120 and
                // counts as background; 41, 40 and 40 make 121 and count as ink.
                line << (std::abs(p.red() - ground.red()) + std::abs(p.green() - ground.green())
                             + std::abs(p.blue() - ground.blue())
                         > 120);
            }
            mask << line;
        }
        return mask;
    }
    // Looks an item up afresh on each call and gives null when there is none, which is what lets
    // QTRY_VERIFY(item(...)) wait for something to appear and QTRY_VERIFY(!item(...)) wait for it
    // to go. Content of open dialogs is found as well as that of the page.
    QQuickItem *item(const char *name) const { return m_scene->find(QString::fromLatin1(name)); }
    // The shop screen alone, as "screen", in English (or Arabic, mirrored).
    bool loadShopScreen(QSize size, bool rightToLeft = false)
    {
        // The overload taking a locale is reached only with a QString. A plain string literal
        // converts to bool in preference to QString, so it would come here as true and load the
        // Arabic page.
        return loadShopScreen(size, QString::fromLatin1(rightToLeft ? "ar" : "en"));
    }
    // In any locale, mirrored where it reads right to left.
    bool loadShopScreen(QSize size, const QString &locale)
    {
        m_scene = std::make_unique<QuickScene>();
        // The locale block comes from focuswalk instead of a fixed LocalizationScope because
        // keyboard() switches locale and theme on this same root while the screen stays loaded.
        // The %1 is filled by replace(), which changes every occurrence, so the QML around it must
        // not use %1 for anything else.
        const QByteArray qml = QByteArrayLiteral(R"(
            import QtQuick
            import Vantorel.L10n
            import Vantorel.Shop
            Item {
                // The page the screen's dialogs open over, as the home shell is in the app.
                readonly property bool pageRoot: true
                %1
                ShopScreen { objectName: "screen"; anchors.fill: parent }
            })").replace("%1", focuswalk::switchableLocale(locale.toUtf8()));
        return m_scene->load(qml, size);
    }
};

// The order matters here: the warnings live in the scene and have to be read before it is
// destroyed, and the scene with its controllers goes before the shared HTTP client is reset. The
// short wait lets the event loop handle what the teardown left queued, still under the clock the
// test used, and the clock is cleared last.
void TstShopViews::cleanup()
{
    // A row can end before it has made a scene, for instance when an earlier check fails, so there
    // may be nothing to read. Otherwise any warning the scene collected fails the row, even if all
    // of its own checks passed.
    if (m_scene)
        QVERIFY2(m_scene->warnings.isEmpty(), qPrintable(m_scene->warnings.join('\n')));
    m_scene.reset();
    // productCard() sets the theme directly on the shared instance and doesn't put it back, so it
    // is returned to light here.
    AppTheme::instance()->setDark(false);
    resetSharedHttpClient();
    QTest::qWait(20);
    setAppClock(nullptr);
}

void TstShopViews::pageStates_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("world"); // "none", "signedOut", "trial"
    // Two widths by three worlds make six rows, named like "800 trial". The widths lie on either
    // side of the 1056 px at which pageStates() expects the two panes to stand side by side;
    // moving both to one side of it would leave one layout untested.
    for (int w : {800, 1200}) {
        for (const char *world : {"none", "signedOut", "trial"})
            QTest::newRow(qPrintable(u"%1 %2"_s.arg(w).arg(QLatin1String(world)))) << w << QString::fromLatin1(world);
    }
}

void TstShopViews::pageStates()
{
    QFETCH(int, width);
    QFETCH(QString, world);
    // Without a provider there is no world at all, hence the null pointer. For the other two the
    // comparison becomes the argument, so "trial" makes a signed-in world and "signedOut" a
    // signed-out one.
    ShopWorld *w = world == "none"_L1 ? nullptr : &ShopWorld::make(world == "trial"_L1);
    if (w && world == "trial"_L1) {
        // The reply is scripted before refreshMembership() asks for it. The trial ends in 2 *
        // 86400 + 60 = 172860 seconds, two days and a minute; the spare minute keeps two full days
        // left while the test runs.
        w->scriptMember(ShopWorld::memberJson(u"trial"_s, w->isoIn(2 * 86400 + 60)));
        w->run(w->provider->refreshMembership());
        w->run(w->provider->fetchProducts());
        w->run(w->provider->loadBonuses(true));
    }
    QVERIFY(loadShopScreen(QSize(width, 900)));
    auto *controller = item("screen")->property("controller").value<ShopScreenController *>();
    QVERIFY(controller);
    // The provider has not been handed over at this point, which is the state this row is about:
    // the spinner shows in place of the frame. The checks below need a provider, so the row ends
    // here.
    if (!w) {
        QVERIFY(item("shopProviderSpinner")->isVisible());
        QVERIFY(!item("shopFrame")->isVisible());
        return;
    }
    // The screen is loaded first and given its provider afterwards, so each row with a world also
    // passes through the state without one.
    controller->setApiProvider(w->provider);
    QTRY_VERIFY(controller->initialised());
    QVERIFY(item("shopFrame")->isVisible());
    QVERIFY(item("shopHeader"));
    // The limit is 1056 px: at 800 the property has to be false, at 1200 true.
    QCOMPARE(item("shopTwoPane")->property("sideBySide").toBool(), width >= 1000 + 56);
    if (world == "signedOut"_L1) {
        QTRY_VERIFY(item("shop-membership-signed-out-state")->isVisible());
        return;
    }
    QTRY_VERIFY(item("shop-membership-card")->isVisible());
    QVERIFY(item("membershipActiveForm")->isVisible());
    QVERIFY(item("upgradeTrialButton")->isVisible());
    // The card is made from the fetched list, so its existence is waited for first; only then can
    // its visibility be asked without dereferencing null.
    QTRY_VERIFY(item("shop-product-p-year"));
    QVERIFY(item("shop-product-p-year")->isVisible());
    // The bonus section opens on its header.
    QVERIFY(!item("bonusContent")->isVisible());
    controller->toggleBonusSection();
    QTRY_VERIFY(item("bonusContent")->isVisible());
    QTRY_VERIFY(item("shop-bonus-share_bonus"));
}

void TstShopViews::bonusHeaderFollowsTheDirection_data()
{
    QTest::addColumn<bool>("rightToLeft");
    QTest::newRow("left to right") << false;
    QTest::newRow("right to left") << true;
}

// The section's title and its chevron share the header: the chevron at the far end of
// the reading direction, the title from its start, neither over the other.
void TstShopViews::bonusHeaderFollowsTheDirection()
{
    QFETCH(bool, rightToLeft);
    ShopWorld &w = ShopWorld::make(true);
    QVERIFY(loadShopScreen(QSize(1200, 900), rightToLeft));
    auto *controller = item("screen")->property("controller").value<ShopScreenController *>();
    controller->setApiProvider(w.provider);
    QTRY_VERIFY(controller->initialised());
    QQuickItem *header = item("bonusSectionHeader");
    QQuickItem *title = item("bonusSectionTitle");
    QQuickItem *chevron = item("bonusSectionChevron");
    QVERIFY(header && title && chevron);
    QCOMPARE(title->property("title").toString(), controller->texts().value(u"bonusSectionTitle"_s).toString());
    QVERIFY(chevron->width() > 0);
    // Both boxes are mapped into the header's coordinates, so that 0 and the header's width are
    // the two edges they can be compared with, whatever the nesting of the items in between.
    const QRectF t = title->mapRectToItem(header, title->boundingRect());
    const QRectF c = chevron->mapRectToItem(header, chevron->boundingRect());
    QVERIFY(!t.intersects(c));
    // On the Arabic page the chevron has to touch the left edge and the title the right one; on
    // the English page it is the other way round. The edges must match exactly, so a margin added
    // inside the header on either side fails here.
    if (rightToLeft) {
        QCOMPARE(c.left(), 0.0);
        QCOMPARE(t.right(), header->width());
    } else {
        QCOMPARE(t.left(), 0.0);
        QCOMPARE(c.right(), header->width());
    }
    // No room inside the title for its text to drift away from the accent bar: a Latin
    // title on a mirrored page would align to the far side.
    QQuickItem *label = nullptr;
    // The title's label has no object name to find it by. It is recognised by its elide property,
    // which a Text has and a plain rectangle such as an accent bar has not.
    for (QQuickItem *child : title->childItems()) {
        if (child->property("elide").isValid())
            label = child;
    }
    QVERIFY(label);
    // The label may be at most one pixel wider than its text. A text of 180 px in a label of 181
    // passes; in a label of 300 it would have 120 px to drift in and fails.
    QVERIFY(label->property("contentWidth").toReal() >= label->width() - 1);
}

void TstShopViews::productCard_data()
{
    QTest::addColumn<QString>("badge");
    QTest::addColumn<bool>("dark");
    QTest::newRow("badged light") << "Most Popular" << false;
    QTest::newRow("badged dark") << "Most Popular" << true;
    QTest::newRow("plain light") << "" << false;
    QTest::newRow("plain dark") << "" << true;
}

void TstShopViews::productCard()
{
    QFETCH(QString, badge);
    QFETCH(bool, dark);
    AppTheme::instance()->setDark(dark);
    m_scene = std::make_unique<QuickScene>();
    // The card is loaded on its own, with all its texts given as properties. The badge is pasted
    // into a quoted QML string without escaping, so a row's badge must not contain a quote or a
    // backslash.
    const QByteArray qml = "import Vantorel.Shop\nProductCardView { objectName: \"card\"; title: \"Annual Package\"; "
                           "subtitle: \"365 days\"; actionLabel: \"Purchase Now\"; badge: \"" + badge.toUtf8() + "\"\n"
                           "priceView: Component { Text { text: \"A$69.99\" } } }";
    QVERIFY(m_scene->load(qml, QSize(300, 360)));
    QQuickItem *card = item("card");
    QCOMPARE(card->property("badged").toBool(), !badge.isEmpty());
    // A card without a badge holds a single space in its badge item, not an empty text, so code
    // that looks at this item can't tell a plain card by an empty string; the badged property
    // tells it.
    QCOMPARE(item("productBadge")->property("text").toString(), badge.isEmpty() ? u" "_s : badge);
    const QColor button = item("productActionBackground")->property("color").value<QColor>();
    // Only a badged card fills its button. On a plain one the background's colour has to be fully
    // transparent, as any alpha above 0 counts as filled.
    QCOMPARE(button.alpha() > 0, !badge.isEmpty());
    // The title is just two short words, yet its item has to be at least 36 px high: the room is
    // kept whether the text needs it or not.
    QVERIFY(item("productTitle")->height() >= 2 * 18);
}

void TstShopViews::confirmationAndPrompt()
{
    m_scene = std::make_unique<QuickScene>();
    const QByteArray qml = R"(
        import Vantorel.L10n
        import Vantorel.Shop
        Item {
            LocalizationScope { locale: "en" }
            Column {
                PurchaseConfirmDialog {
                    objectName: "panel"
                    width: 480; height: 700
                    product: ({ name: "Monthly", price: 800, originalPrice: 1000, period: 30, color: 4280391411 })
                }
                GuestSignUpPrompt {
                    width: 420
                    texts: ({ title: "T", body: "A\n\nB", cancelLabel: "Cancel", confirmLabel: "Create Account" })
                }
            }
        })";
    // The raw string leaves out QtQuick, which Item and Column come from, so the import is put in
    // front of it here. The other scenes written this way do the same.
    QVERIFY(m_scene->load("import QtQuick\n" + qml, QSize(1200, 1000)));
    QCOMPARE(item("confirmPlanName")->property("text").toString(), u"Monthly Package"_s);
    QVERIFY(item("confirmDiscount")->isVisible());
    // A new confirmation starts at a quantity of 1, below which the minus must not go, so it is
    // disabled until the quantity is raised.
    QVERIFY(!item("confirmMinus")->isEnabled());
    QObject *ctl = item("panel")->property("controller").value<QObject *>();
    // Setting the quantity on the controller bypasses the buttons and checks the sums alone.
    // Prices are in hundredths: 3 times 800 is 2400, shown as A$24.00, and 3 times 30 days gives
    // 90 days. The original price of 1000 enters the discount and not the total.
    ctl->setProperty("quantity", 3);
    QCOMPARE(item("confirmTotalPrice")->property("text").toString(), u"A$24.00"_s);
    QCOMPARE(item("confirmTotalDays")->property("text").toString(), u"90 days"_s);
    QCOMPARE(item("guestPromptBody")->property("text").toString(), u"A\n\nB"_s);
}

void TstShopViews::quickPicksStandClearOfTheSteppers_data()
{
    QTest::addColumn<QSize>("window");
    QTest::newRow("800") << QSize(800, 900);
    QTest::newRow("1600") << QSize(1600, 1000);
}

void TstShopViews::quickPicksStandClearOfTheSteppers()
{
    QFETCH(QSize, window);
    // The scale is one shared instance that cleanup() leaves alone, so a test whose measurements
    // depend on it sets it itself. It is set before the load here, and the wanted gap is later
    // read from the same instance, so panel and expectation use the same factor.
    ResponsiveScale::instance().update(window.width(), window.height());
    m_scene = std::make_unique<QuickScene>();
    const QByteArray qml = R"(
        import Vantorel.L10n
        import Vantorel.Shop
        Item {
            LocalizationScope { locale: "en" }
            PurchaseConfirmDialog {
                objectName: "panel"
                width: 480; height: 700
                product: ({ name: "Monthly", price: 800, period: 30 })
            }
        })";
    QVERIFY(m_scene->load("import QtQuick\n" + qml, window));
    // The steppers and the picks have different parents, so their own y values can't be compared;
    // both are taken to scene coordinates. The lowest edge of the three stepper items counts,
    // because the tallest of them decides how close the picks come.
    auto bottomOf = [](QQuickItem *i) { return i->mapToScene(QPointF(0, i->height())).y(); };
    const qreal steppers = std::max({bottomOf(item("confirmMinus")), bottomOf(item("confirmPlus")),
                                     bottomOf(item("confirmQuantity"))});
    const qreal gap = ResponsiveScale::instance().scaled(12);
    for (int pick : {1, 3, 6, 12}) {
        QQuickItem *chip = item(qPrintable(u"confirmPick%1"_s.arg(pick)));
        QVERIFY(chip);
        const qreal top = chip->mapToScene(QPointF(0, 0)).y();
        // Half a pixel is allowed for rounding: with a wanted gap of 12, a distance of 11.5 passes
        // and 11.4 fails. An overlap gives a negative distance and fails as well.
        QVERIFY2(top - steppers >= gap - 0.5, qPrintable(u"%1 apart, %2 wanted"_s.arg(top - steppers).arg(gap)));
    }
}

void TstShopViews::confirmationButtonsShowWhatLiesUnder_data()
{
    addThemeRows();
}

// The confirmation's close, minus and plus buttons draw no box of their own: the panel
// shows around their icons, which stand out from it.
void TstShopViews::confirmationButtonsShowWhatLiesUnder()
{
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    // The theme is held by a named local so that it stays in force until the row ends; an unnamed
    // temporary would be gone before the scene is loaded.
    const ThemeInForce theme(dark);
    m_scene = std::make_unique<QuickScene>();
    const QByteArray qml = QByteArrayLiteral(R"(
        import Vantorel.L10n
        import Vantorel.Shop
        Item {
            LayoutMirroring.enabled: %1
            LayoutMirroring.childrenInherit: true
            LocalizationScope { locale: "%2" }
            PurchaseConfirmDialog {
                objectName: "panel"
                width: 480; height: 960
                product: ({ name: "Monthly", price: 800, period: 30 })
            }
        })").replace("%1", locale == "ar" ? "true" : "false").replace("%2", locale);
    QVERIFY(m_scene->load("import QtQuick\n" + qml, QSize(600, 1000)));
    // Both steppers enabled.
    item("panel")->property("controller").value<QObject *>()->setProperty("quantity", 2);
    // Setting the quantity changes the minus button from its disabled to its enabled look, and the
    // check works on what is drawn, so the window gets time to paint the new state first.
    QTest::qWait(50);
    for (const char *name : {"confirmClose", "confirmMinus", "confirmPlus"}) {
        // An empty string means that nothing was found amiss; otherwise the text says what, and
        // the button's name is put before it since all three share this check.
        const QString fault = restingLookFault(*m_scene, item(name));
        QVERIFY2(fault.isEmpty(), qPrintable(QLatin1String(name) + u": "_s + fault));
    }
}

void TstShopViews::shareButtonOpensTheHandedInDialog()
{
    auto &w = ShopWorld::make();
    m_scene = std::make_unique<QuickScene>();
    // The dialog handed in is a bare Item that draws nothing. Its only task is to report the bonus
    // it receives to root.shared, where the test can read it; the handler runs only when the
    // property changes, so a null there means that no bonus arrived.
    const QByteArray qml = R"(
        import Vantorel.L10n
        import Vantorel.Shop
        Item {
            id: root
            property var shared: null
            LocalizationScope { locale: "en" }
            ShopScreen {
                objectName: "screen"
                anchors.fill: parent
                shareBonusDialog: Component {
                    Item {
                        property var bonus
                        implicitWidth: 100; implicitHeight: 100
                        onBonusChanged: root.shared = bonus
                    }
                }
            }
        })";
    QVERIFY(m_scene->load("import QtQuick\n" + qml, QSize(1200, 900)));
    QQuickItem *screen = item("screen");
    screen->property("controller").value<ShopScreenController *>()->setApiProvider(w.provider);
    const QVariantMap bonus{{u"name"_s, u"share_bonus"_s}, {u"days"_s, 1}};
    QVariant result;
    // Functions written in QML without types take and return QVariant, so the argument and the
    // result have to be declared as such or the call finds no match. The result has to hold the
    // opened object; the bonus is waited for separately.
    QVERIFY(QMetaObject::invokeMethod(screen, "openShareBonusDialog", Q_RETURN_ARG(QVariant, result),
                                      Q_ARG(QVariant, bonus)));
    QVERIFY(result.value<QObject *>());
    QTRY_COMPARE(m_scene->root->property("shared").toMap().value(u"name"_s).toString(), u"share_bonus"_s);
}

void TstShopViews::confirmClosesTheConfirmationThenPays()
{
    auto &w = ShopWorld::make();
    QVERIFY(loadShopScreen(QSize(1200, 900)));
    QQuickItem *screen = item("screen");
    auto *controller = screen->property("controller").value<ShopScreenController *>();
    controller->setApiProvider(w.provider);
    // What the payment opener was called with. Held in an optional, it tells "not called yet"
    // apart from "called with a quantity of 0".
    struct Opened
    {
        QObject *context = nullptr;
        int quantity = 0;
    };
    std::optional<Opened> opened;
    // The opener stands in for the payment dialog: it records its context and the quantity in the
    // entry and returns null, so no payment dialog opens in this test. It has to be installed
    // before the confirmation is confirmed.
    controller->setPaymentOpener(
        [&](QObject *context, const QVariantMap &entry, qint64, std::optional<qint64>) -> DialogResult * {
            opened = Opened{context, entry.value(u"quantity"_s).toInt()};
            return nullptr;
        });
    // The entry the card of the demo's monthly plan hands on.
    const QVariantMap entry{{u"id"_s, u"p-month-view"_s}, {u"name"_s, u"Monthly"_s}, {u"price"_s, 999}, {u"period"_s, 30}};
    QVariant result;
    QVERIFY(QMetaObject::invokeMethod(screen, "openPurchaseDialog", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, entry)));
    QTRY_VERIFY(item("confirmPurchase"));
    QObject *panel = item("purchaseConfirmDialog")->property("controller").value<QObject *>();
    panel->setProperty("quantity", 2);
    // The quantity was set on the panel's controller and not in the entry, so finding 2 in the
    // opener's entry shows that confirming carries the chosen quantity along.
    QMetaObject::invokeMethod(panel, "confirm");
    QTRY_VERIFY(opened.has_value());
    // The context has to be the screen, which outlives the confirmation; the confirmation itself
    // is gone shortly afterwards, as the last check here waits to see.
    QCOMPARE(opened->context, screen);
    QCOMPARE(opened->quantity, 2);
    // The confirmation closed: its popup goes once its exit has run.
    QTRY_VERIFY(!item("purchaseConfirmDialog"));
}

// The dialogs the shop opens sit in the window's overlay; what their controllers ask of
// the catalogue after they opened (a quantity change, a prompt's texts) is the locale's.
void TstShopViews::dialogsSpeakTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("dialog");
    for (const char *locale : {"de", "ar"}) {
        for (const char *dialog : {"purchase confirmation", "guest prompt", "share-bonus detail"})
            QTest::newRow(qPrintable(u"%1 %2"_s.arg(QLatin1String(dialog), QLatin1String(locale))))
                << QString::fromLatin1(locale) << QString::fromLatin1(dialog);
    }
}

void TstShopViews::dialogsSpeakTheLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, dialog);
    // The expected texts come from a catalogue built directly from the tag, independent of the
    // screen. If the screen fell back to another language, the two would differ.
    const std::unique_ptr<AppLocalizations> expected = catalogueForLocale(CatalogueLocale::fromTag(locale));
    auto &w = ShopWorld::make();
    QVERIFY(loadShopScreen(QSize(1200, 900), locale));
    QQuickItem *screen = item("screen");
    auto *controller = screen->property("controller").value<ShopScreenController *>();
    controller->setApiProvider(w.provider);
    QVariant result;
    if (dialog == "purchase confirmation"_L1) {
        const QVariantMap entry{{u"id"_s, u"p-day"_s}, {u"name"_s, u"Daily"_s}, {u"price"_s, 199}, {u"period"_s, 1}};
        QVERIFY(QMetaObject::invokeMethod(screen, "openPurchaseDialog", Q_RETURN_ARG(QVariant, result),
                                          Q_ARG(QVariant, entry)));
        QTRY_VERIFY(item("confirmPurchase"));
        auto *panel = item("purchaseConfirmDialog")->property("controller").value<QObject *>();
        // The texts are compared twice, at quantity 1 as the dialog opened and at quantity 2 after
        // the first increase. The second pass is the one that catches a controller that loses the
        // locale once it asks again. Each pass ends with an increase: step 0 leads to 2, step 1 to
        // 3.
        for (int step = 0; step < 2; ++step) {
            QCOMPARE(item("confirmPlanName")->property("text").toString(), expected->dailyPackage());
            QCOMPARE(item("confirmPurchase")->property("text").toString(), expected->purchaseNow());
            const QVariantMap texts = panel->property("texts").toMap();
            QCOMPARE(texts.value(u"packageDetailsTitle"_s).toString(), expected->packageDetails());
            QCOMPARE(texts.value(u"quantityTitle"_s).toString(), expected->quantity());
            // The quantity's plus: the controller asks again.
            QVERIFY(QMetaObject::invokeMethod(panel, "increase"));
            QVERIFY(item("confirmQuantity"));
            QTRY_COMPARE(item("confirmQuantity")->property("text").toString(), QString::number(step + 2));
        }
        // The loop has left the quantity at 3 and the plan lasts one day, so the total is the
        // label for 3 days in this locale.
        QCOMPARE(item("confirmTotalDays")->property("text").toString(), ProductHelper::periodLabel(*expected, 3));
    } else if (dialog == "guest prompt"_L1) {
        controller->guestSignUpPrompt();
        QTRY_VERIFY(item("guestPromptBody"));
        QCOMPARE(item("guestPromptTitle")->property("text").toString(), expected->usingTemporaryGuestAccount());
        // The body is two catalogue texts joined by a blank line, so both have to be in the page's
        // language and in this order.
        QCOMPARE(item("guestPromptBody")->property("text").toString(),
                 expected->dataStoredOnThisDeviceOnly() + u"\n\n"_s + expected->beforeYouPayLinkAccount());
        QCOMPARE(item("guestPromptCreate")->property("text").toString(), expected->createAccount());
    } else {
        // The rows name three dialogs and two are handled above, so this branch is the share-bonus
        // detail. A fourth dialog added to the rows would land here too unless it gets a branch of
        // its own.
        controller->showShareBonusDetail(QVariantMap{{u"name"_s, u"share_bonus"_s}, {u"days"_s, 1}});
        QTRY_VERIFY(item("shareBonusDetailShare"));
        // The sheet's title beside its icon, mirrored or not.
        QCOMPARE(item("dialogTitle")->property("text").toString(), expected->shareBonus());
        QVERIFY(item("dialogTitle")->width() > 0);
        QCOMPARE(item("shareBonusDetailShare")->property("text").toString(), expected->share());
    }
}

void TstShopViews::outageShowsTheFailureWithItsRetry_data()
{
    QTest::addColumn<QString>("locale");
    for (const char *locale : {"en", "de", "ar"})
        QTest::newRow(locale) << QString::fromLatin1(locale);
}

// Nothing known and the service gone: both lists say so in the user's language, each
// with a retry, which brings the cards once the service is back.
void TstShopViews::outageShowsTheFailureWithItsRetry()
{
    QFETCH(QString, locale);
    const std::unique_ptr<AppLocalizations> expected = catalogueForLocale(CatalogueLocale::fromTag(locale));
    auto &w = ShopWorld::make();
    // The first entry spells out std::pair because the type of the list is deduced from it; the
    // braces after it would not be enough on their own. The connection resets are in place before
    // the controller gets its provider, so no list is ever known when the failure is shown.
    for (const auto &[method, route] : {std::pair{"POST", "/public/product"}, {"GET", "/bonus"}, {"GET", "/member"}})
        w.api->script(method, route, ScriptedReply::reset(), -1);
    QVERIFY(loadShopScreen(QSize(1200, 900), locale));
    auto *controller = item("screen")->property("controller").value<ShopScreenController *>();
    controller->setApiProvider(w.provider);
    QTRY_VERIFY(controller->initialised());
    w.run(controller->refresh(false), true);
    controller->toggleBonusSection();
    QTRY_VERIFY(item("bonusContent")->isVisible());
    for (const char *name : {"shopProductsFailed", "shopBonusesFailed"}) {
        QTRY_VERIFY2(item(name)->isVisible(), name);
        QCOMPARE(item(name)->property("message").toString(), expected->unableToConnectToServer());
    }
    // A failure and an empty list are different answers: while the service can't be reached, the
    // page must not claim that there are no products or bonuses.
    QVERIFY(!item("shopNoProducts")->isVisible());
    QVERIFY(!item("shopNoBonuses")->isVisible());
    QCOMPARE(item("shopProductsRetry")->property("text").toString(), expected->retry());
    QCOMPARE(item("shopBonusesRetry")->property("text").toString(), expected->retry());

    w.api->clearScripts();
    // Only the products' retry is clicked, after the scripted resets are cleared, yet the bonus
    // list has to come back as well: one retry serves both. The first wait gets ten seconds in
    // place of the usual five, since it spans the whole reload.
    QVERIFY(m_scene->click(item("shopProductsRetry")));
    QTRY_VERIFY_WITH_TIMEOUT(item("shop-product-p-year"), 10000);
    QTRY_VERIFY(item("shop-bonus-share_bonus"));
    QVERIFY(!item("shopProductsFailed")->isVisible());
    QVERIFY(!item("shopBonusesFailed")->isVisible());
}

void TstShopViews::owedSessionIsNoSignIn_data()
{
    QTest::addColumn<QString>("locale");
    for (const char *locale : {"en", "de", "ar"})
        QTest::newRow(locale) << QString::fromLatin1(locale);
}

// No session yet because the service could not be reached: the membership section says
// so in the user's language with its retry, not "Please login to continue"; the sign-in
// card comes back once that is what is missing.
void TstShopViews::owedSessionIsNoSignIn()
{
    QFETCH(QString, locale);
    const std::unique_ptr<AppLocalizations> expected = catalogueForLocale(CatalogueLocale::fromTag(locale));
    auto &w = ShopWorld::make(false);
    for (const auto &[method, route] : {std::pair{"POST", "/public/product"}, {"GET", "/bonus"}, {"POST", "/auth/register"}})
        w.api->script(method, route, ScriptedReply::reset(), -1);
    // The debt is set before the controller sees the provider, and the register route is cut off
    // too, so no session can come about in the meantime and turn this into another state.
    w.provider->setSessionOwed(true);
    QVERIFY(loadShopScreen(QSize(1200, 900), locale));
    auto *controller = item("screen")->property("controller").value<ShopScreenController *>();
    controller->setApiProvider(w.provider);
    QTRY_VERIFY(controller->initialised());
    QTRY_VERIFY(item("shop-membership-failed")->isVisible());
    QVERIFY(!item("shop-membership-signed-out-state")->isVisible());
    QCOMPARE(item("shop-membership-retry-message")->property("text").toString(), expected->unableToConnectToServer());
    QCOMPARE(item("shop-membership-retry")->property("text").toString(), expected->retry());

    // Nothing is clicked or refreshed here: clearing the flag on the provider alone has to bring
    // the sign-in card back, so the section must follow the provider while it is shown.
    w.provider->setSessionOwed(false);
    QTRY_VERIFY(item("shop-membership-signed-out-state")->isVisible());
    QVERIFY(!item("shop-membership-failed")->isVisible());
}

void TstShopViews::productCardsReadFromTheirStart_data()
{
    QTest::addColumn<QString>("locale");
    for (const char *locale : {"en", "de", "ar"})
        QTest::newRow(locale) << QString::fromLatin1(locale);
}

// Each product card's title, period and prices begin at the card's start, the right edge
// on a right-to-left page: a price is left-to-right text, which aligned itself to the
// left under a right-aligned title.
void TstShopViews::productCardsReadFromTheirStart()
{
    QFETCH(QString, locale);
    const bool rightToLeft = locale == "ar"_L1;
    ShopWorld &w = ShopWorld::make(true);
    QVERIFY(loadFilledShop(w, locale));
    QQuickItem *card = item("shop-product-p-year");
    // The card's own colour serves as the background, and whatever differs from it inside a text's
    // box is taken as ink.
    const QColor ground = card->property("color").value<QColor>();
    // Measures where the glyphs begin, not where the item does: a Text can fill the card's width
    // and still draw its characters at the wrong end. QRect::right() is the last pixel inside, one
    // less than the edge, so 1 is added to compare with a QRectF, whose right() is the edge
    // itself.
    const auto startOf = [&](QQuickItem *text) {
        const QRect ink = m_scene->inkIn(QuickScene::sceneRect(text), ground);
        return rightToLeft ? ink.right() + 1 : ink.left();
    };
    // Every product card has children with these same names, so the search is limited to this
    // card; a search through the whole scene could return another card's title.
    QList<QQuickItem *> texts{m_scene->findIn(card, u"productTitle"_s), m_scene->findIn(card, u"productSubtitle"_s)};
    QQuickItem *prices = m_scene->findIn(card, u"productPrices"_s);
    QVERIFY(texts[0] && texts[1] && prices);
    // The price lines have no names of their own, so all children with some text are taken.
    // Children without a text property are skipped along with empty lines, which draw no ink to
    // measure.
    for (QQuickItem *line : prices->childItems()) {
        if (line->property("text").toString().size() > 0)
            texts << line;
    }
    // Title and subtitle make two, so this requires at least one price line; without it the test
    // could pass without having looked at a price.
    QVERIFY(texts.size() >= 3);
    const QRectF box = QuickScene::sceneRect(texts[0]);
    const qreal start = rightToLeft ? box.right() : box.left();
    for (QQuickItem *text : std::as_const(texts)) {
        // Three pixels are allowed for the blank space a glyph carries at its side. With the start
        // at 40, ink from 42 passes and ink from 44 fails.
        QVERIFY2(qAbs(startOf(text) - start) <= 3,
                 qPrintable(u"\"%1\" begins at %2, the card's start at %3"_s.arg(text->property("text").toString())
                                .arg(startOf(text)).arg(start)));
    }
}

void TstShopViews::bonusArrowsPointAhead_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("icon");
    QTest::newRow("signed in, the card's arrow") << true << u"bonusTrailingIcon"_s;
    QTest::newRow("signed out, the sign-up bar's arrow") << false << u"bonusRegisterIcon"_s;
}

// A bonus card's arrows point the way the page reads: drawn on an Arabic page as the
// mirror image of the English page's.
void TstShopViews::bonusArrowsPointAhead()
{
    QFETCH(bool, signedIn);
    QFETCH(QString, icon);
    // Walks the bonus section depth first and returns the first visible item of that name whose
    // source mentions an arrow, since the same icon item may show another picture on other cards.
    // It gives null until such a card is there, which the QTRY_VERIFY below relies on. The walk is
    // a std::function so that it can call itself.
    const auto arrowOf = [&]() -> QQuickItem * {
        std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *i) -> QQuickItem * {
            if (i->isVisible() && i->objectName() == icon && i->property("source").toString().contains("arrow"_L1))
                return i;
            for (QQuickItem *child : i->childItems()) {
                if (QQuickItem *found = walk(child))
                    return found;
            }
            return nullptr;
        };
        return walk(item("bonusContent"));
    };
    QList<QList<bool>> drawn[2];
    // Each pass makes its own world and scene, and loading the Arabic one destroys the English
    // one. What is kept is therefore the mask, a copy of the pixels, and not the item. The flag is
    // also the index: false stores at 0, true at 1.
    for (const bool rightToLeft : {false, true}) {
        ShopWorld &w = ShopWorld::make(signedIn);
        // The welcome bonus not claimed yet: its card leads on with an arrow.
        w.api->script("GET", "/bonus",
                      ShopWorld::answer(0, u"ok"_s, R"([{"name":"welcome_bonus","days":3,"available":true,"claimed":false}])"),
                      -1);
        QVERIFY(loadFilledShop(w, rightToLeft ? u"ar"_s : u"en"_s));
        QTRY_VERIFY(arrowOf());
        drawn[rightToLeft] = inkMask(arrowOf());
    }
    const QList<QList<bool>> &english = drawn[0];
    const QList<QList<bool>> &arabic = drawn[1];
    QVERIFY(!english.isEmpty() && english.size() == arabic.size());
    int same = 0, mirrored = 0, inked = 0;
    for (qsizetype y = 0; y < english.size(); ++y) {
        const qsizetype width = english[y].size();
        for (qsizetype x = 0; x < width; ++x) {
            // Only pixels inked on the Arabic page are counted. For each, the English mask is
            // looked up at the same place and at the place mirrored across the width: in a row of
            // 24, column 3 is compared with columns 3 and 20.
            if (!arabic[y][x])
                continue;
            ++inked;
            same += english[y][x];
            mirrored += english[y][width - 1 - x];
        }
    }
    // Two empty pictures would agree in everything, so a minimum of ink is required before the
    // counts mean anything.
    QVERIFY2(inked > 20, "no arrow drawn");
    // With 100 inked pixels at least 90 have to match the mirrored arrow, which leaves a tenth for
    // edges smoothed differently. The second condition rules out a picture that is the same in
    // both directions, as both counts would then be equal.
    QVERIFY2(mirrored >= inked * 0.9 && same < mirrored,
             qPrintable(u"of %1 inked pixels %2 mirror the English arrow's, %3 repeat it"_s.arg(inked).arg(mirrored).arg(same)));
}

void TstShopViews::readable_data()
{
    // readable() compares these names literally, so a misspelt one would quietly show the plain
    // shop. "signed in" has no branch there on purpose of its own: it is that plain shop, and the
    // names ending in "days left" have to match the text built from the number of days.
    contrast::addRows({"signed in", "signed out", "purchase confirmation", "guest prompt", "bonus details",
                       "10 days left", "3 days left", "claimed and locked"});
}

// Every text and icon of the shop reads against what lies under it: the membership card,
// the bonus cards in their accents with their chips and bars, the product cards, and the
// dialogs the shop opens.
void TstShopViews::readable()
{
    QFETCH(QString, state);
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    const ThemeInForce theme(dark);
    // Every state but "signed out" needs an account, the dialogs among them.
    ShopWorld &w = ShopWorld::make(state != "signed out"_L1);
    // The welcome bonus still to claim beside the share bonus: both accents on show; or the
    // one claimed and the other locked, both dimmed.
    const bool dimmed = state == "claimed and locked"_L1;
    w.api->script("GET", "/bonus",
                  ShopWorld::answer(0, u"ok"_s,
                                    dimmed ? QByteArray(R"([{"name":"welcome_bonus","days":3,"available":false,"claimed":true},)"
                                                        R"({"name":"share_bonus","days":1,"available":false,"claimed":false}])")
                                           : QByteArray(R"([{"name":"welcome_bonus","days":3,"available":true,"claimed":false},)"
                                                        R"({"name":"share_bonus","days":1,"available":true,"claimed":false},)"
                                                        R"({"name":"refer_bonus","days":7,"available":false,"claimed":false}])")),
                  -1);
    // The days left in the orange and the error colour.
    for (const int days : {10, 3}) {
        // For 10 days the name built is "10 days left" and the membership ends in 864060 seconds,
        // again with a minute to spare. In the other states neither turn matches and the world's
        // own membership stays. Scripting and refreshing come before the load, so the card shows
        // these days from the start.
        if (state == QString::number(days) + u" days left"_s) {
            w.scriptMember(ShopWorld::memberJson(u"active"_s, w.isoIn(days * 86400 + 60)));
            w.run(w.provider->refreshMembership());
        }
    }
    QVERIFY(loadFilledShop(w, QString::fromLatin1(locale)));
    QQuickItem *screen = item("screen");
    auto *controller = screen->property("controller").value<ShopScreenController *>();
    QVariant result;
    if (state == "purchase confirmation"_L1) {
        const QVariantMap entry{{u"id"_s, u"p-day"_s}, {u"name"_s, u"Daily"_s}, {u"price"_s, 199}, {u"period"_s, 1}};
        QVERIFY(QMetaObject::invokeMethod(screen, "openPurchaseDialog", Q_RETURN_ARG(QVariant, result),
                                          Q_ARG(QVariant, entry)));
        QTRY_VERIFY(item("confirmPurchase"));
    } else if (state == "guest prompt"_L1) {
        controller->guestSignUpPrompt();
        QTRY_VERIFY(item("guestPromptBody"));
    } else if (state == "bonus details"_L1) {
        controller->showShareBonusDetail(QVariantMap{{u"name"_s, u"share_bonus"_s}, {u"days"_s, 1}});
        QTRY_VERIFY(item("shareBonusDetailShare"));
    }
    // While a dialog fades in, its texts are blended with what lies behind, and a contrast
    // measured then would be too low. The wait applies to states without a dialog as well.
    QTest::qWait(500); // the dialogs' entrance
    // The check starts from the root of what is shown and not from the screen item, because an
    // open dialog is not among the screen's children.
    QVERIFY_READABLE(*m_scene, contrast::shownRoot(*m_scene));
}

void TstShopViews::keyboard_data()
{
    focuswalk::addRows();
}

// From the keyboard: Tab once round the shop (a trial with its upgrade, the bonus section
// open) and its purchase sheet reaches the membership card, the bonus header and cards and
// the products in reading order and marks each, in either theme and in Arabic, also after
// a live switch of either.
void TstShopViews::keyboard()
{
    QFETCH(bool, dark);
    QFETCH(QByteArray, locale);
    QFETCH(QByteArray, switchTo);
    const ThemeInForce theme(dark);
    // A row counts as mirrored if it starts in Arabic or is switched to it. This holds as long as
    // no row starts in Arabic and switches to a language read from left to right; such a row would
    // need its own rule here.
    const bool mirrored = locale == "ar" || switchTo == "ar";
    ShopWorld &w = ShopWorld::make(true);
    w.scriptMember(ShopWorld::memberJson(u"trial"_s, w.isoIn(2 * 86400 + 60)));
    w.run(w.provider->refreshMembership());
    QVERIFY(loadFilledShop(w, QString::fromLatin1(locale)));
    // The switch comes after the shop is filled, so the items that already exist have to follow
    // it, and the walk below checks their order and marks in the new state.
    focuswalk::switchLive(*m_scene, m_scene->root.get(), switchTo);
    // The list is wrapped in parentheses because the preprocessor doesn't treat braces as
    // grouping: the commas inside would otherwise split it into several macro arguments.
    QVERIFY_KEYBOARD(*m_scene, item("screen"), mirrored,
                     (QStringList{"shopRefresh", "upgradeTrialButton", "bonusSectionHeader", "shop-bonus-share_bonus", "productAction"}));
    const QVariantMap entry{{u"id"_s, u"p-day"_s}, {u"name"_s, u"Daily"_s}, {u"price"_s, 199}, {u"period"_s, 1}};
    QVariant result;
    QVERIFY(QMetaObject::invokeMethod(item("screen"), "openPurchaseDialog", Q_RETURN_ARG(QVariant, result),
                                      Q_ARG(QVariant, entry)));
    QTRY_VERIFY(item("confirmPurchase"));
    QTest::qWait(500); // the sheet's entrance
    // The second walk covers the purchase sheet, which lies in the overlay, so it starts from the
    // shown root where the first one started from the screen.
    QVERIFY_KEYBOARD(*m_scene, contrast::shownRoot(*m_scene), mirrored, (QStringList{"confirmPurchase"}));
}

void TstShopViews::membershipButtonsKeepTheShopsSize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1200x900") << QSize(1200, 900);
    QTest::newRow("2560x1440") << QSize(2560, 1440);
}

// The membership card's upgrade button stands as high as the product cards' buttons, its
// label as large as theirs give or take a little, on a large window as on a small one.
void TstShopViews::membershipButtonsKeepTheShopsSize()
{
    QFETCH(QSize, size);
    ShopWorld &w = ShopWorld::make(true);
    w.scriptMember(ShopWorld::memberJson(u"trial"_s, w.isoIn(2 * 86400 + 60)));
    w.run(w.provider->refreshMembership());
    w.run(w.provider->fetchProducts());
    QVERIFY(loadShopScreen(size, u"en"_s));
    // The scale receives the window's size by hand, before the provider is handed over and the
    // button heights are compared. Without this the measurements would rest on whatever size an
    // earlier test left in the shared instance.
    ResponsiveScale::instance().update(size.width(), size.height());
    auto *controller = item("screen")->property("controller").value<ShopScreenController *>();
    controller->setApiProvider(w.provider);
    QTRY_VERIFY(item("shop-product-p-year"));
    QTRY_VERIFY(item("upgradeTrialButton")->isVisible());
    QQuickItem *upgrade = item("upgradeTrialButton");
    QQuickItem *action = QuickScene::findIn(item("shop-product-p-year"), u"productAction"_s);
    QVERIFY(action);
    // The heights have to be equal without any allowance, so both buttons must follow the scale in
    // the same way at either window size.
    QCOMPARE(upgrade->height(), action->height());
    // Searches depth first for the first visible text that isn't empty and returns its size in
    // pixels, or 0 if there is none. The class is checked by its name because QQuickText belongs
    // to Qt's private headers. QFontInfo gives the size really used, also for a font set in
    // points, where QFont::pixelSize() would return -1.
    const std::function<int(QQuickItem *)> labelSize = [&](QQuickItem *at) {
        if (at->inherits("QQuickText") && at->isVisible() && !at->property("text").toString().isEmpty())
            return QFontInfo(at->property("font").value<QFont>()).pixelSize();
        for (QQuickItem *child : at->childItems()) {
            if (const int size = labelSize(child))
                return size;
        }
        return 0;
    };
    const int upgradeText = labelSize(upgrade), actionText = labelSize(action);
    // Both labels must have been found, as two zeros would otherwise pass. The upgrade label may
    // be up to 3 px larger: beside a product label of 16 px, 19 passes and 20 fails.
    QVERIFY2(upgradeText > 0 && actionText > 0 && upgradeText <= actionText + 3,
             qPrintable(u"the upgrade label at %1 px, the products' at %2 px"_s.arg(upgradeText).arg(actionText)));
}

QTEST_MAIN(TstShopViews)
#include "tst_shopviews.moc"
