/*
 * Checks the text formatters for card and upper-case fields and the model behind the six code
 * boxes. The formatters are called directly with an edited value, and the returned text, cursor
 * and composing range are compared. The model is fed a sequence of box edits; its final boxes and
 * focus are compared together with every changed and completed signal sent on the way, so repeated
 * or missing signals fail as well.
 */
#include "codeinputmodel.h"
#include "formatters.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
TextEditingValue typed(const QString &text)
{
    return TextEditingValue::collapsedAtEnd(text);
}
} // namespace

class TestFormatters : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cardNumber_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("four") << "4242" << "4242";
        QTest::newRow("five") << "42424" << "4242 4";
        QTest::newRow("sixteen") << "4242424242424242" << "4242 4242 4242 4242";
        // Digits past the sixteenth are cut off: 20 typed, 16 kept in four groups.
        QTest::newRow("twenty typed") << "12345678901234567890" << "1234 5678 9012 3456";
        QTest::newRow("separators dropped") << "4242-4242 42a42" << "4242 4242 4242";
    }
    void cardNumber()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        // The input has its cursor at 1 and a composing range of 0 to 1. The expected value has
        // the cursor at the end, so neither may be carried over from the input.
        const TextEditingValue v = CardNumberFormatter().formatEditUpdate({}, {input, 1, 1, 0, 1});
        QCOMPARE(v, TextEditingValue::collapsedAtEnd(output));
    }

    void cardExpiry_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("no digits") << "ab/" << "";
        QTest::newRow("1") << "1" << "1";
        QTest::newRow("12") << "12" << "12";
        QTest::newRow("123") << "123" << "12/3";
        QTest::newRow("1234") << "1234" << "12/34";
        QTest::newRow("retyped slash") << "12/34" << "12/34";
        // The first four digits count: 122799 becomes 1227, shown as 12/27.
        QTest::newRow("too many") << "122799" << "12/27";
        // Two digits are shown without a slash. If it were put back here, deleting from 12/3 would
        // stop at "12/" and the user could not get past it.
        QTest::newRow("third digit deleted") << "12/" << "12";
    }
    void cardExpiry()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        const TextEditingValue v = CardExpiryFormatter().formatEditUpdate({}, typed(input));
        QCOMPARE(v.text, output);
        // With no digits left the result must equal a default TextEditingValue, so the selection
        // is compared along with the text.
        if (output.isEmpty())
            QCOMPARE(v, TextEditingValue{});
        else
            QCOMPARE(v.selectionBase, output.size());
    }

    void upperCaseKeepsTheSelection()
    {
        const TextEditingValue v = UpperCaseFormatter().formatEditUpdate({}, {"abc-ß", 1, 3, 0, 2});
        // The letter ß turns into SS, so the text grows from 5 to 6 characters. The selection 1 to
        // 3 is kept by number, and the composing range is dropped to -1.
        QCOMPARE(v, (TextEditingValue{"ABC-SS", 1, 3, -1, -1}));
    }

    // Edits of the code boxes: one row per sequence of (box, text) edits.
    void codeInput_data()
    {
        QTest::addColumn<QStringList>("edits"); // "index:text"
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("focus");
        QTest::addColumn<QStringList>("changed");
        QTest::addColumn<QStringList>("completed");
        QTest::newRow("typing one digit at a time")
            << QStringList{"0:1", "1:2", "2:3", "3:4", "4:5", "5:6"} << QStringList{"1", "2", "3", "4", "5", "6"} << 5
            << QStringList{"1", "12", "123", "1234", "12345", "123456"} << QStringList{"123456"};
        // Edit "3:" empties the fourth box, as the index starts at 0. The code joins the remaining
        // digits without a gap, 12356, focus steps back to index 2, and completed is not sent
        // again.
        QTest::newRow("deleting box 4 moves back")
            << QStringList{"0:1", "1:2", "2:3", "3:4", "4:5", "5:6", "3:"} << QStringList{"1", "2", "3", "", "5", "6"} << 2
            << QStringList{"1", "12", "123", "1234", "12345", "123456", "12356"} << QStringList{"123456"};
        // A paste reports the same code twice through changed but completes once. The rows pin
        // that count, so a listener has to accept a repeated value.
        QTest::newRow("paste a full code into box 1")
            << QStringList{"0:123456"} << QStringList{"1", "2", "3", "4", "5", "6"} << 5
            << QStringList{"123456", "123456"} << QStringList{"123456"};
        QTest::newRow("paste keeps only digits")
            << QStringList{"0:123-456"} << QStringList{"1", "2", "3", "4", "5", "6"} << 5
            << QStringList{"123456", "123456"} << QStringList{"123456"};
        // Focus lands on index 3, the first box still empty, and a partial code sends no
        // completed.
        QTest::newRow("paste three digits")
            << QStringList{"0:123"} << QStringList{"1", "2", "3", "", "", ""} << 3
            << QStringList{"123", "123"} << QStringList{};
        // A rejected letter sends no changed signal, so only the "1" is reported, and the "x"
        // leaves focus on index 1.
        QTest::newRow("letters change nothing")
            << QStringList{"0:a", "0:1", "1:x"} << QStringList{"1", "", "", "", "", ""} << 1
            << QStringList{"1"} << QStringList{};
        // The box already holds 1, so the text "12" puts 2 into the next box and moves focus past
        // it. Here changed is sent once for the edit, unlike for a paste into an empty box.
        QTest::newRow("second digit in a filled box goes to the next")
            << QStringList{"0:1", "0:12"} << QStringList{"1", "2", "", "", "", ""} << 2
            << QStringList{"1", "12"} << QStringList{};
    }
    void codeInput()
    {
        QFETCH(QStringList, edits);
        QFETCH(QStringList, boxes);
        QFETCH(int, focus);
        QFETCH(QStringList, changed);
        QFETCH(QStringList, completed);
        CodeInputModel model;
        QStringList gotChanged;
        QStringList gotCompleted;
        connect(&model, &CodeInputModel::changed, this, [&](const QString &c) { gotChanged << c; });
        connect(&model, &CodeInputModel::completed, this, [&](const QString &c) { gotCompleted << c; });
        for (const QString &edit : edits) {
            // Splits at the first colon: "3:" gives index 3 and an empty text, which stands for
            // deleting the digit.
            const int colon = int(edit.indexOf(':'));
            model.editBox(edit.left(colon).toInt(), edit.mid(colon + 1));
        }
        QCOMPARE(model.boxes(), boxes);
        QCOMPARE(model.focusIndex(), focus);
        QCOMPARE(gotChanged, changed);
        QCOMPARE(gotCompleted, completed);
    }

    void clearEmptiesAndFocusesTheFirstBox()
    {
        CodeInputModel model;
        model.editBox(0, "123456");
        model.clear();
        QCOMPARE(model.code(), QString());
        QCOMPARE(model.focusIndex(), 0);
        model.onBoxSubmitted(0);
        QCOMPARE(model.focusIndex(), 1);
        // Index 5 is the last box, so submitting it has nowhere to go and focus stays where the
        // previous submit put it.
        model.onBoxSubmitted(5);
        QCOMPARE(model.focusIndex(), 1);
    }
};

QTEST_GUILESS_MAIN(TestFormatters)
#include "tst_formatters.moc"
