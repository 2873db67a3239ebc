/*
 * Turns the provider's device list into display-ready cards and runs the loading, removing and
 * copying behind the devices screen. The reload paths share one coroutine, which reports a failed
 * load once the provider has answered. Removals are tracked by serial in a set that blocks a
 * second request for the same device and counts as loading while it holds anything. Coroutines
 * test a liveness token after waiting, which dispose() invalidates, before they signal or show a
 * message.
 */
#include "devicesscreencontroller.h"

#include "applocalizations.h"
#include "localizationscope.h"
#include "statescope.h"
#include "zelmessenger.h"

#include <QClipboard>
#include <QGuiApplication>

// A catalogue message, or its English text while no localisation scope serves the screen.
#define CATALOGUE_TEXT(getter, english) (catalogue() ? catalogue()->getter() : QStringLiteral(english))

namespace {

// A missing or null entry reads as empty, so callers need only one test for no value.
QString textOf(const QVariantMap &device, const char *key)
{
    const QVariant value = device.value(QLatin1String(key));
    return value.isNull() ? QString() : value.toString();
}

} // namespace

// A 16-character serial such as "ABCDEFGH12345678" is shown as "ABCDEFGH", four dots and "5678";
// one of up to 8 characters stays whole.
QString maskSerial(const QString &serial)
{
    if (serial.size() <= 8)
        return serial;
    return serial.left(8) + QStringLiteral("\u2022\u2022\u2022\u2022") + serial.right(4);
}

// Looks for a part of the text in any letter case, so "Windows 11" gets the desktop icon. A system
// that matches nothing gets "phone-button".
QString devicePlatformIcon(const QString &system)
{
    const QString s = system.toLower();
    if (s.contains(QLatin1String("ios")))
        return QStringLiteral("phone");
    if (s.contains(QLatin1String("android")))
        return QStringLiteral("android");
    if (s.contains(QLatin1String("macos")))
        return QStringLiteral("laptop");
    if (s.contains(QLatin1String("windows")) || s.contains(QLatin1String("linux")))
        return QStringLiteral("desktop");
    return QStringLiteral("phone-button");
}

// Unlike the icon, the label needs the whole text to match apart from letter case: "IOS" becomes
// "iOS", while "Windows 11" comes back as it was given.
QString deviceSystemLabel(const QString &system, const AppLocalizations *catalogue)
{
    const QString s = system.toLower();
    if (s == QLatin1String("mobile"))
        return catalogue ? catalogue->mobile() : QStringLiteral("Mobile");
    if (s == QLatin1String("desktop"))
        return catalogue ? catalogue->desktop() : QStringLiteral("Desktop");
    static const std::pair<const char *, const char *> names[] = {
        {"ios", "iOS"},       {"android", "Android"}, {"windows", "Windows"}, {"macos", "macOS"},
        {"mac", "macOS"},     {"linux", "Linux"},
    };
    for (const auto &[key, name] : names) {
        if (s == QLatin1String(key))
            return QString::fromLatin1(name);
    }
    return system;
}

DevicesScreenController::DevicesScreenController(QObject *parent) : QObject(parent) {}

DevicesScreenController::~DevicesScreenController() = default;

ApiProvider *DevicesScreenController::apiProvider() const
{
    return m_providerWatch.provider();
}

void DevicesScreenController::setApiProvider(ApiProvider *provider)
{
    if (!m_providerWatch.follow(provider))
        return;
    Q_EMIT providerChanged();
    Q_EMIT stateChanged();
}

void DevicesScreenController::setNavigator(Navigator *navigator)
{
    if (m_navigator == navigator)
        return;
    m_navigator = navigator;
    Q_EMIT navigatorChanged();
}

const AppLocalizations *DevicesScreenController::catalogue() const
{
    return catalogueOf(this);
}

QString DevicesScreenController::failureTitle() const
{
    return CATALOGUE_TEXT(somethingWentWrong, "Something went wrong");
}

// A removal counts as loading from the moment its serial is recorded until the answer is in,
// whatever the provider reports about itself.
bool DevicesScreenController::loading() const
{
    const ApiProvider *provider = apiProvider();
    return provider && (provider->isLoading() || provider->devicesLoad().loading() || !m_removing.isEmpty());
}

QString DevicesScreenController::failureText() const
{
    const ApiProvider *provider = apiProvider();
    const QString unreachable = CATALOGUE_TEXT(unableToConnectToServer, "Unable to connect to server");
    return provider ? loadFailureText({&provider->devicesLoad()}, unreachable) : unreachable;
}

QString DevicesScreenController::errorMessage() const
{
    const ApiProvider *provider = apiProvider();
    return providerErrorText(provider);
}

// Signed out always means empty, even if the provider still holds devices. Otherwise the load
// state is weighed together with whether there are devices to show.
QString DevicesScreenController::area() const
{
    const ApiProvider *provider = apiProvider();
    if (!provider || !provider->isLoggedIn())
        return QStringLiteral("empty");
    // Another operation's failure (errorMessage is the provider's) never hides the list.
    return loadStateText(loadStateOf(provider->devicesLoad(), !provider->devices().isEmpty()));
}

