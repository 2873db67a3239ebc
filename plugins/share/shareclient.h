#pragma once
// The app's share sheet: a text with optional files, anchored at a screen rectangle.

#include <embedding/binarymessenger.h>
#include <embedding/qt/qtchannels.h>

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>

#include <qcoro/qcorotask.h>

struct ShareFile {
    QByteArray bytes;
    QString mimeType;
    QString name;
};

struct ShareResult {
    enum class Status { Shared, Dismissed, Unavailable, Error };
    Status status = Status::Error;
    QString error; // Error only
};

class ShareClient {
public:
    explicit ShareClient(emb::BinaryMessenger &messenger);

    QCoro::Task<ShareResult> share(QString text, QList<ShareFile> files = {}, QRectF origin = {});

private:
    embqt::MethodClient m_client;
};
