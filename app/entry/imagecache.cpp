/*
 * Serves the app's bundled raster images from a size-bounded cache of decoded pictures. The
 * interceptor rewrites matching resource URLs so that the engine asks the provider for them; the
 * provider looks up the id and requested size, and on a miss decodes the resource and stores the
 * result. One mutex guards the cache, since requests and the size getters can run on different
 * threads.
 */
#include "imagecache.h"

#include <QImageReader>
#include <QMutexLocker>
#include <QQmlEngine>

CappedImageProvider::CappedImageProvider(qint64 limitBytes) : QQuickImageProvider(QQuickImageProvider::Image)
{
    m_cache.setMaxCost(qsizetype(limitBytes));
}

QImage CappedImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    // The size is part of the key: one asset shown at 32x32 and at 64x64 takes two entries.
    const QString key = id + QLatin1Char('@') + QString::number(requestedSize.width()) + QLatin1Char('x')
                        + QString::number(requestedSize.height());
    {
        QMutexLocker lock(&m_mutex);
        if (const QImage *hit = m_cache.object(key)) {
            if (size)
                *size = hit->size();
            // The copy is made under the lock, because the cache owns the pointed-to image and a
            // later insert may delete it.
            return *hit;
        }
    }
    // Decoding runs without the lock, so a slow image does not hold up hits. Two threads may
    // decode the same key; the later insert replaces the earlier.
    QImageReader reader(QStringLiteral(":/") + id);
    if (requestedSize.isValid() && !requestedSize.isEmpty()) {
        // A 200x100 image asked for at 50x50 is decoded at 50x25.
        QSize natural = reader.size();
        if (natural.isValid())
            reader.setScaledSize(natural.scaled(requestedSize.width() > 0 ? requestedSize.width() : natural.width(),
                                                requestedSize.height() > 0 ? requestedSize.height() : natural.height(),
                                                Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (size)
        *size = image.size();
    // A failed decode is not cached, so the next request tries again.
    if (image.isNull())
        return image;
    QMutexLocker lock(&m_mutex);
    // An image larger than the whole limit is handed out but not kept (QCache refuses it).
    m_cache.insert(key, new QImage(image), qsizetype(image.sizeInBytes()));
    return image;
}

qint64 CappedImageProvider::limitBytes() const
{
    QMutexLocker lock(&m_mutex);
    return m_cache.maxCost();
}

qint64 CappedImageProvider::cachedBytes() const
{
    QMutexLocker lock(&m_mutex);
    return m_cache.totalCost();
}

int CappedImageProvider::cachedImages() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_cache.count());
}

QUrl AssetImageInterceptor::intercept(const QUrl &url, DataType type)
{
    // QML files and other URL types pass through here too and must keep their address.
    if (type != UrlString || url.scheme() != QLatin1String("qrc"))
        return url;
    const QString path = url.path();
    if (!path.startsWith(QLatin1String("/assets/")))
        return url;
    const QString lower = path.toLower();
    if (!lower.endsWith(QLatin1String(".png")) && !lower.endsWith(QLatin1String(".jpg"))
        && !lower.endsWith(QLatin1String(".jpeg")) && !lower.endsWith(QLatin1String(".webp")))
        return url;
    QUrl rewritten;
    rewritten.setScheme(QStringLiteral("image"));
    rewritten.setHost(QString::fromLatin1(kImageProviderId));
    // The path keeps its case, as resource names are case-sensitive; the lowered copy serves the
    // suffix test alone.
    rewritten.setPath(path);
    return rewritten;
}

void installImageCache(QQmlEngine &engine)
{
    // The provider marks an engine as done, so a second call does not stack another interceptor.
    if (engine.imageProvider(QString::fromLatin1(kImageProviderId)) != nullptr)
        return;
    engine.addImageProvider(QString::fromLatin1(kImageProviderId), new CappedImageProvider);
    static AssetImageInterceptor interceptor;
    engine.addUrlInterceptor(&interceptor);
}
