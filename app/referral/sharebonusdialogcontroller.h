#pragma once
// The share-bonus dialog: the user picks the system share sheet or a messenger, the
// dialog sends the referral message with the user's link there, closes, marks that a
// share went out (the shop reloads its bonuses on its next resume) and claims the bonus.
// After the dialog has closed the claim runs on its own and its banners reach the root
// view.

#include "apiprovider.h"
#include "async.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class AppLocalizations;
#include <QQuickItem>
class ReferralPlatform;
struct ReferralLinks;

// A messenger's share link: "{message}" and "{url}" stand for the message and the link,
// each encoded as a URI component.
struct ShareTarget
{
    const char *key;
    const char *name;
    const char *urlTemplate;
    const char *errorName;
};
// WhatsApp and Telegram on their public share hosts.
const QList<ShareTarget> &shareTargets();
// The target's URL for a message and a link; empty for an unknown key.
QString shareTargetUrl(const QString &key, const QString &message, const QString &link);

class ShareBonusDialogController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ApiProvider *apiProvider READ apiProvider WRITE setApiProvider NOTIFY providerChanged)
    // The bonus's map as the shop has it; its "name" is what gets claimed.
    Q_PROPERTY(QVariantMap bonus READ bonus WRITE setBonus NOTIFY bonusChanged)
    // The item the share sheet opens from (the dialog).
    Q_PROPERTY(QQuickItem *originItem READ originItem WRITE setOriginItem NOTIFY originItemChanged)
    // The rows: "name", "iconSource", "color" by index (0 the system sheet).
    Q_PROPERTY(QVariantList targets READ targets NOTIFY targetsChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(bool canShare READ canShare NOTIFY selectedIndexChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    enum Target { SystemShare = 0, WhatsApp = 1, Telegram = 2 };
    Q_ENUM(Target)
    static inline const QString kDefaultBonus = QStringLiteral("share_bonus");
    static inline const QString kNoCodeText = QStringLiteral("Could not load your referral code. Please try again.");

    explicit ShareBonusDialogController(QObject *parent = nullptr);
    ~ShareBonusDialogController() override;

    ApiProvider *apiProvider() const;
    void setApiProvider(ApiProvider *provider);
    QVariantMap bonus() const { return m_bonus; }
    void setBonus(const QVariantMap &bonus);
    QQuickItem *originItem() const;
    void setOriginItem(QQuickItem *item);
    // The platform services; the program's unless a test hands its own (not owned).
    void setPlatform(ReferralPlatform *platform) { m_platform = platform; }

    QVariantList targets() const;
    int selectedIndex() const { return m_selectedIndex; }
    bool canShare() const { return m_selectedIndex >= 0 && m_selectedIndex < 3; }
    bool busy() const { return m_busy; }
    // The bonus map's "name", else "share_bonus".
    QString bonusName() const;

    Q_INVOKABLE void selectTarget(int index);
    Q_INVOKABLE void share();
    Q_INVOKABLE void dispose();

    // The flow of share(), for the tests.
    QCoro::Task<void> shareTo(int index);
    // The code from the affiliate information, else the user's "code" or "referral_code".
    static QCoro::Task<QString> resolveReferralCode(QPointer<ApiProvider> provider);
    static QCoro::Task<ReferralLinks> loadReferralLinks(QPointer<ApiProvider> provider, QString code);

Q_SIGNALS:
    void providerChanged();
    void bonusChanged();
    void originItemChanged();
    void targetsChanged();
    void selectedIndexChanged();
    void busyChanged();
    // The view closes the dialog.
    void closeRequested();

private:
    const AppLocalizations *catalogue() const;
    ReferralPlatform &platform() const;
    QRectF shareOrigin() const;
    void setBusy(bool busy);

    QPointer<ApiProvider> m_apiProvider;
    QVariantMap m_bonus;
    QPointer<QQuickItem> m_originItem;
    ReferralPlatform *m_platform = nullptr;
    int m_selectedIndex = SystemShare;
    bool m_busy = false;
    Liveness m_liveness;
};
