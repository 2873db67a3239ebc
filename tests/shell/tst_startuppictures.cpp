// The start-up screen's pictures: the decode size rules, WebP decoded at the size asked
// for (against the toolkit's own decode and scaling), the tinted icons, the provider's
// refusal of anything but its own asset names, and its pictures decoding side by side.
#include "startuppictures.h"

#include <QFile>
#include <QQmlEngine>
#include <QImage>
#include <QMutex>
#include <QQuickTextureFactory>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QRegularExpression>
#include <QtTest>

#include <cstdlib>
#include <memory>

class TstStartupPictures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // First: the other tests read pictures with readers that load the plug-ins.
    void readsWithoutTryingEveryImagePlugin();
    void decodeSize_data();
    void decodeSize();
    void parseId_data();
    void parseId();
    void webpDecodesAtTheSizeAskedFor_data();
    void webpDecodesAtTheSizeAskedFor();
    void notWebpGivesNoPicture_data();
    void notWebpGivesNoPicture();
    void tintedIconTakesTheColour();
    void providerServesOnlyItsAssets();
    void picturesDecodeSideBySide();
    void smallPicturesTakeOneThreadOfTheirOwn();
    void failedPictureIsAnError();

private:
    static QByteArray asset(const QString &name)
    {
        QFile file(QStringLiteral(":/assets/") + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

void TstStartupPictures::decodeSize_data()
{
    QTest::addColumn<QSize>("full");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("width: the height follows") << QSize(1200, 800) << QSize(816, 0) << QSize(816, 544);
    QTest::newRow("height: the width follows") << QSize(1200, 800) << QSize(0, 400) << QSize(600, 400);
    QTest::newRow("both: fits inside") << QSize(1200, 800) << QSize(600, 600) << QSize(600, 400);
    QTest::newRow("portrait half-size") << QSize(627, 836) << QSize(333, 0) << QSize(333, 444);
    QTest::newRow("a side of at least one") << QSize(1200, 10) << QSize(12, 0) << QSize(12, 1);
    QTest::newRow("none: full size") << QSize(1200, 800) << QSize() << QSize(1200, 800);
    QTest::newRow("negative: full size") << QSize(1200, 800) << QSize(-5, -5) << QSize(1200, 800);
    QTest::newRow("larger: never scaled up") << QSize(1200, 800) << QSize(2400, 0) << QSize(1200, 800);
    QTest::newRow("no picture") << QSize(0, 0) << QSize(100, 0) << QSize();
}

void TstStartupPictures::decodeSize()
{
    QFETCH(QSize, full);
    QFETCH(QSize, requested);
    QFETCH(QSize, expected);
    QCOMPARE(startuppictures::decodeSize(full, requested), expected);
}

void TstStartupPictures::parseId_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("asset"); // empty: refused
    QTest::addColumn<QString>("tint");
    QTest::newRow("picture") << "loading-scene.webp" << "loading-scene.webp" << "";
    QTest::newRow("in a folder") << "icons/door.svg" << "icons/door.svg" << "";
    QTest::newRow("tinted icon") << "tint/2EB872/icons/door.svg" << "icons/door.svg" << "#2eb872";
    QTest::newRow("logo") << "logo.png" << "logo.png" << "";
    QTest::newRow("up a folder") << "../secret.webp" << "" << "";
    QTest::newRow("up inside") << "icons/../door.svg" << "" << "";
    QTest::newRow("absolute") << "/etc/passwd.png" << "" << "";
    QTest::newRow("two folders") << "a/b/c.webp" << "" << "";
    QTest::newRow("other kind") << "logo.jpg" << "" << "";
    QTest::newRow("no name") << ".webp" << "" << "";
    QTest::newRow("query") << "loading-scene.webp?x=1" << "" << "";
    QTest::newRow("line break") << "loading-scene.webp\nx.webp" << "" << "";
    QTest::newRow("tint of a photo") << "tint/2EB872/logo.png" << "" << "";
    QTest::newRow("tint not hex") << "tint/2EB87G/icons/door.svg" << "" << "";
    QTest::newRow("empty") << "" << "" << "";
}

void TstStartupPictures::parseId()
{
    QFETCH(QString, id);
    QFETCH(QString, asset);
    QFETCH(QString, tint);
    const startuppictures::Request r = startuppictures::parseId(id);
    QCOMPARE(r.ok, !asset.isEmpty());
    QCOMPARE(r.asset, asset);
    QCOMPARE(r.tint.isValid() ? r.tint.name() : QString(), tint);
}

void TstStartupPictures::webpDecodesAtTheSizeAskedFor_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("alpha");
    QTest::newRow("opaque scene") << "loading-scene.webp" << QSize(743, 0) << QSize(743, 495) << false;
    QTest::newRow("portrait with alpha") << "loading-portrait-small.webp" << QSize(333, 0) << QSize(333, 444) << true;
    QTest::newRow("at full size") << "loading-portrait-small.webp" << QSize() << QSize(627, 836) << true;
}