QVariantList DevicesScreenController::cards() const
{
    const ApiProvider *provider = apiProvider();
    if (!provider)
        return {};
    const AppLocalizations *words = catalogue();
    QVariantList out;
    for (const QVariant &entry : provider->devices()) {
        const QVariantMap device = entry.toMap();
        const QString system = textOf(device, "system");
        const QString serial = textOf(device, "serial");
        // The full serial travels beside the masked one, because removeDeviceFlow() reads it back
        // from the card to name the device.
        out.append(QVariantMap{{QStringLiteral("name"), textOf(device, "name")},
                               {QStringLiteral("system"), system},
                               {QStringLiteral("systemLabel"), deviceSystemLabel(system, words)},
                               {QStringLiteral("serial"), serial},
                               {QStringLiteral("maskedSerial"), maskSerial(serial)},
                               {QStringLiteral("isCurrent"), device.value(QStringLiteral("is_current")).toBool()},
                               {QStringLiteral("createdAt"), textOf(device, "created_at")},
                               {QStringLiteral("updatedAt"), textOf(device, "updated_at")},
                               {QStringLiteral("icon"), devicePlatformIcon(system)}});
    }
    return out;
}

int DevicesScreenController::deviceCount() const
{
    const ApiProvider *provider = apiProvider();
    return provider ? int(provider->devices().size()) : 0;
}

int DevicesScreenController::deviceLimit() const
{
    const ApiProvider *provider = apiProvider();
    return provider ? provider->deviceLimit() : ApiProvider::kDefaultDeviceLimit;
}

// A dash stands for a count not yet known, which differs from a known empty list, shown as 0.
// Three devices read "3 / 5" under a known limit of five and just "3" without one; the default
// from deviceLimit() is not passed off as known.
QString DevicesScreenController::summaryText() const
{
    const ApiProvider *provider = apiProvider();
    if (!provider || (provider->devices().isEmpty() && !provider->devicesLoad().known))
        return QStringLiteral("\u2014");
    const QString count = QString::number(provider->devices().size());
    return provider->deviceLimitKnown() ? count + QStringLiteral(" / ") + QString::number(provider->deviceLimit()) : count;
}

// The handler can outlive the screen, so it holds the controller weakly and ends at once when it
// is gone.
RefreshHandler DevicesScreenController::refreshHandler()
{
    QPointer<DevicesScreenController> self(this);
    return RefreshHandler([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        auto run = self->reloadFlow();
        co_await run;
    });
}

void DevicesScreenController::start()
{
    ApiProvider *provider = apiProvider();
    if (!provider)
        return;
    // Followed before the load begins, so changes during the load are not missed. The load is not
    // awaited here, so a failure of this first one brings no message, unlike in reloadFlow().
    m_providerWatch.watch(provider);
    provider->loadDevices();
}

void DevicesScreenController::reload()
{
    reloadFlow();
}

// Behind reload(), retry() and the refresh handler. The provider is held weakly across the wait
// and tested again before its load state is read.
QCoro::Task<void> DevicesScreenController::reloadFlow()
{
    QPointer<ApiProvider> provider(apiProvider());
    if (!provider)
        co_return;
    m_providerWatch.watch(provider);
    const Liveness::Token mounted = m_liveness.token();
    auto loading = provider->loadDevices();
    co_await loading;
    if (!mounted)
        co_return;
    Q_EMIT stateChanged();
    if (provider && provider->devicesLoad().failed)
        ZelMessenger::showError(this, failureText());
}

void DevicesScreenController::retry()
{
    reloadFlow();
}

void DevicesScreenController::removeDevice(const QVariantMap &card)
{
    removeDeviceFlow(card);
}

// The card is taken by value, since the coroutine may outlive the caller's map.
QCoro::Task<void> DevicesScreenController::removeDeviceFlow(QVariantMap card)
{
    const QString serial = textOf(card, "serial");
    if (serial.isEmpty()) {
        ZelMessenger::showError(this, kDeviceIdNotFound);
        co_return;
    }
    QPointer<ApiProvider> provider(apiProvider());
    if (!provider)
        co_return;
    // One removal of a device at a time: it runs until the service's answer is in.
    if (m_removing.contains(serial))
        co_return;
    const Liveness::Token mounted = m_liveness.token();
    // Two different questions after the wait: self tells whether the object still exists, mounted
    // whether the screen is still in use. A disposed but living controller must still release the
    // serial, yet must not signal or show a message.
    QPointer<DevicesScreenController> self(this);
    // Nothing is awaited between the test above and this insertion, so a second tap cannot slip in
    // between.
    m_removing.insert(serial);
    Q_EMIT stateChanged();
    auto removing = provider->removeDevice(serial);
    const bool removed = co_await removing;
    if (!self)
        co_return;
    m_removing.remove(serial);
    if (!mounted)
        co_return;
    Q_EMIT stateChanged();
    if (removed) {
        ZelMessenger::showSuccess(this, CATALOGUE_TEXT(deviceRemovedSuccessfully, "Device removed successfully"));
        co_return;
    }
    const QString error = providerErrorText(provider);
    ZelMessenger::showError(this, error.isEmpty() ? failureTitle() : error);
}

void DevicesScreenController::copySerial(const QString &serial)
{
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setText(serial);
    ZelMessenger::showSuccess(this, CATALOGUE_TEXT(copiedToClipboard, "Copied to clipboard"));
}

void DevicesScreenController::goBack()
{
    if (m_navigator)
        m_navigator->pop();
}

// Reloads and removals still waiting find the token dead when they resume, and provider changes
// are no longer followed.
void DevicesScreenController::dispose()
{
    m_liveness.invalidate();
    m_providerWatch.watch(nullptr);
}
