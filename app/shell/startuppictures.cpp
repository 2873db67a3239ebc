#include "startuppictures.h"

#include <QFile>
#include <QThreadPool>
#include <QImageReader>
#include <QPainter>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <webp/decode.h>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcStartupPictures, "StartupPictures")

namespace startuppictures {

QSize decodeSize(QSize full, QSize requested)
{
    if (full.isEmpty())
        return {};
    double scale = 1.0;
    const bool byWidth = requested.width() > 0, byHeight = requested.height() > 0;
    if (byWidth && byHeight)
        scale = std::min(double(requested.width()) / full.width(), double(requested.height()) / full.height());
    else if (byWidth)
        scale = double(requested.width()) / full.width();
    else if (byHeight)
        scale = double(requested.height()) / full.height();
    if (scale >= 1.0)
        return full;
    // The side that was asked for exactly, the other from the ratio, each at least 1.
    const int w = byWidth && !byHeight ? requested.width() : std::max(1, int(std::lround(full.width() * scale)));
    const int h = byHeight && !byWidth ? requested.height() : std::max(1, int(std::lround(full.height() * scale)));
    return {w, h};
}

QImage decodeWebp(const QByteArray &data, QSize requested, QSize *fullSize)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return {};
    const auto *bytes = reinterpret_cast<const uint8_t *>(data.constData());
    const auto length = size_t(data.size());
    if (WebPGetFeatures(bytes, length, &config.input) != VP8_STATUS_OK)
        return {};
    const QSize full(config.input.width, config.input.height);
    if (fullSize)
        *fullSize = full;
    const QSize target = decodeSize(full, requested);
    if (target.isEmpty())
        return {};
    const bool alpha = config.input.has_alpha;
    // Straight at the shown size, into one image of that size: at start-up the memory a
    // decode touches for the first time costs more than its arithmetic, and decoding
    // whole before scaling touches a full-size image and a scaled copy.
    QImage image(target, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull())
        return {};
    if (target != full) {
        config.options.use_scaling = 1;
        config.options.scaled_width = target.width();
        config.options.scaled_height = target.height();
    }
    // In the image's byte order; premultiplied, as the scene graph draws it, so no
    // converted copy follows. Opaque pictures carry alpha 255, which RGB32 asks for.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    config.output.colorspace = alpha ? MODE_bgrA : MODE_BGRA;
#else
    config.output.colorspace = alpha ? MODE_Argb : MODE_ARGB;
#endif
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.bits();
    config.output.u.RGBA.stride = int(image.bytesPerLine());
    config.output.u.RGBA.size = size_t(image.sizeInBytes());
    const VP8StatusCode status = WebPDecode(bytes, length, &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        return {};
    return image;
}

Request parseId(const QString &id)
{
    static const QRegularExpression form(QStringLiteral(
        "\\A(?:tint/([0-9A-Fa-f]{6})/)?((?:[A-Za-z0-9_-]+/)?[A-Za-z0-9_-]+\\.(webp|png|svg))\\z"));
    const QRegularExpressionMatch m = form.match(id);
    Request r;
    if (!m.hasMatch())
        return r;
    // Only icons take a tint.
    if (m.capturedLength(1) > 0 && m.captured(3) != QLatin1String("svg"))
        return r;
    r.ok = true;
    r.asset = m.captured(2);
    if (m.capturedLength(1) > 0)
        r.tint = QColor(QLatin1Char('#') + m.captured(1));
    return r;
}

QImage load(const Request &request, QSize requested)
{
    if (!request.ok)
        return {};
    QFile file(QStringLiteral(":/assets/") + request.asset);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (request.asset.endsWith(QLatin1String(".webp"))) {
        // A resource stored as it is is read in place; a compressed one is unpacked.
        const uchar *mapped = file.map(0, file.size());
        const QByteArray data = mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped),
                                                                 qsizetype(file.size()))
                                       : file.readAll();
        return decodeWebp(data, requested);
    }
    QImage image;
    if (request.asset.endsWith(QLatin1String(".svg"))) {
        // Drawn by the SVG library itself, as its image plug-in would, without loading
        // and asking the plug-ins.
        QSvgRenderer renderer(file.readAll());
        if (!renderer.isValid())
            return {};
        const QSize target = !requested.isEmpty() ? requested // drawn at any size
                                                  : decodeSize(renderer.defaultSize(), requested);
        if (target.isEmpty())
            return {};
        image = QImage(target, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return {};
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(target)));
    } else {
        QImageReader reader(&file, QByteArrayLiteral("png"));
        // The format is known: a reader left to detect one asks every image plug-in in
        // turn, and loads each one to do so.
        reader.setAutoDetectImageFormat(false);
        const QSize full = reader.size();
        const QSize target = decodeSize(full, requested);
        if (target.isValid() && target != full)
            reader.setScaledSize(target);
        image = reader.read();
        if (image.isNull())
            return {};
        image = std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    if (request.tint.isValid()) {
        // The icon's shape in the colour: its coverage kept, its own colours replaced.
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), request.tint);
    }
    return image;
}

} // namespace startuppictures

