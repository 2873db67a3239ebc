/*
 * Drives the CodeInput control in a real window with keys, clicks and pastes, then checks its six
 * boxes, its joined code and the signals it sent. For each test row init loads a new scene, looks
 * up the boxes and focuses the first. Events go to the window, so keys land in whichever box has
 * the focus, and tests wait for focus moves with QTRY_VERIFY. cleanup fails the test if the scene
 * collected a QML warning.
 */
#include "quicktestutil.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>

class TestCodeInput : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_scene = std::make_unique<QuickScene>();
        // The handlers store each signal's code in arrays on the root item, which the tests read
        // back as properties.
        m_input = m_scene->load(R"(
            CodeInput {
                property var changes: []
                property var completions: []
                onChanged: code => changes.push(code)
                onCompleted: code => completions.push(code)
            })");
        // A failed check in init makes Qt Test skip the test function, so the tests use m_input
        // and m_boxes without null checks.
        QVERIFY(m_input);
        for (int i = 0; i < 6; ++i) {
            m_boxes[i] = m_scene->find(QStringLiteral("codeBox%1").arg(i));
            QVERIFY(m_boxes[i]);
        }
        QMetaObject::invokeMethod(m_input, "focusFirst");
        m_boxes[0]->forceActiveFocus();
        QTRY_VERIFY(m_boxes[0]->hasActiveFocus());
    }
    void cleanup()
    {
        // Checked before the reset, because the list of warnings lives in the scene.
        QVERIFY2(m_scene->warnings.isEmpty(), qPrintable(m_scene->warnings.join('\n')));
        // This destroys the root item and its boxes, so m_input and m_boxes must not be used again
        // until the next init sets them.
        m_scene.reset();
    }

    // A paste into the first box reaches the model whole (no maximum length or validator
    // cuts it) and is spread over the boxes, separators dropped.
    void pasteIntoTheFirstBox_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("completions");
        // Seven characters fill six boxes because the dash takes none, and completed fires once.
        QTest::newRow("code with a dash") << "123-456" << QStringList{"1", "2", "3", "4", "5", "6"}
                                          << QStringList{"123456"};
        QTest::newRow("plain code") << "654321" << QStringList{"6", "5", "4", "3", "2", "1"} << QStringList{"654321"};
        QTest::newRow("three digits") << "789" << QStringList{"7", "8", "9", "", "", ""} << QStringList{};
        QTest::newRow("letters change nothing") << "abc" << QStringList{"", "", "", "", "", ""} << QStringList{};
    }
    void pasteIntoTheFirstBox()
    {
        QFETCH(QString, clip);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, completions);
        QGuiApplication::clipboard()->setText(clip);
        QTest::keySequence(&m_scene->window, QKeySequence::Paste);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(m_boxes[i]->property("text").toString(), boxes[i]);
        // Empty boxes add nothing to the join, so "789" in the first three gives the code "789".
        QCOMPARE(m_input->property("code").toString(), boxes.join(QString()));
        QCOMPARE(m_input->property("completions").toStringList(), completions);
    }

    void typingMovesForwardAndDeletingBack()
    {
        typeText("12345");
        // Five digits bring the focus to the last box, yet completed must wait for the sixth.
        QTRY_VERIFY(m_boxes[5]->hasActiveFocus());
        QCOMPARE(m_input->property("completions").toStringList(), QStringList{});
        QTest::keyClick(&m_scene->window, Qt::Key_6);
        QCOMPARE(m_input->property("code").toString(), QStringLiteral("123456"));
        QCOMPARE(m_input->property("completions").toStringList(), QStringList{"123456"});
        QCOMPARE(m_input->property("changes").toStringList().last(), QStringLiteral("123456"));

        m_boxes[3]->forceActiveFocus();
        // End puts the cursor after the digit, so Backspace has something to delete.
        QTest::keyClick(&m_scene->window, Qt::Key_End);
        QTest::keyClick(&m_scene->window, Qt::Key_Backspace);
        QCOMPARE(m_boxes[3]->property("text").toString(), QString());
        QTRY_VERIFY(m_boxes[2]->hasActiveFocus());
        // The later digits stay in their boxes: box 3 is left empty and the code closes the gap,
        // from "123456" to "12356".
        QCOMPARE(m_input->property("changes").toStringList().last(), QStringLiteral("12356"));

        // The focus is now on box 2, where a letter must not replace its "3".
        QTest::keyClick(&m_scene->window, Qt::Key_A);
        QCOMPARE(m_boxes[2]->property("text").toString(), QStringLiteral("3"));
    }

    // A filled box clicked anywhere with the mouse: Backspace deletes its digit and the
    // focus moves back, wherever the click put the cursor.
    void backspaceAfterAClick_data()
    {
        QTest::addColumn<qreal>("at"); // across the box, 0 to 1
        QTest::newRow("left edge") << 0.1;
        QTest::newRow("middle") << 0.5;
        QTest::newRow("right edge") << 0.9;
    }
    // No End key is sent here: with the cursor before the digit, a plain Backspace would delete
    // nothing, so the control itself must handle that case.
    void backspaceAfterAClick()
    {
        QFETCH(qreal, at);
        typeText("123456");
        QQuickItem *box = m_boxes[3];
        const QPointF point = box->mapToScene(QPointF(box->width() * at, box->height() / 2));
        QTest::mouseClick(&m_scene->window, Qt::LeftButton, {}, point.toPoint());
        QTRY_VERIFY(box->hasActiveFocus());
        QTest::keyClick(&m_scene->window, Qt::Key_Backspace);
        QCOMPARE(box->property("text").toString(), QString());
        QCOMPARE(m_input->property("code").toString(), QStringLiteral("12356"));
        QTRY_VERIFY(m_boxes[2]->hasActiveFocus());
    }

    // Typing three digits moves the focus away from the first box, so the last check shows that
    // clear brings it back.
    void clearEmptiesAndFocusesTheFirstBox()
    {
        typeText("123");
        QMetaObject::invokeMethod(m_input, "clear");
        for (QQuickItem *box : m_boxes)
            QCOMPARE(box->property("text").toString(), QString());
        QTRY_VERIFY(m_boxes[0]->hasActiveFocus());
    }

private:
    // Nothing waits for the focus between characters, so the control must have moved it before the
    // next key arrives.
    void typeText(const char *text)
    {
        for (const char *c = text; *c; ++c)
            QTest::keyClick(&m_scene->window, *c);
    }

    std::unique_ptr<QuickScene> m_scene;
    QQuickItem *m_input = nullptr;
    QQuickItem *m_boxes[6] = {};
};

QTEST_MAIN(TestCodeInput)
#include "tst_codeinput.moc"