// At the size asked for, in the form the scene graph draws (opaque as RGB32, else
// premultiplied), and the same picture as the toolkit's decode scaled afterwards.
void TstStartupPictures::webpDecodesAtTheSizeAskedFor()
{
    QFETCH(QString, name);
    QFETCH(QSize, requested);
    QFETCH(QSize, size);
    QFETCH(bool, alpha);
    const QByteArray data = asset(name);
    QVERIFY(!data.isEmpty());
    QSize full;
    const QImage image = startuppictures::decodeWebp(data, requested, &full);
    QCOMPARE(image.size(), size);
    QCOMPARE(image.format(), alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    QImage reference;
    QVERIFY(reference.loadFromData(data));
    QCOMPARE(full, reference.size());
    reference = reference.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage ours = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    qint64 difference = 0;
    int transparent = 0, opaque = 0;
    for (int y = 0; y < size.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(ours.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(reference.constScanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            difference += std::abs(qRed(a[x]) - qRed(b[x])) + std::abs(qGreen(a[x]) - qGreen(b[x]))
                          + std::abs(qBlue(a[x]) - qBlue(b[x])) + std::abs(qAlpha(a[x]) - qAlpha(b[x]));
            // Premultiplied: no channel above its alpha.
            QVERIFY(qRed(a[x]) <= qAlpha(a[x]) && qGreen(a[x]) <= qAlpha(a[x]) && qBlue(a[x]) <= qAlpha(a[x]));
            transparent += qAlpha(a[x]) == 0;
            opaque += qAlpha(a[x]) == 255;
        }
    }
    // Two decoders, so not necessarily bit for bit: a few levels per channel on average
    // at most.
    const double mean = double(difference) / (4.0 * size.width() * size.height());
    QVERIFY2(mean < 3.0, qPrintable(QString::number(mean)));
    QVERIFY(opaque > 0);
    QCOMPARE(transparent > 0, alpha);
}

void TstStartupPictures::notWebpGivesNoPicture_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("a PNG") << asset(QStringLiteral("logo.png"));
    QTest::newRow("cut short") << asset(QStringLiteral("loading-scene.webp")).left(200);
    QTest::newRow("header only") << asset(QStringLiteral("loading-scene.webp")).left(30);
    QByteArray corrupt = asset(QStringLiteral("loading-scene.webp"));
    for (qsizetype i = 40; i < corrupt.size(); i += 7)
        corrupt[i] = char(corrupt[i] ^ 0x5A);
    QTest::newRow("corrupt body") << corrupt;
}

void TstStartupPictures::notWebpGivesNoPicture()
{
    QFETCH(QByteArray, data);
    QVERIFY(startuppictures::decodeWebp(data, QSize(300, 0)).isNull());
}

// The icon's shape in the colour asked for: covered pixels carry the tint, the rest
// stays transparent.
void TstStartupPictures::tintedIconTakesTheColour()
{
    const QColor tint(0x2E, 0xB8, 0x72);
    const QImage icon = startuppictures::load(startuppictures::parseId(QStringLiteral("tint/2EB872/icons/door.svg")),
                                              QSize(42, 42));
    QCOMPARE(icon.size(), QSize(42, 42));
    const QImage straight = icon.convertToFormat(QImage::Format_ARGB32);
    int covered = 0, empty = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QRgb p = straight.pixel(x, y);
            if (qAlpha(p) == 0) {
                ++empty;
                continue;
            }
            ++covered;
            // Faint edges lose the colour's precision to premultiplication.
            if (qAlpha(p) > 128) {
                QVERIFY2(std::abs(qRed(p) - tint.red()) <= 4 && std::abs(qGreen(p) - tint.green()) <= 4
                             && std::abs(qBlue(p) - tint.blue()) <= 4,
                         qPrintable(QString::number(p, 16)));
            }
        }
    }
    QVERIFY(covered > 0);
    QVERIFY(empty > 0);
}

