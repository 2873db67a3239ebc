/*
 * Keeps one status text and one busy flag in step with a VPN runner reached through
 * CoreChannelClient, and reports changes through changed(). Status arrives by events in onStatus()
 * and by queries in refreshStatus(), and entering or leaving STARTED sets or clears the
 * connection's start time and rule-set timer. toggle() raises busy and sends a start or a stop;
 * after an accepted request, the following status event lowers busy again. Separately, a repeating
 * timer reads whatever was added to the runner's log file and splits it into lines. Coroutines
 * recheck the object and m_disposed after a wait before they touch members.
 */
#include "zelprovider.h"

#include "clock.h"
#include "corechannelclient.h"
#include "localizationscope.h"
#include "rulesethelper.h"
#include "zelmessenger.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <exception>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcZelProvider, "ZelProvider")

using namespace std::chrono_literals;

namespace {

// Log bytes are read in slices with a turn of the event loop before each, so a first
// read of a large log does not hold up the UI and a clear can come in between.
constexpr qint64 kLogReadSlice = 256 * 1024;

// While one of these holds, the runner is midway through a change, so busy follows it and toggle()
// refuses.
bool isTransient(const QString &status)
{
    return status == ZelProvider::kStarting || status == ZelProvider::kStopping;
}

// Takes a pointer to the catalogue's getter rather than its text, so nothing is looked up when
// there is no catalogue and the English text stands in.
QString pickText(const AppLocalizations *catalogue, QString (AppLocalizations::*pick)() const, const char *english)
{
    return catalogue ? (catalogue->*pick)() : QString::fromUtf8(english);
}

// Rethrowing is the way to reach the object inside an exception_ptr. A thrown value that is no
// std::exception carries no message to read, so it gets a fixed text.
QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

constexpr ColorSwatch kGreen{0xFF4CAF50,
                             {0xFFE8F5E9, 0xFFC8E6C9, 0xFFA5D6A7, 0xFF81C784, 0xFF66BB6A, 0xFF4CAF50, 0xFF43A047,
                              0xFF388E3C, 0xFF2E7D32, 0xFF1B5E20}};
constexpr ColorSwatch kOrange{0xFFFF9800,
                              {0xFFFFF3E0, 0xFFFFE0B2, 0xFFFFCC80, 0xFFFFB74D, 0xFFFFA726, 0xFFFF9800, 0xFFFB8C00,
                               0xFFF57C00, 0xFFEF6C00, 0xFFE65100}};
constexpr ColorSwatch kRed{0xFFF44336,
                           {0xFFFFEBEE, 0xFFFFCDD2, 0xFFEF9A9A, 0xFFE57373, 0xFFEF5350, 0xFFF44336, 0xFFE53935,
                            0xFFD32F2F, 0xFFC62828, 0xFFB71C1C}};

} // namespace

// Shade 50 sits at index 0 and the hundreds at index level / 100, so 300 gives shades[3] and 900
// the last entry, shades[9]. Levels such as 150 or 950 fail the remainder test, and 0 or 1000 the
// range test, which keeps the index inside the array.
QColor ColorSwatch::shade(int level) const
{
    if (level == 50)
        return QColor::fromRgba(shades[0]);
    if (level % 100 != 0 || level < 100 || level > 900)
        return {};
    return QColor::fromRgba(shades[std::size_t(level / 100)]);
}

ZelProvider::ZelProvider(CoreChannelClient *client, QObject *parent) : ZelProvider(client, Sources{}, parent) {}

