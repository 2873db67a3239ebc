/*
 * Passes the share, gallery and launcher calls of the referral screens on to their plug-in clients
 * and sets the clipboard through Qt. The constructor makes the three clients together or not at
 * all, so hasMessenger can judge by the share client alone. A call whose client is absent ends at
 * once with false or an error result, without waiting.
 */
#include "referralplatform.h"

#include <embedding/host/enginebinding.h>

#include <QClipboard>
#include <QGuiApplication>

namespace {

const QString kUnavailable = QStringLiteral("Not available here");

} // namespace

ReferralPlatform::ReferralPlatform(emb::BinaryMessenger *messenger)
{
    if (messenger == nullptr)
        return;
    m_share = std::make_unique<ShareClient>(*messenger);
    m_gallery = std::make_unique<GallerySaverClient>(*messenger);
    m_launcher = std::make_unique<UrlLauncherClient>(*messenger);
}

ReferralPlatform::~ReferralPlatform() = default;

ReferralPlatform &ReferralPlatform::app()
{
    // Replacing the instance destroys the earlier one, so a reference obtained before the engine
    // binding had its messenger must not be kept; ask app() again.
    static std::unique_ptr<ReferralPlatform> platform;
    // Asked before the engine binding was set up, the services were absent; they come
    // with the binding (nothing can be waiting on the absent ones).
    if (!platform || (!platform->hasMessenger() && embhost::EngineBinding::messenger() != nullptr))
        platform = std::make_unique<ReferralPlatform>(embhost::EngineBinding::messenger());
    return *platform;
}

QCoro::Task<ShareResult> ReferralPlatform::share(QString text, QList<ShareFile> files, QRectF origin)
{
    if (!m_share)
        co_return ShareResult{ShareResult::Status::Error, kUnavailable};
    // The arguments are held by value in the coroutine, so they outlast the caller's temporaries
    // while the share is pending.
    co_return co_await m_share->share(std::move(text), std::move(files), origin);
}

QCoro::Task<bool> ReferralPlatform::hasGalleryAccess()
{
    if (!m_gallery)
        co_return false;
    co_return co_await m_gallery->hasAccess();
}

QCoro::Task<bool> ReferralPlatform::requestGalleryAccess()
{
    if (!m_gallery)
        co_return false;
    co_return co_await m_gallery->requestAccess();
}

QCoro::Task<GallerySaveResult> ReferralPlatform::saveImage(QByteArray png, QString name, QString album)
{
    // The missing path is what marks the failure for the caller; the text says why.
    if (!m_gallery)
        co_return GallerySaveResult{std::nullopt, kUnavailable};
    co_return co_await m_gallery->saveImage(png, name, album);
}

QCoro::Task<bool> ReferralPlatform::canLaunch(QString url)
{
    if (!m_launcher)
        co_return false;
    co_return co_await m_launcher->canLaunch(std::move(url));
}

QCoro::Task<bool> ReferralPlatform::launch(QString url)
{
    if (!m_launcher)
        co_return false;
    co_return co_await m_launcher->launch(std::move(url));
}

void ReferralPlatform::setClipboardText(const QString &text)
{
    // This needs no messenger, so copying works even where the other services are absent.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}
