// The referral programme and the wallet of the state object: the affiliate code and
// counts, the downline, the commission statistics and history, the referral statistics,
// the programme's rules with the payout settings, and the short-link domains.
#include "apiprovider.h"
#include "clock.h"
#include "json.h"
#include "variantnumbers.h"
#include "providercall.h"
#include "referralmodels.h"
#include "resultmap.h"

#include <QDebug>

#include <cmath>
#include <limits>

namespace {

// Loads the referral, commission and payout data of the account into the provider's fields. Where
// a stored copy is kept, a load shows it first if the field is still empty; the rules are taken
// from the stored copy instead of being requested. A request runs as a coroutine that awaits the
// service, checks the provider and the session, reads the answer strictly and only then writes
// fields and learns its mark. The waiting load compares the mark's read count from before and
// after, ends the mark with the outcome and notifies. Getters derive counts and percentages from
// the fields on demand.
const QString kCode = QStringLiteral("code");
const QString kData = QStringLiteral("data");
const QString kReferralCode = QStringLiteral("referral_code");
// Bounds both the name table and the row loop in referralRulesCall. A higher value needs a name
// for each added row, since the new array entries would otherwise be null pointers.
constexpr int kMaxTierRows = 5;
// These two stand in when the rule leaves the amount out or sends null; a number that is present
// wins, zero included.
constexpr qint64 kDefaultMinWithdraw = 50000;
constexpr qint64 kDefaultWithdrawalFee = 200;

const char *const kTierNames[kMaxTierRows] = {"Bronze", "Silver", "Gold", "Platinum", "Diamond"};

// A missing map key reads as an invalid variant, while an explicit null can be a valid variant
// that holds null; both count as absent. Zero and an empty text are present.
bool isPresent(const QVariant &value)
{
    return value.isValid() && !value.isNull();
}

// The presence check has to come first: a missing code converts to 0 and would otherwise read as
// success.
bool succeeded(const QVariantMap &result)
{
    const QVariant code = result.value(kCode);
    return isPresent(code) && code.toLongLong() == 0;
}

// Being noreturn, it lets the readers below call it on a branch that has no value to return. The
// exception leaves the running call at that point, so fields assigned further down keep what they
// held.
[[noreturn]] void wrongType(const QString &what, const char *expected)
{
    throw FormatError(QStringLiteral("FormatException: %1 is not %2").arg(what, QLatin1String(expected)));
}

using json::isNumber;

double numberOf(const QVariant &value, const QString &what)
{
    if (!isNumber(value))
        wrongType(what, "a number");
    return value.toDouble();
}

// Integers arrive as integer types from the service and as doubles with a whole value
// from a stored copy; anything with a fraction is not an integer.
qint64 integerOf(const QVariant &value, const QString &what)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULongLong:
        // An unsigned value can lie above the signed range: 9223372036854775808 is one too many
        // and would turn negative in the cast below.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            wrongType(what, "an integer in range");
        return qint64(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // The bound lies just under 2^53 (about 9.007e15), up to which a double holds every whole
        // number exactly. So 3.0 gives 3, while 3.5, 1e16, an infinity and NaN are refused.
        if (!std::isfinite(d) || std::trunc(d) != d || std::abs(d) > 9.0e15)
            wrongType(what, "an integer");
        return qint64(d);
    }
    default:
        wrongType(what, "an integer");
    }
}

// No conversion on purpose of strictness: a number 5 is refused here, where toString alone would
// quietly give "5".
QString textOf(const QVariant &value, const QString &what)
{
    if (value.typeId() != QMetaType::QString)
        wrongType(what, "a text");
    return value.toString();
}

// Like listOf below, it refuses a value of another type instead of letting the conversion return
// an empty container, which would look like a valid answer with nothing in it.
QVariantMap mapOf(const QVariant &value, const QString &what)
{
    if (value.typeId() != QMetaType::QVariantMap)
        wrongType(what, "an object");
    return value.toMap();
}

QVariantList listOf(const QVariant &value, const QString &what)
{
    if (value.typeId() != QMetaType::QVariantList)
        wrongType(what, "a list");
    return value.toList();
}