ZelProvider::ZelProvider(CoreChannelClient *client, Sources sources, QObject *parent)
    : QObject(parent), m_client(client), m_sources(std::move(sources))
{
    // m_client is never null after this, so the other methods call it without a check.
    if (!m_client) {
        m_ownClient = std::make_unique<CoreChannelClient>(nullptr);
        m_client = m_ownClient.get();
    }
    m_ruleSetTimer = new AppTimer(this);
    m_ruleSetTimer->setSingleShot(true);
    m_ruleSetTimer->setInterval(kRuleSetRefreshDelay);
    connect(m_ruleSetTimer, &AppTimer::timeout, this, &ZelProvider::onRuleSetTimer);
    m_logTailTimer = new AppTimer(this);
    m_logTailTimer->setInterval(kLogTailInterval);
    connect(m_logTailTimer, &AppTimer::timeout, this, [this] { readNewLogBytes(); });

    AppLifecycleSource &lifecycle = m_sources.lifecycle ? *m_sources.lifecycle : AppLifecycle::instance();
    m_lifecycleSubscription = lifecycle.observe([this](AppLifecycleState state) { onLifecycle(state); });
    // Connected before the first query goes out, so an event that arrives while the query waits is
    // seen and outranks the answer.
    m_statusConnection = connect(m_client, &CoreChannelClient::statusChanged, this, &ZelProvider::onStatus);
    refreshStatus();
    openLogFile();
}

ZelProvider::~ZelProvider()
{
    // The client is the process's; only dispose() ends its stream.
    m_lifecycleSubscription.reset();
    disconnect(m_statusConnection);
}

bool ZelProvider::canToggle() const
{
    // Both tests are needed: busy covers the time between a press and the runner's first event,
    // while the status covers a change the runner began itself.
    return !m_busy && !isTransient(m_status);
}

// ---- status ----

void ZelProvider::setStatus(const QString &status)
{
    m_status = status;
    // Counted even when the text stays the same, since any event is newer than a query already
    // under way.
    ++m_statusSerial;
}

void ZelProvider::onStatus(const QString &s)
{
    if (m_disposed)
        return;
    // Kept because a repeated STARTED must not restart the connection's clock: STARTED after
    // STARTED leaves the start time and timer alone, while STARTED after STARTING sets both. Any
    // other status, STARTING included, ends the connection's bookkeeping.
    const QString previous = m_status;
    setStatus(s);
    m_busy = isTransient(s);
    Q_EMIT changed();
    if (s == kStarted) {
        if (previous != kStarted)
            enterConnection();
    } else {
        leaveConnection();
    }
}

void ZelProvider::enterConnection()
{
    // Wall time is noted beside the timer so that resumeCheck() can work out the connection's age
    // by itself.
    m_startedAtMicros = appClock().wallMicros();
    m_ruleSetRefreshDone = false;
    armRuleSetTimer();
}

void ZelProvider::leaveConnection()
{
    m_startedAtMicros.reset();
    m_ruleSetTimer->stop();
}

// The answer is dropped if anything moved during the wait. If the status went STOPPED, STARTING,
// STOPPED meanwhile, the text matches again but the serial is two higher, so the old answer is not
// adopted.
QCoro::Task<void> ZelProvider::refreshStatus()
{
    if (m_disposed)
        co_return;
    const QPointer<ZelProvider> self(this);
    const QString before = m_status;
    const quint64 serial = m_statusSerial;
    auto query = m_client->getZelStatus();
    const QString s = co_await query;
    if (!self || m_disposed || m_busy || m_status != before || m_statusSerial != serial)
        co_return;
    setStatus(s);
    m_busy = isTransient(s);
    if (s != kStarted)
        leaveConnection();
    else if (!m_startedAtMicros)
        enterConnection();
    Q_EMIT changed();
}

// ---- rule sets ----

void ZelProvider::armRuleSetTimer()
{
    if (!m_ruleSetTimer->isActive())
        m_ruleSetTimer->start();
}

void ZelProvider::onRuleSetTimer()
{
    // A toggle that failed with an exception sets INVALID without stopping this timer, so the
    // status is tested again when it fires.
    if (m_disposed || m_status != kStarted)
        return;
    // Marked before the refresh begins, so a later resumeCheck() does not start a second one for
    // the same connection.
    m_ruleSetRefreshDone = true;
    startRuleSetRefresh();
}

