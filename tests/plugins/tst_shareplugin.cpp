// The desktop share: the text and the files land on the clipboard together (the file
// also under its own name), and the answer is "unavailable".

#include "pluginbus.h"
#include "share/shareclient.h"
#include "share/shareplugin.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Encodes an image to PNG in memory. The returned bytes are both sent and compared later, so the
// clipboard and the file can be checked byte for byte.
QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Returns an empty array when the file cannot be opened, so comparing it with a PNG fails without
// a separate check.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Shares through a client on the app side of a PluginBus and looks at the real clipboard and the
// disk for the effect. The clipboard belongs to the process and outlives each test, so a test that
// reads it first puts known content there or shares something itself. The last two tests leave out
// one end of the usual pair: one sends raw calls in place of ShareClient, the other has no
// plug-in.
class TestSharePlugin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textAndPosterGoToTheClipboardTogether()
    {
        QTemporaryDir dir;
        PluginBus bus;
        plugins::SharePlugin plugin(bus.runner(), dir.path());
        ShareClient client(bus.app());
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        // One opaque colour and a lossless format, so a pixel read back from the clipboard must
        // match exactly.
        QImage poster(6, 4, QImage::Format_RGB32);
        poster.fill(QColor(0x26, 0xA6, 0x9A));
        const QByteArray png = pngOf(poster);
        const QString link = QStringLiteral("https://example.test/r/AB12");
        const ShareResult result = await(client.share(
            link, {ShareFile{png, QStringLiteral("image/png"), QStringLiteral("vantorel_referral_AB12.png")}},
            QRectF(0, 0, 1, 1)));
        QCOMPARE(result.status, ShareResult::Status::Unavailable);

        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        QCOMPARE(data->text(), link);
        QCOMPARE(data->data(QStringLiteral("image/png")), png);
        QVERIFY(data->hasImage());
        // Size and one pixel are compared instead of the whole image, because the pixel format may
        // change on the way through the clipboard.
        const QImage pasted = qvariant_cast<QImage>(data->imageData());
        QCOMPARE(pasted.size(), poster.size());
        QCOMPARE(pasted.pixelColor(3, 2), poster.pixelColor(3, 2));
        // Pasted as a file, it keeps its name.
        QCOMPARE(data->urls().size(), 1);
        const QString path = data->urls().first().toLocalFile();
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("vantorel_referral_AB12.png"));
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(dir.path()).absolutePath());
        QCOMPARE(contentsOf(path), png);

        // A text alone replaces all of it, and the file it named is gone.
        const QString text = QStringLiteral("Referral code: AB12\nhttps://example.test/r/AB12");
        QCOMPARE(await(client.share(text)).status, ShareResult::Status::Unavailable);
        // The pointer has to be fetched again: new clipboard content replaces the earlier object,
        // and the old pointer may no longer be valid.
        data = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(data->text(), text);
        QVERIFY(!data->hasImage());
        QVERIFY(!data->hasUrls());
        // path is a string of its own, so it can still be used after the mime data it came from
        // has been replaced.
        QVERIFY(!QFileInfo::exists(path));
    }

    // Unless told otherwise the files go to the user's own cache, never the system's
    // shared temporary folder, where another account may have put a folder or a link.
    void filesStayInTheUsersOwnFolder()
    {
        // Test mode moves the standard locations away from the user's real ones. It is set before
        // the cache path is read and before the plug-in exists, so both see the same folder, and
        // it is switched off at the end because it applies to the whole process.
        QStandardPaths::setTestModeEnabled(true);
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        QVERIFY(!cache.isEmpty());
        PluginBus bus;
        // No folder is passed, since the default is what this test is about.
        plugins::SharePlugin plugin(bus.runner());
        ShareClient client(bus.app());
        const QByteArray png = pngOf(QImage(2, 2, QImage::Format_RGB32));
        QCOMPARE(await(client.share(QStringLiteral("x"),
                                    {ShareFile{png, QStringLiteral("image/png"), QStringLiteral("poster.png")}},
                                    QRectF(0, 0, 1, 1)))
                     .status,
                 ShareResult::Status::Unavailable);
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data && data->urls().size() == 1);
        const QString path = data->urls().first().toLocalFile();
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(cache).filePath(QStringLiteral("share")));
        // The slash keeps a sibling such as "/tmpfiles" from counting as inside "/tmp".
        QVERIFY(!path.startsWith(QDir::tempPath() + QLatin1Char('/')));
        // This folder is not a QTemporaryDir, so nothing else removes it.
        QDir(QFileInfo(path).absolutePath()).removeRecursively();
        QStandardPaths::setTestModeEnabled(false);
    }

    void unsafeFileNamesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("a way up") << QStringLiteral("../vantorel_referral_X.png");
        QTest::newRow("a folder") << QStringLiteral("sub/vantorel_referral_X.png");
        QTest::newRow("a Windows folder") << QStringLiteral("sub\\vantorel_referral_X.png");
        // There is no separator here, but on Windows "C:name" means a file in the current folder
        // of drive C.
        QTest::newRow("a drive") << QStringLiteral("C:vantorel_referral_X.png");
        QTest::newRow("hidden") << QStringLiteral(".vantorel_referral_X.png");
        QTest::newRow("empty") << QString();
    }

    void unsafeFileNamesAreRefused()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        PluginBus bus;
        // The share folder does not exist yet. The parent must still be empty at the end, so a
        // refused name may not even create the folder.
        plugins::SharePlugin plugin(bus.runner(), dir.filePath(QStringLiteral("share")));
        ShareClient client(bus.app());
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        const ShareResult result = await(client.share(
            QStringLiteral("https://example.test/r/X"), {ShareFile{pngOf(QImage(2, 2, QImage::Format_RGB32)),
                                                                   QStringLiteral("image/png"), name}}));
        QCOMPARE(result.status, ShareResult::Status::Error);
        QVERIFY(!result.error.isEmpty());
        // The text was fine and only the file was refused, yet the text may not reach the
        // clipboard alone: the share is all or nothing.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }

    void badArgumentsAreAnError()
    {
        PluginBus bus;
        plugins::SharePlugin plugin(bus.runner());
        // ShareClient builds well-formed arguments, so a raw client on the same channel is needed
        // to send broken ones.
        embqt::MethodClient raw(bus.app(), QStringLiteral("dev.vantorel.plugins/share"));
        const auto noText = await(raw.invoke(QStringLiteral("share"), QVariantMap{{QStringLiteral("files"), QVariantList{}}}));
        QVERIFY(!noText.isSuccess());
        QCOMPARE(noText.error.code, QStringLiteral("invalid_args"));
        // The text is valid this time; the fault is the file's name, a number instead of a text.
        const auto badFile = await(raw.invoke(
            QStringLiteral("share"), QVariantMap{{QStringLiteral("text"), QStringLiteral("t")},
                                                 {QStringLiteral("files"), QVariantList{QVariantMap{{QStringLiteral("name"), 1}}}}}));
        QCOMPARE(badFile.error.code, QStringLiteral("invalid_args"));
        // An unknown method must read as not implemented, which is a different kind from an error
        // with a code.
        const auto other = await(raw.invoke(QStringLiteral("shareFiles")));
        QCOMPARE(other.error.kind, embqt::ErrorKind::NotImplemented);
    }

    void failedCallIsAnErrorResult()
    {
        PluginBus bus;
        // No plug-in is on this bus, so the call has no handler, and the client has to turn that
        // into a result with the Error status.
        ShareClient client(bus.app());
        QCOMPARE(await(client.share(QStringLiteral("t"))).status, ShareResult::Status::Error);
    }
};

// QTEST_MAIN sets up a GUI application, which the clipboard needs; the guiless variant would not
// do.
QTEST_MAIN(TestSharePlugin)
#include "tst_shareplugin.moc"
