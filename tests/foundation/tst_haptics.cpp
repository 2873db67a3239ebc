/*
 * Checks that haptic impulses reach the installed recorder in the order they were asked for,
 * whether from C++ through appHaptics() or from QML through Haptics. The recorder and the fake
 * service append to one shared QStringList, so a single comparison shows how impulses and service
 * calls interleave. The recorder is installed through a global, so each test installs its own and
 * cleanup() takes it out again.
 */
#include "haptics.h"
#include "views/quicktestutil.h"

#include <QQmlContext>
#include <QtTest>

// A service fake that writes its calls into the test's journal, beside the haptics.
class JournalService : public QObject
{
    Q_OBJECT
public:
    // The list is borrowed, not owned, and must outlive the service.
    explicit JournalService(QStringList *journal) : m_journal(journal) {}
    Q_INVOKABLE void send(const QString &call) { m_journal->append(call); }

private:
    QStringList *m_journal;
};

class TestHaptics : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs this after a failed check too, so the next test never starts with a pointer to a
    // recorder from a finished test's stack.
    void cleanup() { setAppHaptics(nullptr); }

    // Kinds asked for from C++ and from QML land in one list, in the order asked.
    void recordsKindsInOrder()
    {
        QStringList journal;
        RecordingHaptics recorder(&journal);
        setAppHaptics(&recorder);
        JournalService service(&journal);

        QuickScene scene;
        // The context does not take ownership; service is declared before scene, so it is
        // destroyed after the engine that refers to it.
        scene.engine.rootContext()->setContextProperty(QStringLiteral("service"), &service);
        QQuickItem *root = scene.load(R"(
Item {
    function chipTapped() { Haptics.selectionClick(); service.send("setOrderStatusFilter") }
    function backTapped() { Haptics.lightImpact(); service.send("pop") }
    function claimed() { Haptics.mediumImpact() }
})");
        QVERIFY(root);
        QVERIFY2(scene.warnings.isEmpty(), qPrintable(scene.warnings.join('\n')));

        appHaptics().lightImpact();
        QMetaObject::invokeMethod(root, "chipTapped");
        QMetaObject::invokeMethod(root, "backTapped");
        QMetaObject::invokeMethod(root, "claimed");
        appHaptics().selectionClick();

        // One impulse from C++, three from QML, one from C++. The journal holds these five plus
        // the two service calls, each after its own impulse.
        const QList<HapticKind> expected{HapticKind::LightImpact, HapticKind::SelectionClick, HapticKind::LightImpact,
                                         HapticKind::MediumImpact, HapticKind::SelectionClick};
        QCOMPARE(recorder.kinds(), expected);
        QCOMPARE(journal, QStringList({"lightImpact", "selectionClick", "setOrderStatusFilter", "lightImpact", "pop",
                                       "mediumImpact", "selectionClick"}));
    }

    // Removing the recorder puts the no-op back; the recorder hears nothing more.
    void withoutRecorderTheImpulsesGoNowhere()
    {
        RecordingHaptics recorder;
        setAppHaptics(&recorder);
        appHaptics().selectionClick();
        setAppHaptics(nullptr);
        appHaptics().selectionClick();
        appHaptics().mediumImpact();
        QCOMPARE(recorder.kinds(), QList<HapticKind>{HapticKind::SelectionClick});
        recorder.clear();
        QVERIFY(recorder.kinds().isEmpty());
    }
};

QTEST_MAIN(TestHaptics)
#include "tst_haptics.moc"