void ZelProvider::startRuleSetRefresh()
{
    if (m_sources.refreshRuleSets)
        m_sources.refreshRuleSets();
    else
        RuleSetHelper::refreshInBackground();
}

void ZelProvider::onLifecycle(AppLifecycleState state)
{
    if (!m_disposed && state == AppLifecycleState::resumed)
        resumeCheck();
}

// Refreshes the status first, because the tunnel may have gone down while the app was away. With a
// start 605 seconds ago and the timer not yet fired, the refresh runs now; at 300 seconds the
// timer is left to do it.
QCoro::Task<void> ZelProvider::resumeCheck()
{
    const QPointer<ZelProvider> self(this);
    auto refresh = refreshStatus();
    co_await refresh;
    if (!self || m_disposed || m_status != kStarted || m_ruleSetRefreshDone || !m_startedAtMicros)
        co_return;
    // The timer may have been held up while the app was away; catch up once.
    const std::chrono::microseconds elapsed(appClock().wallMicros() - *m_startedAtMicros);
    if (elapsed < kRuleSetRefreshDelay)
        co_return;
    m_ruleSetTimer->stop();
    m_ruleSetRefreshDone = true;
    startRuleSetRefresh();
}

// ---- toggle ----

QCoro::Task<void> ZelProvider::toggle(QObject *context, std::optional<QString> configuration)
{
    if (m_disposed || m_busy || isTransient(m_status))
        co_return;
    // INVALID counts as stopped, so a connect can be tried again after a failed toggle.
    const bool connecting = m_status == kStopped || m_status == kInvalid;
    // A status the runner does not name has neither a start nor a stop to send, and
    // a busy flag set here would never be cleared.
    if (!connecting && m_status != kStarted)
        co_return;
    const QPointer<ZelProvider> self(this);
    const QPointer<QObject> view(context);
    // Raised before the first wait, so a second press is turned away and a status query still in
    // flight discards its answer.
    m_busy = true;
    Q_EMIT changed();
    std::exception_ptr failure;
    try {
        if (connecting) {
            auto step = connectService(view, std::move(configuration));
            co_await step;
        } else {
            auto step = disconnectService();
            co_await step;
        }
    } catch (...) {
        // Kept for use below the handler, so a failure in either direction ends in one place:
        // logged, busy lowered and status set to INVALID. It is not passed on to the caller.
        failure = std::current_exception();
    }
    if (!failure || !self || m_disposed)
        co_return;
    qCWarning(lcZelProvider).noquote() << "[ZelProvider] Toggle failed: " + describe(failure);
    m_busy = false;
    setStatus(kInvalid);
    Q_EMIT changed();
}

// The view is held by QPointer and the configuration by value because both must last across the
// waits; a view closed meanwhile reads as null and gets no banner. Refusals lower busy here, since
// no start was accepted whose status events would do it.
QCoro::Task<void> ZelProvider::connectService(QPointer<QObject> context, std::optional<QString> configuration)
{
    const QPointer<ZelProvider> self(this);
    auto check = m_client->checkZelPermission();
    bool permitted = co_await check;
    if (!self || m_disposed)
        co_return;
    if (!permitted) {
        auto request = m_client->requestZelPermission();
        permitted = co_await request;
        if (!self || m_disposed)
            co_return;
        if (!permitted) {
            showError(context, &AppLocalizations::servicePermissionRequired);
            m_busy = false;
            Q_EMIT changed();
            co_return;
        }
        // Give a freshly elevated runner a moment before the start.
        co_await sleepFor(kPermissionSettle);
        if (!self || m_disposed)
            co_return;
    }
    // Tested ahead of the dereference below, so a missing or empty configuration never reaches
    // startZel().
    if (!configuration || configuration->isEmpty()) {
        showFixedError(context, QStringLiteral("Service configuration not available"));
        m_busy = false;
        Q_EMIT changed();
        co_return;
    }
    auto start = m_client->startZel(*configuration);
    const bool started = co_await start;
    if (!self || m_disposed)
        co_return;
    if (!started) {
        showError(context, &AppLocalizations::failedToStartService);
        m_busy = false;
        Q_EMIT changed();
    }
    // Started: the status events clear busy.
}

