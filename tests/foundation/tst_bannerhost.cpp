/*
 * Loads small QML scenes into a QuickScene and checks the banner as a user would meet it: its
 * text, its action, its place above dialogs and its contrast. Banners are raised through
 * ZelMessenger from C++ or QML for an item inside a BannerHost, then found by object name and
 * compared by property or by drawn pixel. The tests do not advance the virtual clock; qWait and
 * the QTRY macros wait in real time. One further test reads ResponsiveScale from QML.
 */
#include "views/contrastcheck.h"
#include "views/quicktestutil.h"
#include "views/restinglook.h"
#include "zelmessenger.h"

#include <QtTest>

using namespace std::chrono_literals;

class TestBannerHost : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_clock = std::make_unique<VirtualClock>();
        setAppClock(m_clock.get());
    }
    void cleanup()
    {
        // The scene goes first, while the clock is still installed, so no item in it outlives a
        // clock it may be using.
        m_scene.reset();
        setAppClock(nullptr);
        m_clock.reset();
    }

    void showsTheBannerOfAnItemInsideIt_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("action");
        QTest::newRow("error from C++") << "cpp" << "Network connection error." << false;
        QTest::newRow("info with action from QML") << "qml" << "Update ready" << true;
    }
    void showsTheBannerOfAnItemInsideIt()
    {
        QFETCH(QString, call);
        QFETCH(QString, message);
        QFETCH(bool, action);
        m_scene = std::make_unique<QuickScene>();
        // The action's closure increments host.pressed, a plain property that C++ can read to
        // learn whether the callback ran.
        QQuickItem *root = m_scene->load(R"(
BannerHost {
    id: host
    property int pressed: 0
    function notify(text) { ZelMessenger.showInfo(page, text, 4000, "Restart", function() { host.pressed++ }) }
    Item { id: page; objectName: "page"; anchors.fill: parent }
})");
        QVERIFY(root);
        // A failing binding only logs a warning and the scene still loads, so the collected
        // warnings are checked as well as the root item.
        QVERIFY2(m_scene->warnings.isEmpty(), qPrintable(m_scene->warnings.join('\n')));
        QQuickItem *page = m_scene->find("page");
        QVERIFY(page);
        // Nothing of the banner is built before the first one is shown.
        QVERIFY(!m_scene->find("banner"));
        if (call == "cpp")
            ZelMessenger::showError(page, message);
        else
            QMetaObject::invokeMethod(root, "notify", Q_ARG(QVariant, message));
        // Looked up without waiting, so the banner has to be built during the show call itself.
        // Only its text is given time to settle.
        auto *text = m_scene->find("bannerMessage");
        QVERIFY(text);
        QTRY_COMPARE(text->property("text").toString(), message);
        QVERIFY(m_scene->find("banner")->isVisible());
        QQuickItem *button = m_scene->find("bannerAction");
        QCOMPARE(button->isVisible(), action);
        if (action) {
            // Emits the signal directly, without a pointer event. That a real click reaches the
            // button is covered by bannerStaysAboveDialogs.
            QMetaObject::invokeMethod(button, "clicked");
            QCOMPARE(root->property("pressed").toInt(), 1);
        }
        QVERIFY(m_scene->warnings.isEmpty());
    }

    // A banner stays above whatever dialog is open over the page: the bottom sheet and
    // the centred modal alike. Its action still takes a click, and the dialog stays.
    void bannerStaysAboveDialogs_data()
    {
        QTest::addColumn<QString>("dialog"); // "sheet" or "modal"
        QTest::newRow("bottom sheet") << "sheet";
        QTest::newRow("centred modal") << "modal";
    }
    void bannerStaysAboveDialogs()
    {
        QFETCH(QString, dialog);
        m_scene = std::make_unique<QuickScene>();
        // Both bodies are nearly as large as the 900 by 1000 scene and share one strong colour, so
        // a dialog drawn over the banner would show up in the sampled pixel.
        QQuickItem *root = m_scene->load(R"(
BannerHost {
    id: host
    property int pressed: 0
    property var result: null
    Item { id: page; objectName: "page"; anchors.fill: parent }
    Component { id: body; Rectangle { color: Qt.rgba(0.78, 0.63, 0, 1); implicitWidth: 800; implicitHeight: 900 } }
    Component { id: modalBody; Rectangle { color: Qt.rgba(0.78, 0.63, 0, 1); implicitWidth: 800; implicitHeight: 990 } }
    function openSheet() { result = Dialogs.showAppDialog(page, { title: "Details", content: body }) }
    function openModal() { result = Dialogs.showModalDialog(page, modalBody, {}) }
    function notify() { ZelMessenger.showInfo(page, "Copied to clipboard", 4000, "Undo", function() { host.pressed++ }) }
})", QSize(900, 1000));
        QVERIFY(root);
        QVERIFY(QMetaObject::invokeMethod(root, dialog == QLatin1String("sheet") ? "openSheet" : "openModal"));
        QTest::qWait(400); // the dialog's entrance
        QVERIFY(QMetaObject::invokeMethod(root, "notify"));
        QQuickItem *banner = m_scene->find("banner");
        QVERIFY(banner);
        // Full opacity is needed before sampling, since a half-faded banner would blend with what
        // lies beneath it. The short wait after it leaves time for a frame to be drawn in that
        // state.
        QTRY_COMPARE(banner->opacity(), 1.0);
        QTest::qWait(50);

        // Just inside the banner's start edge, off its icon and text: the banner's own colour.
        const QRectF area = QuickScene::sceneRect(banner);
        const QColor drawn = m_scene->pixelAt(QPointF(area.left() + 4, area.center().y()));
        const QColor own = banner->property("color").value<QColor>();
        // Compares each channel with a tolerance of 7, so small rendering differences pass: an own
        // red of 100 accepts 93 to 107.
        QVERIFY2(std::abs(drawn.red() - own.red()) < 8 && std::abs(drawn.green() - own.green()) < 8
                     && std::abs(drawn.blue() - own.blue()) < 8,
                 qPrintable(drawn.name() + QLatin1String(" drawn, ") + own.name() + QLatin1String(" is the banner's")));

        // A click through the scene, so it fails to count if the dialog on top takes it.
        QVERIFY(m_scene->click(m_scene->find("bannerAction")));
        QTRY_COMPARE(root->property("pressed").toInt(), 1);
        // The dialog's result object is not done yet, which shows that the click on the banner did
        // not also close the dialog.
        QVERIFY(!root->property("result").value<QObject *>()->property("done").toBool());
    }

    // Each kind's message, icon and action label read on the banner's own colour, in both
    // themes: the fixed green and orange are deepened until their white text reads.
    void everyKindReads_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dark");
        // Four kinds in two themes give eight rows, named for example "error, dark".
        for (const char *kind : {"success", "error", "warning", "info"}) {
            QTest::newRow((QByteArray(kind) + ", light").constData()) << kind << false;
            QTest::newRow((QByteArray(kind) + ", dark").constData()) << kind << true;
        }
    }
    void everyKindReads()
    {
        QFETCH(QString, kind);
        QFETCH(bool, dark);
        // Set before the scene is loaded, so the page's background binding is first evaluated in
        // the row's theme.
        const ThemeInForce theme(dark);
        m_scene = std::make_unique<QuickScene>();
        QQuickItem *root = m_scene->load(R"(
BannerHost {
    Rectangle { objectName: "page"; anchors.fill: parent; color: AppTheme.background }
})", QSize(800, 600));
        QVERIFY(root);
        // Keys must match the row names exactly: QHash::value answers an unknown key with a
        // default value instead of failing, and the row would then test the wrong kind.
        const QHash<QString, ZelMessengerType::Kind> kinds{{"success", ZelMessengerType::Success},
                                                           {"error", ZelMessengerType::Error},
                                                           {"warning", ZelMessengerType::Warning},
                                                           {"info", ZelMessengerType::Info}};
        ZelMessenger::show(m_scene->find("page"), QStringLiteral("Saved to your devices"), kinds.value(kind), 4000ms,
                           BannerAction{QStringLiteral("Undo"), [] {}});
        QQuickItem *banner = nullptr;
        // The lookup is repeated on each poll, and the null test comes before the opacity is read.
        // The assignment keeps the found item for the checks below.
        QTRY_VERIFY((banner = m_scene->find("banner")) && banner->opacity() == 1.0);
        QVERIFY(m_scene->find("bannerAction")->isVisible());
        QTest::qWait(50);
        QVERIFY_READABLE(*m_scene, banner);
    }

    // The views size themselves through the singleton; its insets reach QML as values.
    void scaleSingletonServesQml()
    {
        m_scene = std::make_unique<QuickScene>();
        // The arguments 24 and 8 tell the two directions apart: top comes out as 8, so the second
        // one is the vertical padding.
        QQuickItem *root = m_scene->load(R"(
Item {
    property real formLeft: ResponsiveScale.centeredFormPadding.left
    property real padTop: ResponsiveScale.symmetricPadding(24, 8).top
    property bool mobile: ResponsiveScale.isMobile
    Component.onCompleted: ResponsiveScale.update(390, 844)
})");
        QVERIFY(root);
        QVERIFY2(m_scene->warnings.isEmpty(), qPrintable(m_scene->warnings.join('\n')));
        QCOMPARE(root->property("formLeft").toReal(), 24.0);
        QCOMPARE(root->property("padTop").toReal(), 8.0);
        QVERIFY(root->property("mobile").toBool());
    }

private:
    std::unique_ptr<VirtualClock> m_clock;
    // Declared after the clock, so it is also destroyed before it if the members are torn down
    // without cleanup.
    std::unique_ptr<QuickScene> m_scene;
};

// Needs the full application object, unlike the guiless tests, because Qt Quick scenes are drawn
// here.
QTEST_MAIN(TestBannerHost)
#include "tst_bannerhost.moc"
