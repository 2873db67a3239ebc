/*
 * Runs the share flow in two stages, split by the closing of the dialog. shareTo works while the
 * dialog is open: it resolves the code, loads the links and collects message, origin and texts,
 * checking after each wait that the dialog still lives. It then asks the view to close and starts
 * deliverShare, which uses only its own copies to open the share sheet or messenger, mark the
 * share and claim the bonus. The selected index links the rows shown, the Target values and the
 * messenger list, so their orders must agree.
 */
#include "sharebonusdialogcontroller.h"

#include "applocalizations.h"
#include "haptics.h"
#include "localizationscope.h"
#include "referrallinks.h"
#include "referralplatform.h"
#include "sharebonusflag.h"
#include "statescope.h"
#include "zelmessenger.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

// Works only inside the controller's members, since it calls catalogue() on the current object.
// The English text must be a literal because QStringLiteral needs one.
#define CATALOGUE_TEXT(getter, english) (catalogue() ? catalogue()->getter() : QStringLiteral(english))

namespace {

// What encodeURIComponent leaves as it is besides letters, digits and "-._~".
const QByteArray kUriComponentKeeps = QByteArrayLiteral("!*'()");

QString uriComponent(const QString &text)
{
    // Percent-encoded output is plain ASCII, so reading it as Latin-1 loses nothing; "a b" becomes
    // "a%20b".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, kUriComponentKeeps));
}

// The texts the work after the dialog closes shows; taken while the catalogue is reachable.
struct ClaimTexts
{
    QString shareSheetName;
    QString claimed;
    QString claimFailed;
};

// Parameters are taken by value because the coroutine outlives the call that started it;
// references could dangle after the first suspension.
QCoro::Task<void> claimShareBonus(QPointer<ApiProvider> provider, QString bonus, ClaimTexts texts)
{
    bool claimed = false;
    // A provider deleted in the meantime leaves the QPointer null; claimed stays false and the
    // failure text is shown.
    if (provider) {
        auto claim = provider->claimBonus(bonus);
        claimed = co_await claim;
    }
    if (claimed) {
        appHaptics().lightImpact();
        ZelMessenger::showSuccess(nullptr, texts.claimed);
    } else {
        ZelMessenger::showError(nullptr, texts.claimFailed);
    }
}

// Runs after the dialog has closed: nothing here reaches the dialog.
QCoro::Task<void> deliverShare(QPointer<ApiProvider> provider, ReferralPlatform *platform, int index, QString message,
                               QString link, QRectF origin, QString bonus, ClaimTexts texts)
{
    if (index == ShareBonusDialogController::SystemShare) {
        const ShareResult result = co_await platform->share(message, {}, origin);
        // Closing the sheet without sharing ends quietly: no banner, no mark and no claim.
        if (result.status == ShareResult::Status::Dismissed)
            co_return;
        if (result.status == ShareResult::Status::Error) {
            ZelMessenger::showError(nullptr, QStringLiteral("Could not open ") + texts.shareSheetName);
            co_return;
        }
        // Shared, or the platform cannot tell: either way the share went out.
    } else {
        // Index 0 is the system sheet and has no entry in the list, hence the shift: WhatsApp is 1
        // and reads entry 0. The reference stays valid across the waits because the list is
        // static.
        const ShareTarget &target = shareTargets()[index - 1];
        const QString url = shareTargetUrl(QLatin1String(target.key), message, link);
        // Launching is tried only if the platform reports that it can open the URL; a no from
        // either step ends in the same error, without a claim.
        bool opened = co_await platform->canLaunch(url);
        if (opened)
            opened = co_await platform->launch(url);
        if (!opened) {
            ZelMessenger::showError(nullptr, QStringLiteral("Could not open ") + QLatin1String(target.errorName));
            co_return;
        }
    }
    // Marked before the claim is awaited, so the share counts as sent even if the claim fails.
    ShareBonusFlag::instance().markShared();
    co_await claimShareBonus(provider, bonus, texts);
}

} // namespace

const QList<ShareTarget> &shareTargets()
{
    // The order must follow the Target values after SystemShare, because deliverShare picks an
    // entry by index - 1.
    static const QList<ShareTarget> targets{
        {"whatsapp", "WhatsApp", "https://wa.me/?text={message}", "WhatsApp"},
        {"telegram", "Telegram", "https://t.me/share/url?url={url}&text={message}", "Telegram"},
    };
    return targets;
}