// "Cut to its integer part": toward zero, held inside int so a huge value cannot
// overflow the conversion.
int truncatedInt(double value)
{
    // NaN compares false with both limits below and would reach the cast, whose result is then
    // undefined.
    if (std::isnan(value))
        return 0;
    const double cut = std::trunc(value);
    // Compared as doubles, before the cast, so infinities are caught as well. Examples: 2.9 gives
    // 2, -2.9 gives -2, and 3e10 gives 2147483647.
    if (cut >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (cut <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(cut);
}

// A rate given as a fraction (0.1) as a percentage, halves away from zero.
qint64 percentOf(double rate)
{
    // Rounding absorbs the error of binary fractions: 0.29 * 100 comes out slightly below 29 and a
    // plain cast would give 28.
    const double percent = std::round(rate * 100);
    // A rate out of range is refused, not held at a limit as truncatedInt does.
    if (!std::isfinite(percent) || std::abs(percent) > 9.0e15)
        wrongType(QStringLiteral("A commission rate"), "a usable number");
    return qint64(percent);
}

QList<double> numbersOf(const QVariant &value, const QString &what)
{
    // Order is kept, since callers pair entries by position. One entry that is not a number
    // refuses the whole list; an empty list gives an empty result.
    QList<double> out;
    for (const QVariant &entry : listOf(value, what))
        out << numberOf(entry, what + QStringLiteral(" entry"));
    return out;
}

// The user's own code, when the user map holds one.
std::optional<QString> ownCode(const std::optional<QVariantMap> &user)
{
    // No user map and a missing or null code both give none, which is what sends the affiliate
    // load on to its error.
    if (!user)
        return std::nullopt;
    const QVariant code = user->value(kReferralCode);
    if (!isPresent(code))
        return std::nullopt;
    return code.toString();
}

// Gives two lists a single text each to compare by; order counts, so the same entries in another
// order differ.
QString joined(const QStringList &list)
{
    return list.join(QLatin1Char('\n'));
}

// Runs a load's call behind the screens (no loading flag) with the marks of what it
// reads: begun before it, and ended after it with whether a copy of each was learnt
// meanwhile (the call learns them). A failure's text goes to *error, which is the
// provider's and is touched only while the provider lives. False when there is nothing
// to apply (the provider is gone or the session changed).
// The call, telling the provider's watchers when it ends after the runner gave up on it
// (a plain coroutine with its own copies: it outlives the runner's frame).
QCoro::Task<bool> notifyingLate(QPointer<ApiProvider> self, std::shared_ptr<bool> givenUp,
                                std::function<QCoro::Task<bool>()> call)
{
    // The function object is this coroutine's own parameter, so whatever it captured stays alive
    // in this frame while the call is suspended.
    auto running = call();
    const bool read = co_await running;
    // While the flag is false the waiting load does the notifying itself. The flag is shared, not
    // copied, so the value read here is the one set after the runner returned. A call that throws
    // does not reach this line.
    if (*givenUp && self)
        self->notify();
    co_return read;
}

// The marks are raw pointers into the provider, and the error pointer must stay valid until this
// coroutine ends or the provider goes. The result says whether the runner delivered an outcome,
// not whether the call succeeded.
QCoro::Task<bool> runMarked(QPointer<ApiProvider> self, std::vector<LoadMark *> marks,
                            std::function<QCoro::Task<bool>()> call, std::optional<QString> *error)
{
    std::vector<int> before;
    for (LoadMark *mark : marks) {
        mark->begin();
        // The read count is taken before the call starts, so what was learnt earlier, such as a
        // stored copy, is not credited to this run.
        before.push_back(mark->reads);
    }
    // What shows the loads says at once that they are out (a retry's failure goes).
    if (self)
        self->notify();
    // The runner gives up after its limit while the call runs on: a copy it brings later
    // still lands, and what shows it hears of it.
    auto givenUp = std::make_shared<bool>(false);
    // The lambda hands over a copy of the call and keeps its own, so invoking it again would still
    // find a usable function.
    auto told = [self, givenUp, call = std::move(call)]() { return notifyingLate(self, givenUp, call); };
    auto run = runProviderCall<bool>(self, std::move(told), {.loading = nullptr});
    const std::optional<ApiResult<bool>> ran = co_await run;
    *givenUp = true;
    // Must come before the loop: with the provider gone, the mark pointers dangle.
    if (!self)
        co_return false;
    // Each mark is judged by its own count. A count going from 2 to 3 ends as true, one staying at
    // 2 ends as false, and without an outcome from the runner every mark ends with none.
    for (std::size_t i = 0; i < marks.size(); ++i)
        marks[i]->end(ran ? std::optional<bool>(marks[i]->reads > before[i]) : std::nullopt);
    // Written on failure only; a success leaves an older text in place, which is why some calls
    // clear the message themselves when they start.
    if (ran && !ran->success)
        *error = ran->error;
    // And at once that they ended: a load may follow before its caller tells anyone.
    self->notify();
    // True also for a call that failed or was refused, so loadReferralRules still goes on to the
    // commission statistics after it.
    co_return ran.has_value();
}

} // namespace

// The loaded affiliate code wins over the code in the user map, and the placeholder comes last. A
// code present in the user map is returned as it is, even when empty.
QString ApiProvider::referralCode() const
{
    if (!m_affiliateCode.isEmpty())
        return m_affiliateCode;
    if (m_user) {
        const QVariant own = m_user->value(QStringLiteral("referral_code"));
        if (own.isValid() && !own.isNull())
            return own.toString();
    }
    // The placeholder the links refuse to use; it only stands in while something loads.
    return m_isLoading ? QStringLiteral("...") : QString();
}

// ---- affiliate information ----

// The runner may give up on a call while it runs on, so each call below is a coroutine
// of its own copies that applies its answer itself: a late answer still lands, and one
// of an earlier sign-in never does.
QCoro::Task<bool> ApiProvider::affiliateInfoCall(QPointer<ApiProvider> self, ApiService *service, SessionGuard session)
{
    const QVariantMap answer = co_await service->getReferralCode();
    // Both can change while the call is suspended, so this check follows the await and precedes
    // the first write.
    if (!self || !session.stillCurrent())
        co_return false;
    const QVariant data = answer.value(kData);
    if (succeeded(answer) && isPresent(data)) {
        const QVariantMap info = mapOf(data, QStringLiteral("The affiliate information"));
        // All four keys are required, and the values are read into locals before any field is set.
        // A missing key or a wrong type therefore leaves the previous code, tier and totals
        // together as they were.
        for (const char *key : {"code", "tier", "total_count", "total_commission"})
            if (!isPresent(info.value(QLatin1String(key))))
                throw UserFacingError(QStringLiteral("API missing: ") + QLatin1String(key));
        const QString code = textOf(info.value(QStringLiteral("code")), QStringLiteral("\"code\""));
        const qint64 tier = integerOf(info.value(QStringLiteral("tier")), QStringLiteral("\"tier\""));
        const qint64 count = integerOf(info.value(QStringLiteral("total_count")), QStringLiteral("\"total_count\""));
        const qint64 earned =
            integerOf(info.value(QStringLiteral("total_commission")), QStringLiteral("\"total_commission\""));
        // From here on nothing is refused any more. The tier is held inside int, so 5000000000
        // becomes 2147483647; loadDownline later uses it as the depth of its request. The two
        // totals are shared with applyReferralStats, and whichever is applied last stands.
        self->m_affiliateCode = code;
        self->m_affiliateTier =
            int(std::clamp<qint64>(tier, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        self->m_totalReferrals = count;
        self->m_totalEarned = earned;
        self->m_affiliateLoad.learn();
        co_return true;
    }
    // Reached for a non-zero code and also for a success without data. The refusal is recorded
    // even when the user's own code then stands in: the call returns true, so no error text
    // appears, but the mark has learnt nothing and ends as not known.
    self->m_affiliateLoad.refuse(resultmap::refusal(answer));
    if (const auto own = ownCode(self->m_user)) {
        self->m_affiliateCode = *own;
        co_return true;
    }
    throw UserFacingError(QStringLiteral("Failed to load referral code"));
}

// Follows the steps of runMarked by hand, with two differences: the runner's loading option is
// left at its default, and a failure can be covered by the user's own code.
QCoro::Task<void> ApiProvider::loadAffiliateInfo()
{
    QPointer<ApiProvider> self(this);
    ApiService *service = &m_apiService;
    const SessionGuard session(m_apiService);
    // Known only with the tier: the user's own code stands in for the code, never for it.
    m_affiliateLoad.begin();
    // Compared after the run to tell whether affiliateInfoCall really read the tier, since its
    // true result can also mean the fallback code.
    const int before = m_affiliateLoad.reads;
    auto givenUp = std::make_shared<bool>(false);
    auto run = runProviderCall<bool>(self, [self, service, session, givenUp]() {
        return notifyingLate(self, givenUp, [self, service, session]() { return affiliateInfoCall(self, service, session); });
    });
    const std::optional<ApiResult<bool>> ran = co_await run;
    *givenUp = true;
    if (!self)
        co_return;
    m_affiliateLoad.end(ran ? std::optional<bool>(m_affiliateLoad.reads > before) : std::nullopt);
    // Without an outcome from the runner, the code and the error message both stay as they are.
    if (!ran) {
        notify();
        co_return;
    }
    // Covers the failures thrown after a successful answer too, such as a missing key. The error
    // text is shown only if the user map has no code to fall back to.
    if (!ran->success) {
        if (const auto own = ownCode(m_user))
            m_affiliateCode = *own;
        else
            m_errorMessage = ran->error;
    }
    notify();
}

// ---- downline ----

QCoro::Task<bool> ApiProvider::downlineCall(QPointer<ApiProvider> self, ApiService *service, SessionGuard session,
                                            qint64 depth)
{
    // Cleared before the request goes out, so the text runMarked stores after a failure is not
    // wiped by it.
    if (self)
        self->m_errorMessage.reset();
    const QVariantMap answer = co_await service->getDownlineData(depth);
    if (!self || !session.stillCurrent())
        co_return false;
    const QVariant data = answer.value(kData);
    // A refusal is not thrown, so it sets no error message; it is kept on the mark alone.
    if (!succeeded(answer) || !isPresent(data)) {
        self->m_downlineLoad.refuse(resultmap::refusal(answer));
        co_return false;
    }
    // A value that is not an object throws before the assignment, so the earlier downline stays,
    // the mark does not learn and nothing is stored.
    self->m_downlineData = mapOf(data, QStringLiteral("The downline"));
    self->m_downlineLoad.learn();
    if (self->m_store)
        self->m_store->setDownlineData(self->m_downlineData);
    co_return true;
}

QCoro::Task<void> ApiProvider::loadDownline()
{
    QPointer<ApiProvider> self(this);
    // The stored copy is used only while memory holds nothing, so it cannot replace a newer
    // answer. Its learn() comes before runMarked takes its count and so does not pass for a fresh
    // read.
    if (m_store && m_store->downline() && m_downlineData.isEmpty()) {
        m_downlineData = *m_store->downline();
        m_downlineLoad.learn();
        notify();
    }
    ApiService *service = &m_apiService;
    const SessionGuard session(m_apiService);
    // Copied now: a tier that arrives while this request is out takes effect with the next load.
    const qint64 depth = m_affiliateTier;
    auto run = runMarked(
        self, {&m_downlineLoad}, [self, service, session, depth]() { return downlineCall(self, service, session, depth); },
        &m_errorMessage);
    co_await run;
    if (self)
        notify();
}

// Gives one count per level, in the order of the levels. A level that is not a list counts 0
// instead of being skipped, so positions hold: levels of two members, null and one member give 2,
// 0, 1.
QList<qint64> ApiProvider::downlineCountByLevel() const
{
    QList<qint64> counts;
    const QVariant levels = m_downlineData.value(QStringLiteral("downline"));
    if (levels.typeId() != QMetaType::QVariantList)
        return counts;
    for (const QVariant &level : levels.toList())
        counts << (level.typeId() == QMetaType::QVariantList ? qint64(level.toList().size()) : 0);
    return counts;
}

// Counts, per level, the members who joined in the current UTC month. It yields as many entries as
// downlineCountByLevel, so the two can be read side by side by index.
QList<qint64> ApiProvider::downlineMembers() const
{
    QList<qint64> counts;
    const QVariant levels = m_downlineData.value(QStringLiteral("downline"));
    if (levels.typeId() != QMetaType::QVariantList)
        return counts;
    // Sets the present moment back to the start of its month: the 17th at 14:30 becomes the 1st at
    // 00:00. Someone who joined at exactly that instant is counted.
    DateTime::Fields start = nowUtc().fields();
    start.day = 1;
    start.hour = start.minute = start.second = start.microsecond = 0;
    const DateTime monthStart = DateTime::fromFields(start, true).value_or(DateTime());
    for (const QVariant &level : levels.toList()) {
        qint64 joined = 0;
        if (level.typeId() == QMetaType::QVariantList) {
            for (const QVariant &member : level.toList()) {
                // A member of the wrong type, or without a readable creation time, is left out of
                // the count without failing the rest of the level.
                if (member.typeId() != QMetaType::QVariantMap)
                    continue;
                const QVariant created = member.toMap().value(QStringLiteral("created_at"));
                if (created.typeId() != QMetaType::QString)
                    continue;
                const auto at = parseUtcTimestamp(created.toString());
                if (at && *at >= monthStart)
                    ++joined;
            }
        }
        // Added for a malformed level too, with 0, to keep the index equal to the level.
        counts << joined;
    }
    return counts;
}

// ---- commissions ----

QCoro::Task<bool> ApiProvider::commissionsCall(QPointer<ApiProvider> self, ApiService *service, SessionGuard session,
                                               bool force)
{
    // Becomes true when at least one of the two parts was read. Which one it was is told by their
    // separate marks.
    bool any = false;
    // The requests run one after the other. A refusal of the statistics still lets the history be
    // asked for, but statistics of the wrong type throw and end the call before it.
    const QVariantMap stats = co_await service->getCommissionStats(force);
    if (!self || !session.stillCurrent())
        co_return false;
    if (succeeded(stats) && isPresent(stats.value(kData))) {
        self->m_commissionStats = mapOf(stats.value(kData), QStringLiteral("The commission statistics"));
        self->m_commissionStatsLoad.learn();
        if (self->m_store)
            self->m_store->setCommissionStats(self->m_commissionStats);
        any = true;
    } else {
        self->m_commissionStatsLoad.refuse(resultmap::refusal(stats));
    }
    const QVariantMap history = co_await service->getCommissionHistory(force);
    // Checked again because a sign-out may fall between the two answers; statistics already
    // applied stay.
    if (!self || !session.stillCurrent())
        co_return false;
    if (succeeded(history) && isPresent(history.value(kData))) {
        const QVariantMap data = mapOf(history.value(kData), QStringLiteral("The commission history"));
        const QVariant list = data.value(QStringLiteral("commissions"));
        // An answer without the list means an empty history and still counts as read, while a list
        // of another type throws and keeps the old one.
        self->m_commissionHistory = isPresent(list) ? listOf(list, QStringLiteral("\"commissions\"")) : QVariantList();
        self->m_commissionHistoryLoad.learn();
        if (self->m_store)
            self->m_store->setCommissionHistory(self->m_commissionHistory);
        any = true;
    } else {
        self->m_commissionHistoryLoad.refuse(resultmap::refusal(history));
    }
    co_return any;
}

QCoro::Task<void> ApiProvider::loadCommissions(bool force)
{
    QPointer<ApiProvider> self(this);
    // A forced load skips both stored copies, and the flag is passed on to the service calls as
    // well. Otherwise each copy fills only a field that is still empty, independently of the
    // other.
    if (!force && m_store && m_store->commissionStats() && m_commissionStats.isEmpty()) {
        m_commissionStats = *m_store->commissionStats();
        m_commissionStatsLoad.learn();
        notify();
    }
    if (!force && m_store && m_store->hasCachedCommissionHistory() && m_commissionHistory.isEmpty()) {
        // The dereference relies on the check for a cached history in the condition above.
        m_commissionHistory = *m_store->commissionHistory();
        m_commissionHistoryLoad.learn();
        notify();
    }
    ApiService *service = &m_apiService;
    const SessionGuard session(m_apiService);
    // One call serves two marks. If the statistics are read and the history is refused, the first
    // ends as true and the second as false.
    auto run = runMarked(
        self, {&m_commissionStatsLoad, &m_commissionHistoryLoad},
        [self, service, session, force]() { return commissionsCall(self, service, session, force); }, &m_errorMessage);
    co_await run;
    if (self)
        notify();
}

QCoro::Task<bool> ApiProvider::commissionStatsCall(QPointer<ApiProvider> self, ApiService *service,
                                                   SessionGuard session)
{
    // Asks without force and, unlike commissionsCall, leaves the stored statistics untouched.
    const QVariantMap answer = co_await service->getCommissionStats(false);
    if (!self || !session.stillCurrent())
        co_return false;
    if (!succeeded(answer) || !isPresent(answer.value(kData))) {
        self->m_commissionStatsLoad.refuse(resultmap::refusal(answer));
        co_return false;
    }
    self->m_commissionStats = mapOf(answer.value(kData), QStringLiteral("The commission statistics"));
    self->m_commissionStatsLoad.learn();
    co_return true;
}

QCoro::Task<void> ApiProvider::loadCommissionStats()
{
    QPointer<ApiProvider> self(this);
    ApiService *service = &m_apiService;
    const SessionGuard session(m_apiService);
    // Within the runner's limit like the tab's other loads; a failure is only logged.
    std::optional<QString> error;
    // The error goes to a local that lives in this coroutine's frame for as long as the run is
    // awaited, so the provider's message does not change.
    auto run = runMarked(
        self, {&m_commissionStatsLoad}, [self, service, session]() { return commissionStatsCall(self, service, session); },
        &error);
    co_await run;
    // Uses nothing but the local text, so it needs no check that the provider still lives.
    if (error)
        qDebug().noquote() << QStringLiteral("Error loading commission stats: ") + *error;
}

// ---- referral statistics ----

QCoro::Task<bool> ApiProvider::referralStatsCall(QPointer<ApiProvider> self, ApiService *service, SessionGuard session)
{
    // As in downlineCall, the old message goes before the request, ahead of any error this run
    // stores.
    if (self)
        self->m_errorMessage.reset();
    const QVariantMap answer = co_await service->getReferralStats();
    if (!self || !session.stillCurrent())
        co_return false;
    const QVariant data = answer.value(kData);
    if (!succeeded(answer) || !isPresent(data)) {
        self->m_referralStatsLoad.refuse(resultmap::refusal(answer));
        co_return false;
    }
    const QVariantMap stats = mapOf(data, QStringLiteral("The referral statistics"));
    // Throws on a value of the wrong type, in which case the mark does not learn and the stored
    // copy is not replaced.
    self->applyReferralStats(stats);
    self->m_referralStatsLoad.learn();
    if (self->m_store)
        self->m_store->setReferralStats(stats);
    co_return true;
}

QCoro::Task<void> ApiProvider::loadReferralStats()
{
    QPointer<ApiProvider> self(this);
    // An empty text map serves as the sign that no statistics have been applied yet.
    if (m_store && m_store->referralStats() && m_referralStatsTexts.isEmpty()) {
        try {
            // The mark learns only after the whole copy was applied; a throw skips it, and the
            // request below goes out either way.
            applyReferralStats(*m_store->referralStats());
            m_referralStatsLoad.learn();
        } catch (...) {
            // A stored copy that no longer reads is left for the answer to replace.
        }
        notify();
    }
    ApiService *service = &m_apiService;
    const SessionGuard session(m_apiService);
    auto run = runMarked(
        self, {&m_referralStatsLoad}, [self, service, session]() { return referralStatsCall(self, service, session); },
        &m_errorMessage);
    co_await run;
    if (self)
        notify();
}

void ApiProvider::applyReferralStats(const QVariantMap &stats)
{
    // Everything is read before anything is kept: a value of the wrong type changes nothing.
    QMap<QString, QString> texts;
    // Keeps every key of the answer, including those without a field of their own. Null becomes an
    // empty text, a text stays as it is, and other values take their JSON text form.
    for (auto it = stats.cbegin(); it != stats.cend(); ++it) {
        const QVariant &value = it.value();
        if (!isPresent(value))
            texts.insert(it.key(), QString());
        else if (value.typeId() == QMetaType::QString)
            texts.insert(it.key(), value.toString());
        else
            texts.insert(it.key(), json::textForm(json::fromVariant(value)));
    }
    // Absent gives none, which leaves the field alone later; present with the wrong type throws.
    auto integer = [&stats](const char *key) -> std::optional<qint64> {
        const QVariant v = stats.value(QLatin1String(key));
        return isPresent(v) ? std::optional(integerOf(v, QLatin1String(key))) : std::nullopt;
    };
    auto text = [&stats](const char *key) -> std::optional<QString> {
        const QVariant v = stats.value(QLatin1String(key));
        return isPresent(v) ? std::optional(textOf(v, QLatin1String(key))) : std::nullopt;
    };
    const auto total = integer("total_referrals");
    const auto active = integer("active_referrals");
    const auto earned = integer("total_earned");
    const auto pending = integer("pending_rewards");
    const auto current = text("current_tier");
    const auto next = text("next_tier");
    const auto toNext = integer("referrals_to_next_tier");
    const QVariant rate = stats.value(QStringLiteral("conversion_rate"));
    const std::optional<double> conversion =
        isPresent(rate) ? std::optional(numberOf(rate, QStringLiteral("conversion_rate"))) : std::nullopt;

    // The point of change: all reads that can throw are behind. The texts are replaced as a whole,
    // whereas a field below keeps its former value if its key was absent. With 12 referrals known
    // and a null total_referrals, the number stays 12 while its text becomes empty.
    m_referralStatsTexts = texts;
    m_totalReferrals = total.value_or(m_totalReferrals);
    m_activeReferrals = active.value_or(m_activeReferrals);
    m_totalEarned = earned.value_or(m_totalEarned);
    m_pendingRewards = pending.value_or(m_pendingRewards);
    m_currentTier = current.value_or(m_currentTier);
    m_nextTier = next.value_or(m_nextTier);
    m_referralsToNextTier = toNext.value_or(m_referralsToNextTier);
    m_conversionRate = conversion.value_or(m_conversionRate);
}

// ---- rules and payout settings ----

namespace {

// Wraps the rates for the stored rule; loadReferralRules turns them back into doubles one by one.
QVariantList realsOf(const QList<double> &values)
{
    QVariantList out;
    for (double v : values)
        out << v;
    return out;
}

// A money setting of the rule: the document's number as it is, else the default.
QVariant amountOr(const QVariantMap &rule, const char *key, qint64 fallback)
{
    const QVariant value = rule.value(QLatin1String(key));
    if (!isPresent(value))
        return fallback;
    // Called for its check alone. The variant itself is returned, so an integer amount is not
    // turned into a double.
    numberOf(value, QLatin1String(key));
    return value;
}

} // namespace

QCoro::Task<bool> ApiProvider::referralRulesCall(QPointer<ApiProvider> self, ApiService *service, SessionGuard session)
{
    const QVariantMap answer = co_await service->getPricingRule();
    if (!self || !session.stillCurrent())
        co_return false;
    const QVariant data = answer.value(kData);
    if (!succeeded(answer) || !isPresent(data)) {
        self->m_referralRulesLoad.refuse(resultmap::refusal(answer));
        co_return false;
    }
    // The rule answer's reader has already taken the rule out of "rule" or "rules".
    const QVariantMap rule = mapOf(data, QStringLiteral("The rule"));
    // Only these three are required; the settings read further down have defaults. The three lists
    // are also parsed before the first field is written, so an error in one of them changes
    // nothing.
    for (const char *key : {"default_commission_rates", "referral_requirements", "revenue_requirements"})
        if (!isPresent(rule.value(QLatin1String(key))))
            throw UserFacingError(QStringLiteral("API missing: ") + QLatin1String(key));

    const QList<double> rates =
        numbersOf(rule.value(QStringLiteral("default_commission_rates")), QStringLiteral("\"default_commission_rates\""));
    QList<qint64> members;
    for (const QVariant &entry :
         listOf(rule.value(QStringLiteral("referral_requirements")), QStringLiteral("\"referral_requirements\"")))
        members << integerOf(entry, QStringLiteral("A referral requirement"));
    const QList<double> revenue =
        numbersOf(rule.value(QStringLiteral("revenue_requirements")), QStringLiteral("\"revenue_requirements\""));

    // Each step keeps what it read, like the fields of the steps before a failing one;
    // the tier rows and the persisted copy come last.
    const QVariant first = rule.value(QStringLiteral("first_commission_rates"));
    // Without rates for the first commission, the default rates apply to it. An empty list that is
    // present is kept as empty.
    self->m_firstCommissionRates =
        isPresent(first) ? numbersOf(first, QStringLiteral("\"first_commission_rates\"")) : rates;

    // Built in a local and assigned in one go, so an unusable payout value leaves the previous
    // payout settings whole.
    QVariantMap payout;
    payout.insert(QStringLiteral("min_withdraw_config"), amountOr(rule, "min_withdraw_config", kDefaultMinWithdraw));
    payout.insert(QStringLiteral("withdrawal_fee_config"), amountOr(rule, "withdrawal_fee_config", kDefaultWithdrawalFee));
    const QVariant rateFees = rule.value(QStringLiteral("rate_fee_config"));
    payout.insert(QStringLiteral("rate_fee_config"),
                  isPresent(rateFees) ? mapOf(rateFees, QStringLiteral("\"rate_fee_config\"")) : QVariantMap());
    // These three hold only when the key is absent or null; a list from the service replaces them
    // entirely, even an empty one.
    QStringList currencies{QStringLiteral("HKD"), QStringLiteral("AUD"), QStringLiteral("CNY")};
    const QVariant supported = rule.value(QStringLiteral("supported_currencies"));
    if (isPresent(supported)) {
        currencies.clear();
        for (const QVariant &entry : listOf(supported, QStringLiteral("\"supported_currencies\"")))
            currencies << (entry.typeId() == QMetaType::QString ? entry.toString()
                                                                : json::textForm(json::fromVariant(entry)));
    }
    payout.insert(QStringLiteral("supported_currencies"), currencies);
    self->m_payoutSettings = payout;

    const QVariant offset = rule.value(QStringLiteral("server_count_per_region_offset"));
    // A fraction is cut toward zero, so 2.9 gives an offset of 2.
    self->m_serverCountPerRegionOffset =
        isPresent(offset) ? truncatedInt(numberOf(offset, QStringLiteral("\"server_count_per_region_offset\"")))
                          : kDefaultServerCountPerRegionOffset;

    // The first rate is the direct commission and the rest are the indirect ones. Rates of 0.2,
    // 0.1 and 0.05 give a direct 20, an indirect list of 10 and 5, and three rows.
    QVariantList indirect;
    for (qsizetype j = 1; j < rates.size(); ++j)
        indirect << percentOf(rates[j]);
    QVariantList rows;
    // There is one row per rate, at most five. The rows share the same commissions and differ in
    // name and threshold; a requirement list that is too short gives a threshold of 0. With no
    // rates the body does not run, so rates.first() always has an element.
    for (qsizetype j = 0; j < rates.size() && j < kMaxTierRows; ++j) {
        const qint64 member = j < members.size() ? members[j] : 0;
        const qint64 commission = j < revenue.size() ? qint64(truncatedInt(revenue[j])) : 0;
        rows << QVariantMap{{QStringLiteral("name"), QString::fromLatin1(kTierNames[j])},
                            {QStringLiteral("direct_commission"), percentOf(rates.first())},
                            {QStringLiteral("indirect_commission"), indirect},
                            {QStringLiteral("threshold"),
                             QVariantMap{{QStringLiteral("member"), member}, {QStringLiteral("commission"), commission}}}};
    }
    self->m_rewards = rows;
    self->m_referralRulesLoad.learn();
    // A rule without rows counts as read but is not stored, since a stored rule would keep
    // loadReferralRules from asking the service again.
    if (self->m_store && !rows.isEmpty())
        self->m_store->setReferralRules(
            QVariantMap{{QStringLiteral("rewards"), rows},
                        {QStringLiteral("payout"), payout},
                        {QStringLiteral("first_commission_rates"), realsOf(self->m_firstCommissionRates)},
                        {QStringLiteral("server_count_offset"), self->m_serverCountPerRegionOffset}});
    co_return true;
}

QCoro::Task<void> ApiProvider::loadReferralRules()
{
    QPointer<ApiProvider> self(this);
    // A stored rule replaces the request altogether: the service is asked for the rules only when
    // the store has none.
    const std::optional<QVariantMap> persisted = m_store ? m_store->referralRules() : std::nullopt;
    if (!persisted) {
        ApiService *service = &m_apiService;
        const SessionGuard session(m_apiService);
        auto call = [self, service, session]() { return referralRulesCall(self, service, session); };
        auto run = runMarked(self, {&m_referralRulesLoad}, call, &m_errorMessage);
        // False means that the runner brought no outcome or the provider is gone. After true the
        // provider is known to live, so the statistics can be loaded below.
        if (!co_await run) {
            if (self)
                notify();
            co_return;
        }
    } else {
        // The stored copy is read leniently, in contrast to an answer: a part of the wrong type
        // becomes empty or its default, and nothing throws.
        m_referralRulesLoad.learn();
        const QVariant rows = persisted->value(QStringLiteral("rewards"));
        m_rewards = rows.typeId() == QMetaType::QVariantList ? rows.toList() : QVariantList();
        const QVariant payout = persisted->value(QStringLiteral("payout"));
        m_payoutSettings = payout.typeId() == QMetaType::QVariantMap ? payout.toMap() : QVariantMap();
        QList<double> rates;
        const QVariant first = persisted->value(QStringLiteral("first_commission_rates"));
        if (first.typeId() == QMetaType::QVariantList)
            for (const QVariant &rate : first.toList())
                if (isNumber(rate))
                    rates << rate.toDouble();
        m_firstCommissionRates = rates;
        const QVariant offset = persisted->value(QStringLiteral("server_count_offset"));
        // The number may come back from the store as a double, so it goes through the same cut and
        // limits as an answer's.
        m_serverCountPerRegionOffset =
            isNumber(offset) ? truncatedInt(offset.toDouble()) : kDefaultServerCountPerRegionOffset;
    }
    // Reached from both branches, so the statistics are requested even when the rules came from
    // the store.
    auto stats = loadCommissionStats();
    co_await stats;
    if (self)
        notify();
}

QCoro::Task<void> ApiProvider::loadReferralShortDomains()
{
    QPointer<ApiProvider> self(this);
    // Runs outside the runner and without a mark, so a failure leaves neither an error message nor
    // a load state behind.
    try {
        const QVariantMap answer = co_await m_apiService.getPricingRule();
        if (!self || !succeeded(answer) || !isPresent(answer.value(kData)))
            co_return;
        const QVariantMap rule = mapOf(answer.value(kData), QStringLiteral("The rule"));
        const QStringList domains = parseDomainList(json::fromVariant(rule.value(QStringLiteral("referral_short_domains"))));
        // An unchanged list returns here and spares the watchers a needless notification.
        if (joined(domains) == joined(m_referralShortDomains))
            co_return;
        m_referralShortDomains = domains;
        notify();
    } catch (...) {
        // The links keep the domains they had.
    }
}

// Rounds like percentOf, so 0.1 gives 10, but answers none for a missing or unusable rate instead
// of throwing.
std::optional<int> ApiProvider::firstCommissionPercent() const
{
    if (m_firstCommissionRates.isEmpty())
        return std::nullopt;
    const double percent = std::round(m_firstCommissionRates.first() * 100);
    // Must precede the cast, because converting a NaN or a value beyond int is undefined.
    if (!std::isfinite(percent) || std::abs(percent) > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(percent);
}
