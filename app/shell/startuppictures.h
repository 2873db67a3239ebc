#pragma once
// The start-up screen's pictures, through the image provider "startup". Each picture
// decodes as a job of its own: the large ones on the toolkit's thread pool, so they
// decode side by side instead of one after the other on the toolkit's single image
// thread (which the first frame, waiting for all of them, would otherwise wait for in
// turn), the small ones (at most 128 by 128) in turn on one thread of their own:
//  - "image://startup/<name>.webp": decoded by libwebp straight at the size it is
//    shown. The toolkit's WebP reader would load the image plug-ins and decode through
//    them first.
//  - "image://startup/<path>.png" or ".svg": read at the size asked for.
//  - "image://startup/tint/<rrggbb>/<path>.svg": a monochrome icon in that colour, so a
//    plain Image shows it without the controls' tinting icon type.
// Every screen's pictures come from the provider's own file names, so the root can ask
// for the start-up screen's before that screen exists and the screen finds them in the
// toolkit's image cache.

#include <QColor>
#include <QObject>
#include <QQuickImageProvider>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;
class QJSEngine;

namespace startuppictures {

// The size a picture of `full` size is decoded at for a request of `requested` (the
// toolkit's source size): one side given keeps the aspect ratio, both given fit inside
// them, none or a larger one gives the full size; never larger than the picture.
QSize decodeSize(QSize full, QSize requested);

// Decodes WebP data at decodeSize(its size, requested), premultiplied (opaque pictures
// as RGB32); a null image when the data is not a WebP picture. *fullSize is the
// picture's own size, when it can be read.
QImage decodeWebp(const QByteArray &data, QSize requested, QSize *fullSize = nullptr);

// What a provider id asks for; ok is false for anything but the forms above. asset is a
// path under the app's assets: a file name, or one folder and a file name.
struct Request
{
    bool ok = false;
    QString asset;
    QColor tint; // invalid: none
};
Request parseId(const QString &id);

// The picture of a request at decodeSize for requested; a null image on failure.
QImage load(const Request &request, QSize requested);

} // namespace startuppictures

// Where the provider's pictures come from: the app's assets. Called on the pools'
// threads, several at once, so it keeps no state; tests put their own in its place.
class StartupPictureSource
{
public:
    virtual ~StartupPictureSource() = default;
    // The picture for a provider id at decodeSize for requestedSize; a null image, with
    // a warning, for an id outside the forms above or an asset that cannot be read.
    virtual QImage picture(const QString &id, QSize requestedSize) const;
};

class StartupPictureProvider : public QQuickAsyncImageProvider
{
public:
    explicit StartupPictureProvider(std::shared_ptr<const StartupPictureSource> source = {});
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;
    // The same picture at once, on the calling thread.
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) const;

private:
    std::shared_ptr<const StartupPictureSource> m_source;
};

// QML's way to the provider: StartupPictures.source("loading-scene.webp") and
// StartupPictures.tinted("icons/door.svg", colour) give a picture's address, and using
// the type makes sure the engine has the provider.
class StartupPictures : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr const char *kProviderId = "startup";

    static StartupPictures *create(QQmlEngine *engine, QJSEngine *);
    // Adds the provider to engine unless it has one.
    static void install(QQmlEngine &engine);

    Q_INVOKABLE QUrl source(const QString &asset) const;
    Q_INVOKABLE QUrl tinted(const QString &asset, const QColor &colour) const;

private:
    explicit StartupPictures(QObject *parent) : QObject(parent) {}
};
