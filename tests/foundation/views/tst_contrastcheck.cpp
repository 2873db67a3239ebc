// The contrast check itself, on scenes whose answer is known: what reads passes, and each
// way a text fails to read (too little contrast, a veil over it, its ground's own colour)
// is caught; a check that let these through would pass every view test.

#include "contrastcheck.h"
#include "quicktestutil.h"

class TstContrastCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each scene is a body on a ground; `ink` and `ground` are the scene's own properties
    // (colours stay out of the QML text, which the meta-object compiler misreads).
    void scenes_data()
    {
        QTest::addColumn<QString>("ground");
        QTest::addColumn<QString>("ink");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<QString>("fault"); // a piece of the line a failure must print

        const QByteArray icon = R"(
            IconImage { x: 20; y: 60; width: 24; height: 24; sourceSize: Qt.size(24, 24)
                        source: "qrc:/assets/icons/info.svg"; color: scene.ink })";
        QTest::newRow("dark text and an icon on white") << u"#FFFFFF"_qs << u"#18211E"_qs << QByteArray(R"(
            Text { x: 20; y: 20; text: "Connected"; color: scene.ink; font.pixelSize: 15 })") + icon
            << true << QString();
        QTest::newRow("a thin 11-pixel text that reads") << u"#FFFFFF"_qs << u"#595959"_qs << QByteArray(R"(
            Text { x: 20; y: 20; text: "Next check in 12s"; color: scene.ink; font.pixelSize: 11
                   font.weight: Font.Light })") << true << QString();
        QTest::newRow("light text on a dark ground") << u"#102B25"_qs << u"#DCE5E1"_qs << QByteArray(R"(
            Text { x: 20; y: 20; text: "Payment Successful"; color: scene.ink; font.pixelSize: 14 })")
            << true << QString();
        QTest::newRow("grey on white") << u"#FFFFFF"_qs << u"#9E9E9E"_qs << QByteArray(R"(
            Text { x: 20; y: 20; text: "Insufficient balance"; color: scene.ink; font.pixelSize: 14 })")
            << false << u"\"Insufficient balance\""_qs;
        QTest::newRow("a text under a veil of its ground") << u"#FFFFFF"_qs << u"#000000"_qs << QByteArray(R"(
            Text { x: 20; y: 20; text: "Pay Now"; color: scene.ink; font.pixelSize: 16 }
            Rectangle { anchors.fill: parent; color: scene.ground; opacity: 0.85 })")
            << false << u"of the way from its ground to its ink"_qs;
        QTest::newRow("an icon under a dark scrim") << u"#163630"_qs << u"#DCE5E1"_qs << icon + R"(
            Rectangle { anchors.fill: parent; color: scene.ground; opacity: 0.9 })"
            << false << u"of the way from its ground to its ink"_qs;
        QTest::newRow("a text in its ground's colour") << u"#FFFCF5"_qs << u"#FFFCF5"_qs << QByteArray(R"(
            Text { x: 20; y: 20; text: "Select Payment Method"; color: scene.ink; font.pixelSize: 14 })")
            << false << u"\"Select Payment Method\""_qs;
    }
    void scenes()
    {
        QFETCH(QString, ground);
        QFETCH(QString, ink);
        QFETCH(QByteArray, body);
        QFETCH(bool, reads);
        QFETCH(QString, fault);
        QuickScene view;
        const QByteArray scene = "import QtQuick.Controls.impl\nRectangle { id: scene; color: ground\n"
                                 "property color ground: '" + ground.toLatin1() + "'\n"
                                 "property color ink: '" + ink.toLatin1() + "'\n" + body + "\n}";
        QVERIFY(view.load(scene, QSize(300, 120)));
        QTest::qWait(50);
        const QString faults = contrast::faults(view, view.window.contentItem());
        if (reads) {
            QVERIFY2(faults.isEmpty(), qPrintable(faults));
        } else {
            QVERIFY2(!faults.isEmpty(), "a scene that cannot be read passed the check");
            QVERIFY2(faults.contains(fault), qPrintable(faults));
        }
    }
};

QTEST_MAIN(TstContrastCheck)
#include "tst_contrastcheck.moc"
