/*
 * Sends a text, files and an anchor rectangle to the share plug-in and maps its answer to a
 * status. The arguments are packed into nested maps and lists because channels carry only simple
 * values and containers of them. The result starts as Error, so each path that does not recognise
 * a status only has to fill in the error text.
 */
#include "shareclient.h"

#include <QVariantList>
#include <QVariantMap>

ShareClient::ShareClient(emb::BinaryMessenger &messenger) : m_client(messenger, QStringLiteral("dev.vantorel.plugins/share"))
{
}

// Parameters are taken by value, so the coroutine keeps its own copies while it waits for the
// reply.
QCoro::Task<ShareResult> ShareClient::share(QString text, QList<ShareFile> files, QRectF origin)
{
    QVariantList fileList;
    for (const ShareFile &f : files)
        fileList << QVariantMap{{QStringLiteral("bytes"), f.bytes}, {QStringLiteral("mimeType"), f.mimeType},
                                {QStringLiteral("name"), f.name}};
    // The rectangle is split into four numbers because fromVariant refuses a QRectF. With the
    // default origin all four are 0.
    const QVariantMap args{{QStringLiteral("text"), text},
                           {QStringLiteral("files"), fileList},
                           {QStringLiteral("origin"), QVariantMap{{QStringLiteral("x"), origin.x()},
                                                                  {QStringLiteral("y"), origin.y()},
                                                                  {QStringLiteral("width"), origin.width()},
                                                                  {QStringLiteral("height"), origin.height()}}}};
    const embqt::MethodReply reply = co_await m_client.invoke(QStringLiteral("share"), args);
    ShareResult result;
    if (!reply.isSuccess()) {
        result.error = reply.error.message.isEmpty() ? reply.error.code : reply.error.message;
        co_return result;
    }
    // A successful reply with no value gives an empty string here, which matches no status and
    // ends as "Unknown share result".
    const QString status = reply.value.toString();
    if (status == QLatin1String("shared"))
        result.status = ShareResult::Status::Shared;
    else if (status == QLatin1String("dismissed"))
        result.status = ShareResult::Status::Dismissed;
    else if (status == QLatin1String("unavailable"))
        result.status = ShareResult::Status::Unavailable;
    else
        result.error = QStringLiteral("Unknown share result");
    co_return result;
}
