#include "views/quicktestutil.h"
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
        QQuickItem *root = m_scene->load(R"(
BannerHost {
    id: host
    property int pressed: 0
    function notify(text) { ZelMessenger.showInfo(page, text, 4000, "Restart", function() { host.pressed++ }) }
    Item { id: page; objectName: "page"; anchors.fill: parent }
})");
        QVERIFY(root);
        QVERIFY2(m_scene->warnings.isEmpty(), qPrintable(m_scene->warnings.join('\n')));
        QQuickItem *page = m_scene->find("page");
        QVERIFY(page);
        // Nothing of the banner is built before the first one is shown.
        QVERIFY(!m_scene->find("banner"));
        if (call == "cpp")
            ZelMessenger::showError(page, message);
        else
            QMetaObject::invokeMethod(root, "notify", Q_ARG(QVariant, message));
        auto *text = m_scene->find("bannerMessage");
        QVERIFY(text);
        QTRY_COMPARE(text->property("text").toString(), message);
        QVERIFY(m_scene->find("banner")->isVisible());
        QQuickItem *button = m_scene->find("bannerAction");
        QCOMPARE(button->isVisible(), action);
        if (action) {
            QMetaObject::invokeMethod(button, "clicked");
            QCOMPARE(root->property("pressed").toInt(), 1);
        }
        QVERIFY(m_scene->warnings.isEmpty());
    }

    // The views size themselves through the singleton; its insets reach QML as values.
    void scaleSingletonServesQml()
    {
        m_scene = std::make_unique<QuickScene>();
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
    std::unique_ptr<QuickScene> m_scene;
};

QTEST_MAIN(TestBannerHost)
#include "tst_bannerhost.moc"