QCoro::Task<void> ZelProvider::disconnectService()
{
    const QPointer<ZelProvider> self(this);
    auto stop = m_client->stopZel();
    const bool stopped = co_await stop;
    if (!self || m_disposed)
        co_return;
    // A refused stop leaves the status at STARTED, so busy is lowered here to let the user try
    // again. After an accepted stop, busy waits for the status events.
    if (!stopped) {
        m_busy = false;
        Q_EMIT changed();
    }
}

// Without a catalogue this throws, unlike the labels, which fall back to English. The exception
// passes through connectService() to toggle(), which then lowers busy, so the caller's own lines
// after this call are skipped.
void ZelProvider::showError(const QPointer<QObject> &context, QString (AppLocalizations::*pick)() const)
{
    if (!context)
        return;
    const AppLocalizations *catalogue = catalogueOf(context);
    if (!catalogue)
        throw std::runtime_error("no message catalogue above the view context");
    ZelMessenger::showError(context, (catalogue->*pick)());
}

void ZelProvider::showFixedError(const QPointer<QObject> &context, const QString &message)
{
    if (context)
        ZelMessenger::showError(context, message);
}

QCoro::Task<void> ZelProvider::stopTunnel()
{
    // Only ever a stop: a toggle on a stopped tunnel would ask for elevation.
    if (m_status != kStarted)
        co_return;
    // Sent ahead of toggle(), so listeners hear the reason before the changed() that shows the
    // tunnel as busy. The null context below means a refusal shows no banner.
    Q_EMIT stoppedForAccount();
    auto stop = toggle(nullptr, std::nullopt);
    co_await stop;
}

QCoro::Task<bool> ZelProvider::selectRoutingOutbound(bool global)
{
    if (m_disposed || m_status != kStarted)
        co_return false;
    // No member is touched after the wait, so this coroutine needs no guard on the object.
    auto select = m_client->selectOutbound(global ? QStringLiteral("Proxy") : QStringLiteral("direct-out"));
    const bool selected = co_await select;
    co_return selected;
}

// ---- labels and colours ----

QString ZelProvider::statusLabelFor(const QString &status, const AppLocalizations *c)
{
    if (status == kStarted)
        return pickText(c, &AppLocalizations::connected, "Connected");
    if (status == kStarting)
        return pickText(c, &AppLocalizations::connecting, "Connecting...");
    if (status == kStopping)
        return pickText(c, &AppLocalizations::disconnecting, "Disconnecting...");
    return pickText(c, &AppLocalizations::disconnected, "Disconnected");
}

// Busy fills the gap before the runner reports its own transient status: STARTED with busy reads
// "Disconnecting...", and STOPPED or INVALID with busy reads "Connecting...".
QString ZelProvider::buttonLabelFor(const QString &status, bool busy, const AppLocalizations *c)
{
    if (status == kStarting)
        return pickText(c, &AppLocalizations::connecting, "Connecting...");
    if (status == kStopping)
        return pickText(c, &AppLocalizations::disconnecting, "Disconnecting...");
    if (status == kStarted)
        return busy ? pickText(c, &AppLocalizations::disconnecting, "Disconnecting...")
                    : pickText(c, &AppLocalizations::disconnect, "Disconnect");
    if (!busy)
        return pickText(c, &AppLocalizations::connect, "Connect");
    if (status == kStopped || status == kInvalid)
        return pickText(c, &AppLocalizations::connecting, "Connecting...");
    return pickText(c, &AppLocalizations::disconnecting, "Disconnecting...");
}