QString shareTargetUrl(const QString &key, const QString &message, const QString &link)
{
    for (const ShareTarget &target : shareTargets()) {
        if (key != QLatin1String(target.key))
            continue;
        // One pass, so a message that spells "{url}" stays what it says.
        const QString pattern = QString::fromLatin1(target.urlTemplate);
        QString out;
        // Only the template is scanned, and inserted text goes straight to the output. The steps
        // of 9 and 5 are the lengths of the two placeholders, so changing a placeholder means
        // changing its number too.
        for (qsizetype i = 0; i < pattern.size();) {
            if (pattern.mid(i, 9) == QLatin1String("{message}")) {
                out += uriComponent(message);
                i += 9;
            } else if (pattern.mid(i, 5) == QLatin1String("{url}")) {
                out += uriComponent(link);
                i += 5;
            } else {
                out += pattern[i++];
            }
        }
        return out;
    }
    return {};
}

ShareBonusDialogController::ShareBonusDialogController(QObject *parent) : QObject(parent) {}

ShareBonusDialogController::~ShareBonusDialogController() = default;

ApiProvider *ShareBonusDialogController::apiProvider() const
{
    // A provider set explicitly wins; otherwise it is looked up from this object on each call, so
    // the result can change without providerChanged.
    if (m_apiProvider)
        return m_apiProvider;
    return apiProviderOf(this);
}

void ShareBonusDialogController::setApiProvider(ApiProvider *provider)
{
    if (m_apiProvider == provider)
        return;
    m_apiProvider = provider;
    Q_EMIT providerChanged();
}

void ShareBonusDialogController::setBonus(const QVariantMap &bonus)
{
    if (m_bonus == bonus)
        return;
    m_bonus = bonus;
    Q_EMIT bonusChanged();
}

QQuickItem *ShareBonusDialogController::originItem() const
{
    return m_originItem;
}

void ShareBonusDialogController::setOriginItem(QQuickItem *item)
{
    if (m_originItem == item)
        return;
    m_originItem = item;
    Q_EMIT originItemChanged();
}

const AppLocalizations *ShareBonusDialogController::catalogue() const
{
    return catalogueOf(this);
}

ReferralPlatform &ShareBonusDialogController::platform() const
{
    return m_platform ? *m_platform : ReferralPlatform::app();
}

QVariantList ShareBonusDialogController::targets() const
{
    // The row position is the index given to selectTarget, so the order must match Target. Only
    // the system row's name is localised.
    return {
        QVariantMap{{QStringLiteral("name"), CATALOGUE_TEXT(system2, "System")},
                    {QStringLiteral("iconSource"), QStringLiteral("qrc:/assets/icons/share.svg")},
                    {QStringLiteral("color"), QStringLiteral("#FF9C27B0")}},
        QVariantMap{{QStringLiteral("name"), QStringLiteral("WhatsApp")},
                    {QStringLiteral("iconSource"), QStringLiteral("qrc:/assets/icons/whatsapp.svg")},
                    {QStringLiteral("color"), QStringLiteral("#FF25D366")}},
        QVariantMap{{QStringLiteral("name"), QStringLiteral("Telegram")},
                    {QStringLiteral("iconSource"), QStringLiteral("qrc:/assets/icons/telegram.svg")},
                    {QStringLiteral("color"), QStringLiteral("#FF0088CC")}},
    };
}

QString ShareBonusDialogController::bonusName() const
{
    const QVariant name = m_bonus.value(QStringLiteral("name"));
    // A name of another type is treated like a missing one, so a number is not turned into text
    // and claimed.
    const QString text = name.typeId() == QMetaType::QString ? name.toString() : QString();
    return text.isEmpty() ? kDefaultBonus : text;
}

void ShareBonusDialogController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void ShareBonusDialogController::selectTarget(int index)
{
    if (index < 0 || index >= 3)
        return;
    // Comes before the equality test, so tapping the row already selected still gives feedback but
    // emits no signal.
    appHaptics().selectionClick();
    if (m_selectedIndex == index)
        return;
    m_selectedIndex = index;
    Q_EMIT selectedIndexChanged();
}

void ShareBonusDialogController::share()
{
    // The busy check stops a second tap from starting a parallel share and claim. shareTo has no
    // such check itself, so a direct caller must not overlap its runs.
    if (!canShare() || m_busy)
        return;
    appHaptics().lightImpact();
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
    // being awaited. The index is passed by value, so a later selection does not change this run.
    shareTo(m_selectedIndex);
}