QImage StartupPictureSource::picture(const QString &id, QSize requestedSize) const
{
    const startuppictures::Request request = startuppictures::parseId(id);
    // Only the app's own assets, named as the forms allow: never an arbitrary path.
    if (!request.ok) {
        qCWarning(lcStartupPictures).noquote() << "Not a start-up picture:" << id.left(80);
        return {};
    }
    QImage image = startuppictures::load(request, requestedSize);
    if (image.isNull())
        qCWarning(lcStartupPictures).noquote() << "Cannot read" << request.asset;
    return image;
}

namespace {

// One picture's decode on a pool's thread (the toolkit's, or the small pictures' own).
// It holds the source, not the provider, so it may outlive both the provider and the
// response that asked for it.
class PictureJob final : public QObject, public QRunnable
{
    Q_OBJECT

public:
    PictureJob(std::shared_ptr<const StartupPictureSource> source, QString id, QSize requested)
        : m_source(std::move(source)), m_id(std::move(id)), m_requested(requested)
    {
    }
    void run() override { Q_EMIT done(m_source->picture(m_id, m_requested)); }

Q_SIGNALS:
    void done(const QImage &image);

private:
    std::shared_ptr<const StartupPictureSource> m_source;
    QString m_id;
    QSize m_requested;
};

// The small pictures' thread (icons, the logo): one takes a fraction of a millisecond on
// a thread that made one before and a few on a fresh one, which the toolkit's pool starts
// for each job that finds no idle thread; so they are made in turn on one thread of
// their own, while the large pictures decode side by side on the toolkit's pool.
constexpr int kSmallPictureSide = 128;

class SmallPicturePool final : public QThreadPool
{
public:
    SmallPicturePool() { setMaxThreadCount(1); }
};

QThreadPool &smallPicturePool()
{
    static SmallPicturePool pool;
    return pool;
}

// Lives on the toolkit's image thread, which asked for it; the job's result reaches it
// there, and never once the toolkit has dropped it.
class PictureResponse final : public QQuickImageResponse
{
    Q_OBJECT

public:
    PictureResponse(std::shared_ptr<const StartupPictureSource> source, const QString &id, QSize requested)
    {
        auto *job = new PictureJob(std::move(source), id, requested);
        connect(job, &PictureJob::done, this, &PictureResponse::deliver);
        const bool small = !requested.isEmpty() && requested.width() <= kSmallPictureSide
                           && requested.height() <= kSmallPictureSide;
        (small ? smallPicturePool() : *QThreadPool::globalInstance()).start(job);
    }
    QQuickTextureFactory *textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_image.isNull() ? QStringLiteral("No picture") : QString(); }

private:
    void deliver(const QImage &image)
    {
        m_image = image;
        Q_EMIT finished();
    }

    QImage m_image;
};

} // namespace

StartupPictureProvider::StartupPictureProvider(std::shared_ptr<const StartupPictureSource> source)
    : m_source(source ? std::move(source) : std::make_shared<const StartupPictureSource>())
{
}

QQuickImageResponse *StartupPictureProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    return new PictureResponse(m_source, id, requestedSize);
}

QImage StartupPictureProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize) const
{
    QImage image = m_source->picture(id, requestedSize);
    if (size && !image.isNull())
        *size = image.size();
    return image;
}

StartupPictures *StartupPictures::create(QQmlEngine *engine, QJSEngine *)
{
    if (engine)
        install(*engine);
    return new StartupPictures(engine);
}

void StartupPictures::install(QQmlEngine &engine)
{
    const QString id = QString::fromLatin1(kProviderId);
    if (!engine.imageProvider(id))
        engine.addImageProvider(id, new StartupPictureProvider);
}

QUrl StartupPictures::source(const QString &asset) const
{
    return QUrl(QStringLiteral("image://") + QLatin1String(kProviderId) + QLatin1Char('/') + asset);
}

QUrl StartupPictures::tinted(const QString &asset, const QColor &colour) const
{
    // Opaque: the view's opacity dims an icon, not its colour.
    const QString rgb = colour.name(QColor::HexRgb).mid(1).toUpper();
    return source(QStringLiteral("tint/") + rgb + QLatin1Char('/') + asset);
}

#include "startuppictures.moc"