// The logo and the icons are read as what their names say, the icons drawn by the SVG
// library: a reader left to detect the format loads every image plug-in of the system
// to ask it (7 ms on the start-up path), and the SVG plug-in alone costs 4 ms more.
void TstStartupPictures::readsWithoutTryingEveryImagePlugin()
{
#if defined(Q_OS_LINUX)
    const auto loadedPlugins = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (!maps.open(QIODevice::ReadOnly))
            return QStringList();
        QStringList names;
        static const QRegularExpression plugin(QStringLiteral("/imageformats/(lib\\w+\\.so)"));
        for (auto it = plugin.globalMatch(QString::fromLocal8Bit(maps.readAll())); it.hasNext();) {
            const QString name = it.next().captured(1);
            if (!names.contains(name))
                names << name;
        }
        return names;
    };
    const QStringList before = loadedPlugins();
    QVERIFY2(before.isEmpty(), qPrintable(before.join(u' ')));
    QCOMPARE(startuppictures::load(startuppictures::parseId(QStringLiteral("logo.png")), QSize(40, 40)).size(),
             QSize(40, 40));
    QCOMPARE(loadedPlugins(), QStringList());
    QVERIFY(!startuppictures::load(startuppictures::parseId(QStringLiteral("icons/door.svg")), QSize(20, 20)).isNull());
    QCOMPARE(loadedPlugins(), QStringList());
#else
    QSKIP("Reads the process's mapped libraries");
#endif
}

void TstStartupPictures::providerServesOnlyItsAssets()
{
    StartupPictureProvider provider;
    QSize size;
    const QImage logo = provider.requestImage(QStringLiteral("logo-small.webp"), &size, QSize(40, 40));
    QCOMPARE(logo.size(), QSize(40, 40));
    QCOMPARE(size, QSize(40, 40));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Not a start-up picture")));
    QVERIFY(provider.requestImage(QStringLiteral("../../etc/passwd.png"), &size, QSize()).isNull());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Cannot read")));
    QVERIFY(provider.requestImage(QStringLiteral("missing.webp"), &size, QSize()).isNull());
    // What QML reaches: the addresses, and the provider on the engine with the type.
    QQmlEngine engine;
    std::unique_ptr<StartupPictures> pictures(StartupPictures::create(&engine, nullptr));
    QVERIFY(engine.imageProvider(QStringLiteral("startup")));
    QCOMPARE(pictures->source(QStringLiteral("loading-scene.webp")), QUrl("image://startup/loading-scene.webp"));
    QCOMPARE(pictures->tinted(QStringLiteral("icons/door.svg"), QColor(0x2E, 0xB8, 0x72, 100)),
             QUrl("image://startup/tint/2EB872/icons/door.svg"));
}

namespace {

// Counts the decodes under way and holds each until released.
class GatedSource final : public StartupPictureSource
{
public:
    QImage picture(const QString &id, QSize requested) const override
    {
        {
            QMutexLocker lock(&mutex);
            ++running;
            peak = std::max(peak, running);
        }
        gate.acquire();
        gate.release();
        QImage image = StartupPictureSource::picture(id, requested);
        QMutexLocker lock(&mutex);
        --running;
        return image;
    }
    int peakRunning() const
    {
        QMutexLocker lock(&mutex);
        return peak;
    }
    mutable QMutex mutex;
    mutable int running = 0;
    mutable int peak = 0;
    mutable QSemaphore gate{1};
};

QSize responseSize(QQuickImageResponse *response)
{
    std::unique_ptr<QQuickTextureFactory> factory(response->textureFactory());
    return factory ? factory->image().size() : QSize();
}

} // namespace

