/*
 * Checks the QR code item by reading its drawing back with an outside decoder, zbarimg, and by
 * comparing its module counts with the limits of the QR standard. The decoding tests load the item
 * into a window, grab the picture and pass it to decode(), which goes through a temporary PNG and
 * a child process. The capacity test needs no window and looks only at valid() and moduleCount().
 * Texts that are too long must give a warning and an empty drawing, and the item must recover when
 * a shorter text follows.
 */
#include "quicktestutil.h"

#include "views/qrcodeview.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {

// What zbarimg reads from the image, or the reason it read nothing.
struct Decoded
{
    bool ok = false;
    // The decoded text if ok is set, else the reason for the failure, which the tests print.
    QString text;
};

Decoded decode(const QImage &image)
{
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    // Without the tool the decoding tests fail with this reason; they are not skipped.
    if (zbarimg.isEmpty())
        return {false, QStringLiteral("zbarimg not found (package zbar-tools)")};
    // Removes itself and the picture in it on every way out of the function.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("code.png"));
    if (!image.save(path))
        return {false, QStringLiteral("could not write the image")};
    QProcess zbar;
    zbar.start(zbarimg, {QStringLiteral("--quiet"), QStringLiteral("--raw"), path});
    if (!zbar.waitForFinished(30000)) {
        // Waiting again after the kill lets the process end before its QProcess goes out of scope.
        zbar.kill();
        zbar.waitForFinished();
        return {false, QStringLiteral("zbarimg did not finish")};
    }
    if (zbar.exitCode() != 0)
        return {false, QStringLiteral("no code found (exit %1)").arg(zbar.exitCode())};
    QString text = QString::fromUtf8(zbar.readAllStandardOutput());
    // zbarimg ends its output with a newline. Only one is cut, so a newline within the text itself
    // would survive.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return {true, text};
}

QString longPaymentUrl()
{
    QString token;
    // 30 pieces of 22 characters, numbered 000 to 029, make a token of 660 characters.
    for (int i = 0; i < 30; ++i)
        token += QStringLiteral("Zx8-Qp3_Lm7%1Hk2Vt9Rw").arg(i, 3, 10, QLatin1Char('0'));
    // Joined with + because arg() would take the %3A and %2F in the address for place markers.
    return QStringLiteral("https://pay.vantorel.example.invalid/checkout/session?id=cs_live_") + token
           + QStringLiteral("&return_url=https%3A%2F%2Fwww.vantorel.example.invalid%2Forder%2F8831&locale=de-DE");
}

// A pattern, so that the rest of the warning may change without breaking the tests.
const QRegularExpression kTooLong(QStringLiteral("does not fit a QR code"));

} // namespace