QString ZelProvider::statusLabel(QObject *context) const
{
    return statusLabelFor(m_status, context ? catalogueOf(context) : nullptr);
}

QString ZelProvider::buttonLabel(QObject *context) const
{
    return buttonLabelFor(m_status, m_busy, context ? catalogueOf(context) : nullptr);
}

ColorSwatch ZelProvider::swatchFor(const QString &status)
{
    if (status == kStarted)
        return kGreen;
    if (isTransient(status))
        return kOrange;
    // STOPPED, INVALID and any status not named here share red.
    return kRed;
}

// ---- service log ----

QCoro::Task<void> ZelProvider::openLogFile()
{
    const QPointer<ZelProvider> self(this);
    try {
        auto ask = m_client->getLogFilePath();
        const std::optional<QString> path = co_await ask;
        if (!self || m_disposed)
            co_return;
        if (!path || path->isEmpty()) {
            qCWarning(lcZelProvider).noquote() << "[ZelProvider] Error: No log path returned from native";
            co_return;
        }
        m_logFile = *path;
        qCDebug(lcZelProvider).noquote() << "[ZelProvider] Using native log path: " + *path;
        startLogTail();
    } catch (...) {
        const QString error = describe(std::current_exception());
        qCWarning(lcZelProvider).noquote() << "[ZelProvider] Error initializing log file: " + error;
    }
}

// Reads at once rather than after the first interval; restarting the timer puts the next tick a
// full interval away.
void ZelProvider::startLogTail()
{
    m_logTailTimer->stop();
    m_logTailTimer->start();
    readNewLogBytes();
}

void ZelProvider::resetLogPosition()
{
    // The three belong together: the partial line and the decoder's leftover bytes come from just
    // before the old offset and would corrupt the first line read from the top.
    m_logOffset = 0;
    m_partialLine.clear();
    m_decoder.resetState();
}

QCoro::Task<void> ZelProvider::readNewLogBytes()
{
    // The timer ticks every second even while a long read is waiting between slices, and two
    // readers would take the same bytes twice.
    if (m_disposed || m_reading || m_clearing)
        co_return;
    const QPointer<ZelProvider> self(this);
    m_reading = true;
    const quint64 generation = m_logGeneration;
    // Tests self first, so no member is read once the object is gone.
    const auto overtaken = [&] { return !self || m_disposed || m_clearing || m_logGeneration != generation; };
    QString text;
    try {
        if (m_logFile && QFileInfo::exists(*m_logFile)) {
            QFile file(*m_logFile);
            const qint64 length = QFileInfo(*m_logFile).size();
            if (length < m_logOffset) {
                // The runner rotated or emptied the file: start again from its top.
                resetLogPosition();
                m_logLines.clear();
            }
            if (length > m_logOffset) {
                if (!file.open(QIODevice::ReadOnly) || !file.seek(m_logOffset))
                    throw std::runtime_error(file.errorString().toStdString());
                QByteArray bytes;
                bool dropped = false;
                // The target is the length measured above, so a log that keeps growing cannot
                // prolong the loop. A new stretch of 600 KiB comes in as slices of 256, 256 and
                // 88.
                while (bytes.size() < length - m_logOffset) {
                    co_await sleepFor(0us);
                    if (overtaken()) {
                        dropped = true;
                        break;
                    }
                    const QByteArray slice = file.read(std::min(kLogReadSlice, length - m_logOffset - bytes.size()));
                    if (slice.isEmpty()) {
                        if (file.error() != QFileDevice::NoError)
                            throw std::runtime_error(file.errorString().toStdString());
                        // Cut short under us: the next read finds the shorter file.
                        dropped = true;
                        break;
                    }
                    bytes += slice;
                }
                if (!dropped) {
                    // The decoder and offset advance together, and only after the whole stretch is
                    // in. A dropped or failed read leaves both as they were, so the next tick can
                    // begin again without losing or repeating text.
                    text = m_decoder.decode(bytes);
                    m_logOffset = length;
                }
            }
        }
    } catch (...) {
        const QString error = describe(std::current_exception());
        if (self)
            qCWarning(lcZelProvider).noquote() << "Error reading logs: " + error;
    }
    if (!self)
        co_return;
    // Reached after success, a dropped read and an exception alike; were it left set, no later
    // tick would read again.
    m_reading = false;
    if (!text.isEmpty())
        appendLogText(text);
}