// The large pictures do not wait for each other: two requests decode at the same time,
// each response finishes with its own picture.
void TstStartupPictures::picturesDecodeSideBySide()
{
    if (QThreadPool::globalInstance()->maxThreadCount() < 2)
        QSKIP("The toolkit's pool has a single thread here");
    auto source = std::make_shared<GatedSource>();
    StartupPictureProvider provider(source);
    source->gate.acquire();
    std::unique_ptr<QQuickImageResponse> scene(
        provider.requestImageResponse(QStringLiteral("loading-scene-800.webp"), QSize(743, 0)));
    std::unique_ptr<QQuickImageResponse> portrait(
        provider.requestImageResponse(QStringLiteral("loading-portrait-400.webp"), QSize(333, 0)));
    QSignalSpy sceneDone(scene.get(), &QQuickImageResponse::finished);
    QSignalSpy portraitDone(portrait.get(), &QQuickImageResponse::finished);
    QTRY_COMPARE(source->peakRunning(), 2);
    QVERIFY(sceneDone.isEmpty() && portraitDone.isEmpty());
    source->gate.release();
    QTRY_COMPARE(sceneDone.size(), 1);
    QTRY_COMPARE(portraitDone.size(), 1);
    QCOMPARE(responseSize(scene.get()), QSize(743, 495));
    QCOMPARE(responseSize(portrait.get()), QSize(333, 444));
    QVERIFY(scene->errorString().isEmpty());
}

// The small pictures are made in turn on a thread of their own: they neither wait for the
// large ones nor start a thread each.
void TstStartupPictures::smallPicturesTakeOneThreadOfTheirOwn()
{
    if (QThreadPool::globalInstance()->maxThreadCount() < 2)
        QSKIP("The toolkit's pool has a single thread here");
    auto source = std::make_shared<GatedSource>();
    StartupPictureProvider provider(source);
    source->gate.acquire();
    std::vector<std::unique_ptr<QQuickImageResponse>> responses;
    responses.emplace_back(provider.requestImageResponse(QStringLiteral("loading-scene-800.webp"), QSize(743, 0)));
    responses.emplace_back(provider.requestImageResponse(QStringLiteral("loading-portrait-400.webp"), QSize(333, 0)));
    for (const char *icon : {"door", "person", "shield"})
        responses.emplace_back(provider.requestImageResponse(
            QStringLiteral("tint/FFFFFF/icons/%1.svg").arg(QLatin1String(icon)), QSize(21, 21)));
    responses.emplace_back(provider.requestImageResponse(QStringLiteral("logo-small.webp"), QSize(80, 80)));
    std::vector<std::unique_ptr<QSignalSpy>> done;
    for (const auto &response : responses)
        done.push_back(std::make_unique<QSignalSpy>(response.get(), &QQuickImageResponse::finished));
    // Both large ones and one small one under way, the other small ones waiting for it.
    QTRY_COMPARE(source->peakRunning(), 3);
    QTest::qWait(50);
    QCOMPARE(source->peakRunning(), 3);
    source->gate.release();
    for (const auto &spy : done)
        QTRY_COMPARE(spy->size(), 1);
    QCOMPARE(responseSize(responses[2].get()), QSize(21, 21));
    QCOMPARE(responseSize(responses.back().get()), QSize(80, 80));
}

// An id outside the forms, or an asset that cannot be read, finishes as an error, so the
// view's image fails instead of waiting.
void TstStartupPictures::failedPictureIsAnError()
{
    StartupPictureProvider provider;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Not a start-up picture")));
    std::unique_ptr<QQuickImageResponse> response(
        provider.requestImageResponse(QStringLiteral("../../etc/passwd.png"), QSize()));
    QSignalSpy done(response.get(), &QQuickImageResponse::finished);
    QTRY_COMPARE(done.size(), 1);
    QVERIFY(!response->errorString().isEmpty());
}

QTEST_MAIN(TstStartupPictures)
#include "tst_startuppictures.moc"
