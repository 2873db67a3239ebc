// The window title follows the catalogue's app name: once per change, after the frame,
// and only the newest of changes within one frame.
#include "applocalizationsdelegate.h"
#include "windowtitlesync.h"

#include <QQuickWindow>
#include <QTest>

// Runs a WindowTitleSync on an exposed window with a sender that records titles in sent. A data
// row lists the titles set in each frame; changes sets them, checks that nothing went out yet,
// waits for the frame's send if one is due, and compares the whole record at the end. One test
// object serves all the rows, so init empties sent before each of them.
class TstWindowTitleSync : public QObject
{
    Q_OBJECT

    QStringList sent;

    std::unique_ptr<WindowTitleSync> makeSync(QQuickWindow *window)
    {
        auto sync = std::make_unique<WindowTitleSync>();
        sync->setSender([this](QString title) -> QCoro::Task<bool> {
            sent << title;
            co_return true;
        });
        sync->setWindow(window);
        return sync;
    }

private slots:
    void init() { sent.clear(); }

    void changes_data()
    {
        QTest::addColumn<QList<QStringList>>("frames"); // the titles set in each frame
        QTest::addColumn<QStringList>("expected");
        const QString english = catalogueForLocale(CatalogueLocale::fromTag(u"en"))->appName();
        const QString japanese = catalogueForLocale(CatalogueLocale::fromTag(u"ja"))->appName();
        // With equal names, english followed by japanese would be no change, and the rows below
        // would prove nothing.
        QVERIFY(japanese != english);
        QTest::newRow("japanese run") << QList<QStringList>{{japanese}} << QStringList{japanese};
        QTest::newRow("english, then japanese")
            << QList<QStringList>{{english}, {japanese}} << QStringList{english, japanese};
        QTest::newRow("two changes in one frame")
            << QList<QStringList>{{english}, {japanese, english + "!"}} << QStringList{english, english + "!"};
        QTest::newRow("same title again") << QList<QStringList>{{english}, {english}} << QStringList{english};
    }
    void changes()
    {
        QFETCH(QList<QStringList>, frames);
        QFETCH(QStringList, expected);
        QQuickWindow window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Made after the window, so it is destroyed first.
        auto sync = makeSync(&window);
        int before = 0;
        for (const QStringList &titles : frames) {
            for (const QString &t : titles)
                sync->setTitle(t);
            // Nothing goes out before the frame.
            QCOMPARE(sent.size(), before);
            // Only the frame's last title counts, against the last one sent. In the third row the
            // frame {japanese, english + "!"} follows english and takes sent from 1 to 2, not 3.
            const bool changed = titles.last() != (sent.isEmpty() ? QString() : sent.last());
            if (changed) {
                QTRY_COMPARE(sent.size(), before + 1);
                ++before;
            } else {
                // No send is due, so there is no event to wait for; the pause gives a wrong one
                // time to appear.
                QTest::qWait(50);
                QCOMPARE(sent.size(), before);
            }
        }
        QTest::qWait(50);
        QCOMPARE(sent, expected);
    }
};

QTEST_MAIN(TstWindowTitleSync)
#include "tst_windowtitlesync.moc"