void ZelProvider::appendLogText(const QString &text)
{
    if (m_disposed)
        return;
    QStringList pieces = (m_partialLine + text).split(QLatin1Char('\n'));
    // The piece after the last newline may be unfinished, so it waits for more text. With "ab"
    // held and "c\nd" arriving, "abc" becomes a line and "d" is held; text that ends in a newline
    // leaves an empty remainder.
    m_partialLine = pieces.takeLast();
    bool appended = false;
    for (QString &piece : pieces) {
        if (piece.trimmed().isEmpty())
            continue;
        m_logLines.append(std::move(piece));
        appended = true;
    }
    if (!appended)
        return;
    // Drops the oldest lines first: at 7010 lines, the first 10 go.
    if (m_logLines.size() > kMaxLogLines)
        m_logLines.remove(0, m_logLines.size() - kMaxLogLines);
    Q_EMIT changed();
}

void ZelProvider::clearLogs()
{
    if (m_disposed)
        return;
    m_logLines.clear();
    m_clearing = true;
    if (m_logFile && QFileInfo::exists(*m_logFile)) {
        QFile file(*m_logFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qCWarning(lcZelProvider).noquote() << "Error clearing logs: " + file.errorString();
    }
    resetLogPosition();
    // Tells a read waiting between slices that its bytes predate the clear. Otherwise it would
    // bring the cleared lines back and move the offset past the emptied file's end.
    ++m_logGeneration;
    m_clearing = false;
    Q_EMIT changed();
}

QString ZelProvider::exportLogsText() const
{
    const qint64 micros = appClock().wallMicros();
    // The second modulo keeps the remainder between 0 and 999 for times before 1970 too. For
    // 1234567 microseconds it is 567, leaving 1234 milliseconds, so the stamp's fraction reads
    // .234567; a zero remainder leaves three digits.
    const qint64 subMillis = ((micros % 1000) + 1000) % 1000;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch((micros - subMillis) / 1000, Qt::LocalTime);
    QString stamp = at.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    if (subMillis != 0)
        stamp += QStringLiteral("%1").arg(subMillis, 3, 10, QLatin1Char('0'));

    const qsizetype total = m_logLines.size();
    QString out;
    out += QStringLiteral("=== Service Logs ===\n");
    out += QStringLiteral("Exported at: ") + stamp + QLatin1Char('\n');
    out += QStringLiteral("Total entries: ") + QString::number(total) + QLatin1Char('\n');
    if (total > kExportedLogLines)
        out += QStringLiteral("(showing last %1 of %2 entries)\n").arg(kExportedLogLines).arg(total);
    out += QLatin1Char('\n');
    for (qsizetype i = std::max<qsizetype>(0, total - kExportedLogLines); i < total; ++i)
        out += m_logLines.at(i) + QLatin1Char('\n');
    return out;
}

// ---- lifecycle ----

void ZelProvider::dispose()
{
    if (m_disposed)
        return;
    // Set before the teardown, so anything that runs during it or resumes later finds the flag.
    // The client is disposed even when it was passed in, which the destructor does not do.
    m_disposed = true;
    m_lifecycleSubscription.reset();
    m_logTailTimer->stop();
    m_ruleSetTimer->stop();
    disconnect(m_statusConnection);
    m_client->dispose();
}
