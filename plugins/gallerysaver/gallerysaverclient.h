#pragma once
// The app's gallery saver: access checks and saving PNG bytes into an album.

#include <embedding/binarymessenger.h>
#include <embedding/qt/qtchannels.h>

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

struct GallerySaveResult {
    std::optional<QString> path; // the saved file; none when nothing was saved
    QString error;               // why not, as the plug-in put it
};

class GallerySaverClient {
public:
    explicit GallerySaverClient(emb::BinaryMessenger &messenger);

    // False also when the call failed.
    QCoro::Task<bool> hasAccess();
    QCoro::Task<bool> requestAccess();
    QCoro::Task<GallerySaveResult> saveImage(const QByteArray &png, const QString &name,
                                                  const QString &album = QStringLiteral("Vantorel"));

private:
    QCoro::Task<bool> askBool(QString method);

    embqt::MethodClient m_client;
};
