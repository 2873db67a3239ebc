#pragma once
// The platform services of the referral screens: the share sheet, the gallery saver and
// the URL launcher, each the plug-in's client on the engine's messenger, and the
// clipboard. Without a messenger (a view outside the program) every call reports that
// the service is not there.

#include "gallerysaver/gallerysaverclient.h"
#include "share/shareclient.h"
#include "urllauncher/urllauncherclient.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace emb {
class BinaryMessenger;
}

class ReferralPlatform
{
public:
    // The messenger must outlive the platform; nullptr gives the absent services.
    explicit ReferralPlatform(emb::BinaryMessenger *messenger);
    ~ReferralPlatform();
    ReferralPlatform(const ReferralPlatform &) = delete;
    ReferralPlatform &operator=(const ReferralPlatform &) = delete;

    // The program's, on the engine binding's messenger.
    static ReferralPlatform &app();

    bool hasMessenger() const { return m_share != nullptr; }

    QCoro::Task<ShareResult> share(QString text, QList<ShareFile> files = {}, QRectF origin = {});
    QCoro::Task<bool> hasGalleryAccess();
    QCoro::Task<bool> requestGalleryAccess();
    QCoro::Task<GallerySaveResult> saveImage(QByteArray png, QString name, QString album);
    QCoro::Task<bool> canLaunch(QString url);
    QCoro::Task<bool> launch(QString url);

    void setClipboardText(const QString &text);

private:
    std::unique_ptr<ShareClient> m_share;
    std::unique_ptr<GallerySaverClient> m_gallery;
    std::unique_ptr<UrlLauncherClient> m_launcher;
};
