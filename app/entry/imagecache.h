#pragma once
// The app's bound on decoded images. Qt Quick's own pixmap cache has no public limit,
// so the app's raster assets go through an image provider of ours: a URL interceptor
// turns "qrc:/assets/....png" (and .jpg, .jpeg, .webp) into "image://appimages/...",
// and the provider keeps decoded images in a cache whose total size in bytes never
// exceeds the limit, dropping the least recently used first. Qt keeps an image only
// while a view shows it; the images kept for reuse are what the limit bounds.

#include <QCache>
#include <QImage>
#include <QMutex>
#include <QQmlAbstractUrlInterceptor>
#include <QQuickImageProvider>

class QQmlEngine;

inline constexpr qint64 kImageCacheLimitBytes = 41'943'040; // 40 MiB
inline constexpr char kImageProviderId[] = "appimages";

class CappedImageProvider final : public QQuickImageProvider
{
public:
    explicit CappedImageProvider(qint64 limitBytes = kImageCacheLimitBytes);

    // id: the resource path without "qrc:" ("/assets/logo.png" arrives as "assets/logo.png").
    // Qt may call this from its image reader thread.
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    qint64 limitBytes() const;
    qint64 cachedBytes() const;
    int cachedImages() const;

private:
    mutable QMutex m_mutex;
    QCache<QString, QImage> m_cache;
};

class AssetImageInterceptor final : public QQmlAbstractUrlInterceptor
{
public:
    QUrl intercept(const QUrl &url, DataType type) override;
};

// Installs the provider and the interceptor on the engine (the engine owns the provider;
// the interceptor lives for the process).
void installImageCache(QQmlEngine &engine);