class TestQrCodeView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        if (m_scene)
            QVERIFY2(m_scene->warnings.isEmpty(), qPrintable(m_scene->warnings.join('\n')));
        m_scene.reset();
    }

    // What the view draws reads back as its text, in the looks the screens ask for.
    void decodesToItsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("look");
        QTest::addColumn<int>("side");
        const QString referral = QStringLiteral("https://r.vantorel.example.invalid/r/AB12CD34");
        QTest::newRow("payment page") << QStringLiteral("https://pay.vantorel.example.invalid/p/8831?m=wechat_pay")
                                      << "errorCorrection: QrCodeView.Medium" << 180;
        QTest::newRow("multi-byte UTF-8") << QStringLiteral("Grüße aus Köln – 東京 🚀 Привет") << "" << 240;
        QTest::newRow("one accented letter") << QStringLiteral("é") << "" << 120;
        QTest::newRow("long URL") << longPaymentUrl() << "errorCorrection: QrCodeView.Low" << 640;
        QTest::newRow("level H") << referral << "errorCorrection: QrCodeView.High" << 240;
        // The poster's logo box sits on the code's centre, as a child of the view.
        QTest::newRow("poster: teal dots, no quiet zone, logo on top")
            << referral
            << "errorCorrection: QrCodeView.High; quietZone: 0; moduleShape: QrCodeView.Circle; foreground: '#00796B'\n"
               "Rectangle { anchors.centerIn: parent; width: 40; height: 40; radius: 12; color: 'white' }"
            << 300;
        // 181 is prime, so the modules cannot come out a whole number of pixels wide.
        QTest::newRow("modules of a fractional pixel size") << referral << "" << 181;
    }
    void decodesToItsText()
    {
        QFETCH(QString, text);
        QFETCH(QString, look);
        QFETCH(int, side);
        QrCodeView *view = loadView(look, side);
        QVERIFY(view);
        // Set from C++ instead of being written into the QML, so quotes and other special
        // characters need no escaping.
        view->setText(text);
        QVERIFY(view->valid());
        QCOMPARE(view->width(), qreal(side));
        // The grab takes in the white page around the code. With quietZone 0 that page is the only
        // light margin the decoder gets.
        const Decoded decoded = decode(m_scene->window.grabWindow());
        QVERIFY2(decoded.ok, qPrintable(decoded.text));
        QCOMPARE(decoded.text, text);
    }

    // The version follows the data and the level; text past what any version holds is
    // refused with a warning, without waiting on the encoder.
    void capacity_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("modules"); // 0: refused
        QTest::newRow("empty: nothing, no warning") << QString() << int(QrCodeView::Medium) << 0;
        // Version 1 has 21 modules a side and a further version adds 4, so 37 is version 5 and 177
        // is version 40, the largest.
        QTest::newRow("short text, smallest version") << QStringLiteral("hello") << int(QrCodeView::Low) << 21;
        QTest::newRow("same text at H grows") << QStringLiteral("https://r.vantorel.example.invalid/r/AB12CD34")
                                              << int(QrCodeView::High) << 37;
        // 2953 bytes is what version 40 holds at level L. In digits it is 7089, because three
        // digits take 10 bits and a byte takes 8.
        QTest::newRow("full byte capacity at L") << QString(2953, QLatin1Char('x')) << int(QrCodeView::Low) << 177;
        QTest::newRow("one byte more") << QString(2954, QLatin1Char('x')) << int(QrCodeView::Low) << 0;
        QTest::newRow("digits pack tighter") << QString(7089, QLatin1Char('7')) << int(QrCodeView::Low) << 177;
        QTest::newRow("one digit more") << QString(7090, QLatin1Char('7')) << int(QrCodeView::Low) << 0;
        // At level H version 40 holds 1273 bytes, so 2000 are refused although L would take them.
        QTest::newRow("fits L, not H") << QString(2000, QLatin1Char('x')) << int(QrCodeView::High) << 0;
        QTest::newRow("ten million characters") << QString(10'000'000, QLatin1Char('x')) << int(QrCodeView::Low) << 0;
    }
    void capacity()
    {
        QFETCH(QString, text);
        QFETCH(int, level);
        QFETCH(int, modules);
        QrCodeView view;
        // The level comes before the text, so the text is judged at the level of the row.
        view.setErrorCorrection(QrCodeView::ErrorCorrection(level));
        // Zero modules covers two cases: an empty text is simply not drawn, while a text that is
        // too long also has to warn.
        if (modules == 0 && !text.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, kTooLong);
        view.setText(text);
        QCOMPARE(view.valid(), modules > 0);
        QCOMPARE(view.moduleCount(), modules);
    }

    // Too long a text draws nothing at all; a text that fits draws again.
    void tooLongDrawsNothingUntilTheTextFits()
    {
        // On a yellow background, white samples prove that the item leaves out its background too,
        // not just the modules.
        QrCodeView *view = loadView("background: 'yellow'", 200);
        QVERIFY(view);
        QTest::ignoreMessage(QtWarningMsg, kTooLong);
        view->setText(QString(4000, QLatin1Char('x')));
        QVERIFY(!view->valid());
        // The format without alpha lets the pixels compare equal to plain white. Sampling every
        // seventh pixel both ways keeps the loop short and still crosses the item's 200 pixels
        // many times.
        const QImage blank = m_scene->window.grabWindow().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < blank.height(); y += 7)
            for (int x = 0; x < blank.width(); x += 7)
                QCOMPARE(blank.pixelColor(x, y), QColor(Qt::white));

        const QString fits = QStringLiteral("https://pay.vantorel.example.invalid/p/1");
        view->setText(fits);
        QVERIFY(view->valid());
        // The same item draws again after a refusal; no new scene is loaded.
        const Decoded decoded = decode(m_scene->window.grabWindow());
        QVERIFY2(decoded.ok, qPrintable(decoded.text));
        QCOMPARE(decoded.text, fits);
    }

private:
    // The view centred on a white page with room around it, as on the payment card.
    QrCodeView *loadView(const QString &look, int side)
    {
        m_scene = std::make_unique<QuickScene>();
        // The look is put in last, so a percent sign in it would not be taken for a marker. It may
        // hold properties and child items alike.
        const QString qml = QStringLiteral(R"(
Rectangle {
    color: "white"
    QrCodeView {
        objectName: "code"; anchors.centerIn: parent; size: %1
        %2
    }
})")
                                .arg(side)
                                .arg(look);
        // 80 more than the side leaves 40 white pixels on each side of the centred code.
        if (!m_scene->load(qml.toUtf8(), QSize(side + 80, side + 80)))
            return nullptr;
        return qobject_cast<QrCodeView *>(m_scene->find(QStringLiteral("code")));
    }

    std::unique_ptr<QuickScene> m_scene;
};

QTEST_MAIN(TestQrCodeView)
#include "tst_qrcodeview.moc"
