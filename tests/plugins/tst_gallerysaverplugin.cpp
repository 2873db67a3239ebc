// Saving into the album folder: what is written, where, and what is refused.

#include "gallerysaver/gallerysaverclient.h"
#include "gallerysaver/gallerysaverplugin.h"
#include "pluginbus.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Encodes a small red image in memory and returns the PNG bytes. The tests need real PNG data
// because the plug-in is expected to refuse other bytes with "The image is not a PNG".
QByteArray png()
{
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

// Sends save requests through the whole chain and checks the answer and the disk. Each test builds
// a temporary folder, a PluginBus, the plug-in on the runner side and the client on the app side,
// in that order, so the plug-in and client are destroyed before the bus and folder they use. The
// pictures folder is passed in, which keeps the user's real one out of it.
class TestGallerySaverPlugin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void accessIsGranted()
    {
        QTemporaryDir pictures;
        PluginBus bus;
        plugins::GallerySaverPlugin plugin(bus.runner(), pictures.path());
        GallerySaverClient client(bus.app());
        QVERIFY(await(client.hasAccess()));
        QVERIFY(await(client.requestAccess()));
    }

    void savesIntoTheAlbumWithoutReplacing()
    {
        QTemporaryDir pictures;
        PluginBus bus;
        plugins::GallerySaverPlugin plugin(bus.runner(), pictures.path());
        GallerySaverClient client(bus.app());
        const QByteArray bytes = png();

        // Neither an extension nor an album is given: the path expected below shows both filled
        // in, in an album folder that did not exist before.
        const auto first = await(client.saveImage(bytes, QStringLiteral("vantorel_referral_AB12_1700000000000"))).path;
        QVERIFY(first.has_value());
        QCOMPARE(*first, pictures.filePath(QStringLiteral("Vantorel/vantorel_referral_AB12_1700000000000.png")));
        QFile saved(*first);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), bytes);

        // The same name with its extension must not end in ".png.png". As that file now exists,
        // the number goes before the extension: "name (1).png".
        const auto second = await(client.saveImage(bytes, QStringLiteral("vantorel_referral_AB12_1700000000000.png"))).path;
        QVERIFY(second.has_value());
        QCOMPARE(*second, pictures.filePath(QStringLiteral("Vantorel/vantorel_referral_AB12_1700000000000 (1).png")));
        QCOMPARE(QDir(pictures.filePath(QStringLiteral("Vantorel"))).entryList(QDir::Files).size(), 2);
    }

    // Each row breaks one argument only, so the expected text does not depend on which check runs
    // first.
    void refusesWhatIsNotAPlainNameOrAPng_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("album");
        QTest::addColumn<QString>("error");
        const QByteArray ok = png();
        const QString plain = QStringLiteral("The name and the album must be plain file names");
        const QString notPng = QStringLiteral("The image is not a PNG");
        QTest::newRow("parent folder") << ok << QStringLiteral("../escape") << QStringLiteral("Vantorel") << plain;
        QTest::newRow("absolute path") << ok << QStringLiteral("/tmp/escape") << QStringLiteral("Vantorel") << plain;
        // A backslash separates folders only on Windows and is legal in names elsewhere, so it
        // needs a row of its own.
        QTest::newRow("backslash") << ok << QStringLiteral("a\\b") << QStringLiteral("Vantorel") << plain;
        QTest::newRow("hidden file") << ok << QStringLiteral(".poster") << QStringLiteral("Vantorel") << plain;
        QTest::newRow("empty name") << ok << QString() << QStringLiteral("Vantorel") << plain;
        QTest::newRow("album path") << ok << QStringLiteral("poster") << QStringLiteral("../Vantorel") << plain;
        QTest::newRow("not a PNG") << QByteArray("GIF89a....") << QStringLiteral("poster") << QStringLiteral("Vantorel") << notPng;
        QTest::newRow("no bytes") << QByteArray() << QStringLiteral("poster") << QStringLiteral("Vantorel") << notPng;
    }

    void refusesWhatIsNotAPlainNameOrAPng()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QString, album);
        QFETCH(QString, error);
        QTemporaryDir pictures;
        PluginBus bus;
        // One level down, so that the album "../Vantorel" would land in the temporary folder,
        // where the entry count below sees it.
        plugins::GallerySaverPlugin plugin(bus.runner(), pictures.path() + QStringLiteral("/inner"));
        GallerySaverClient client(bus.app());
        const GallerySaveResult refused = await(client.saveImage(bytes, name, album));
        QCOMPARE(refused.path, std::optional<QString>());
        // The plug-in's reason reaches the app, which shows it.
        QCOMPARE(refused.error, error);
        // Nothing written anywhere, not even outside the pictures folder.
        QCOMPARE(QDir(pictures.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(),
                 QDir(pictures.filePath(QStringLiteral("inner"))).exists() ? 1 : 0);
        QVERIFY(!QFile::exists(pictures.filePath(QStringLiteral("escape.png"))));
        // isEmpty is also true for a folder that does not exist, so this holds whether or not the
        // album was created.
        QVERIFY(QDir(pictures.filePath(QStringLiteral("inner/Vantorel"))).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestGallerySaverPlugin)
#include "tst_gallerysaverplugin.moc"
