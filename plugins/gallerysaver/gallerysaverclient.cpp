/*
 * Wraps the gallery saver's channel calls in coroutines. The two access questions share one helper
 * that treats a failed call or a reply of another type as false. Saving sends the image with its
 * names and yields either the path of the saved file or an error text.
 */
#include "gallerysaverclient.h"

#include <QVariantMap>

GallerySaverClient::GallerySaverClient(emb::BinaryMessenger &messenger)
    : m_client(messenger, QStringLiteral("dev.vantorel.plugins/gallery_saver"))
{
}

// The method name is taken by value so that the coroutine owns it: hasAccess and requestAccess
// pass a temporary and return the unfinished task.
QCoro::Task<bool> GallerySaverClient::askBool(QString method)
{
    const embqt::MethodReply reply = co_await m_client.invoke(method);
    co_return reply.isSuccess() && reply.value.typeId() == QMetaType::Bool && reply.value.toBool();
}

QCoro::Task<bool> GallerySaverClient::hasAccess()
{
    return askBool(QStringLiteral("hasAccess"));
}

QCoro::Task<bool> GallerySaverClient::requestAccess()
{
    return askBool(QStringLiteral("requestAccess"));
}

QCoro::Task<GallerySaveResult> GallerySaverClient::saveImage(const QByteArray &png, const QString &name,
                                                             const QString &album)
{
    // The reference parameters are copied into the map before the first suspension, so the
    // caller's objects need not outlive the call.
    const QVariantMap args{{QStringLiteral("bytes"), png}, {QStringLiteral("name"), name},
                           {QStringLiteral("album"), album}};
    const embqt::MethodReply reply = co_await m_client.invoke(QStringLiteral("saveImage"), args);
    GallerySaveResult result;
    if (!reply.isSuccess()) {
        // The message is preferred for its readable text: a "not_png" error gives "The image is
        // not a PNG". The code stands in when the message is empty.
        result.error = reply.error.message.isEmpty() ? reply.error.code : reply.error.message;
        co_return result;
    }
    if (reply.value.typeId() != QMetaType::QString) {
        result.error = QStringLiteral("No saved file was named");
        co_return result;
    }
    result.path = reply.value.toString();
    co_return result;
}
