// The start-up warm-up shares the toolkit's font and bus state with the UI thread: text
// laid out and drawn while it runs comes out as without it, and it ends.
#include "startupwarmup.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QtTest>

class TstStartupWarmUp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textOnTheUiThreadWhileItRuns();
};

void TstStartupWarmUp::textOnTheUiThreadWhileItRuns()
{
    runner::StartupWarmUp warmUp;
    // At once, as the app's first screen does: the UI thread takes the database while
    // the warm-up may still be filling it.
    QTextLayout layout(QStringLiteral("Checking the connection"));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    QVERIFY(line.isValid());
    QVERIFY(line.naturalTextWidth() > 0);
    QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setPen(Qt::black);
        layout.draw(&painter, QPointF(4, 4));
    }
    bool inked = false;
    for (int y = 0; y < image.height() && !inked; ++y)
        for (int x = 0; x < image.width() && !inked; ++x)
            inked = qGray(image.pixel(x, y)) < 128;
    QVERIFY(inked);
    warmUp.wait();
    // The same text after the warm-up is done measures the same.
    QCOMPARE(QFontMetricsF(QFont()).horizontalAdvance(QStringLiteral("Checking the connection")),
             line.naturalTextWidth());
}

QTEST_MAIN(TstStartupWarmUp)
#include "tst_startupwarmup.moc"
