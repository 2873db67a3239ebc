#include "sharebonusflag.h"
#include "views/quicktestutil.h"

#include <QSignalSpy>
#include <QtTest>

class TestShareBonusFlag : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { ShareBonusFlag::instance().consume(); }

    // The dialog marks from QML, the shop consumes from C++: one flag, read once.
    void markedInQmlConsumedInCpp()
    {
        ShareBonusFlag &flag = ShareBonusFlag::instance();
        QVERIFY(!flag.shareJustHappened());
        QSignalSpy changed(&flag, &ShareBonusFlag::shareJustHappenedChanged);

        QuickScene scene;
        QQuickItem *root = scene.load(R"(
Item {
    property bool seen: ShareBonusFlag.shareJustHappened
    function shared() { ShareBonusFlag.markShared() }
})");
        QVERIFY(root);
        QVERIFY2(scene.warnings.isEmpty(), qPrintable(scene.warnings.join('\n')));
        QCOMPARE(root->property("seen").toBool(), false);

        QMetaObject::invokeMethod(root, "shared");
        QMetaObject::invokeMethod(root, "shared"); // a second share before the resume
        QVERIFY(flag.shareJustHappened());
        QCOMPARE(root->property("seen").toBool(), true);
        QCOMPARE(changed.count(), 1);

        QVERIFY(flag.consume());
        QVERIFY(!flag.shareJustHappened());
        QCOMPARE(root->property("seen").toBool(), false);
        // A second resume finds nothing to reload.
        QVERIFY(!flag.consume());
        QCOMPARE(changed.count(), 2);
    }
};

QTEST_MAIN(TestShareBonusFlag)
#include "tst_sharebonusflag.moc"