// The rectangle is in global coordinates. An item without a size falls back to a 1 by 1 point at
// the centre of its window, and without a window to one at the origin, so the result is never
// empty.
QRectF ShareBonusDialogController::shareOrigin() const
{
    const QQuickItem *item = m_originItem;
    if (item && item->width() > 0 && item->height() > 0)
        return QRectF(item->mapToGlobal(QPointF(0, 0)), QSizeF(item->width(), item->height()));
    if (item && item->window()) {
        const QRect frame = item->window()->geometry();
        return QRectF(frame.center(), QSizeF(1, 1));
    }
    return QRectF(0, 0, 1, 1);
}

// Static and given a QPointer, so it touches no member and can finish after the controller is
// gone. An empty result means that no source had a code.
QCoro::Task<QString> ShareBonusDialogController::resolveReferralCode(QPointer<ApiProvider> provider)
{
    if (!provider)
        co_return QString();
    try {
        auto loading = provider->loadAffiliateInfo();
        co_await loading;
    } catch (...) {
        // What the provider already holds still serves.
    }
    // Checked again because the provider may have been destroyed during the wait.
    if (!provider)
        co_return QString();
    // Each source is tested after normalising, so a code that normalises to nothing lets the next
    // one have its turn.
    if (const QString code = normalizeReferralCode(provider->referralCode()); !code.isEmpty())
        co_return code;
    if (const auto &user = provider->user()) {
        for (const char *key : {"code", "referral_code"})
            if (const QString code = normalizeReferralCode(user->value(QLatin1String(key))); !code.isEmpty())
                co_return code;
    }
    co_return QString();
}

QCoro::Task<ReferralLinks> ShareBonusDialogController::loadReferralLinks(QPointer<ApiProvider> provider, QString code)
{
    QStringList domains;
    if (provider) {
        try {
            auto loading = provider->loadReferralShortDomains();
            co_await loading;
        } catch (...) {
            // The domains held already serve.
        }
        if (provider)
            domains = provider->referralShortDomains();
    }
    // Links are built even with no domains, whether loading failed or the provider is gone.
    co_return referralLinksFor(code, domains);
}

QCoro::Task<void> ShareBonusDialogController::shareTo(int index)
{
    if (index < 0 || index >= 3)
        co_return;
    // After each wait the token must be tested before any member is used, since the dialog may
    // have been disposed of meanwhile.
    const Liveness::Token mounted = m_liveness.token();
    setBusy(true);
    // Read before the first wait, so a bonus changed on the dialog later does not alter what this
    // run claims.
    const QString bonus = bonusName();
    QPointer<ApiProvider> provider(apiProvider());
    const QString code = co_await resolveReferralCode(provider);
    if (!mounted)
        co_return;
    if (code.isEmpty()) {
        // Without a code nothing is shared or claimed; the dialog closes and the error is shown
        // with no dialog context.
        setBusy(false);
        Q_EMIT closeRequested();
        ZelMessenger::showError(nullptr, kNoCodeText);
        co_return;
    }
    const ReferralLinks links = co_await loadReferralLinks(provider, code);
    if (!mounted)
        co_return;
    const QString link = links.preferredLink();
    const QString message = composeReferralShareMessage(catalogue(), links);
    // Origin and texts must be gathered before the close request: the origin needs the item on
    // screen, and the catalogue is reached through this object.
    const QRectF origin = shareOrigin();
    const ClaimTexts texts{CATALOGUE_TEXT(system2, "System"), CATALOGUE_TEXT(bonusClaimedSuccessfully, "Bonus claimed successfully!"),
                           CATALOGUE_TEXT(failedToClaimBonus, "Failed to claim bonus. Please try again.")};
    ReferralPlatform *services = &platform();
    // Cleared before closeRequested, because the view may destroy this object while handling that
    // signal.
    setBusy(false);
    appHaptics().lightImpact();
    Q_EMIT closeRequested();
    // The dialog may be gone from here on; the rest keeps its own copies.
    deliverShare(provider, services, index, message, link, origin, bonus, texts);
}

void ShareBonusDialogController::dispose()
{
    // Ends a share still waiting for its code or links at its next token check. A delivery already
    // started holds no token and runs to its end.
    m_liveness.invalidate();
}
