// The seeds of endpoint discovery and the roads to them: the short link, the raw file,
// the CDN and the mirrors, the fallback seeds and the kept seed pool.

#include "networkmanager.h"

#include "clock.h"
#include "preferences.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// Tied to the discovery limit because persistedPoolCandidate probes the stored pool without going
// through newestSeeds, so the cap has to be in place when the pool is cut.
constexpr int kPoolMaxSeeds = NetworkManager::kMaxSeedCandidates;
// Counts one line break per seed. With padded Base64, labels of up to 45 characters (60 encoded,
// cost 61) let all 64 seeds fit: 64 * 61 = 3904. The longest label, 63 characters, costs 85, so
// only 48 fit.
constexpr int kPoolMaxChars = 4096;
// Serves both as the shortest gap between seed pool refreshes and as the lifetime of a
// no-bootstrap entry.
constexpr qint64 kDayMs = 86'400'000;

// Blank lines stay in the result as empty strings, including the one after a final line break, so
// callers that count or store lines have to skip them.
QStringList splitLines(const QString &text)
{
    QStringList out;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        out << line.trimmed();
    }
    return out;
}

// Gives the decoded text only if the whole seed is Base64 and the bytes are valid UTF-8. Whether
// that text may stand in a host name is decided by isValidSeed.
std::optional<QString> decodeSeed(const QString &seed)
{
    // Without the abort option Qt skips characters outside the alphabet, and ordinary text could
    // then decode to something.
    const auto decoded = QByteArray::fromBase64Encoding(seed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || seed.isEmpty())
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Qt converts lazily, on the assignment to the QString, so hasError() means something only
    // after this line.
    QString label = utf8.decode(*decoded);
    if (utf8.hasError())
        return std::nullopt;
    return label;
}

} // namespace

// The one gate every seed passes, whether it comes from a fetched file, the settings or the
// preferences. For example "YWJj" decodes to "abc" and is accepted, while a seed that decodes to
// "a.b" is refused because of the dot.
bool NetworkManager::isValidSeed(const QString &seed)
{
    if (seed.isEmpty())
        return false;
    // Base64 is ASCII; anything else cannot decode.
    for (QChar c : seed)
        if (c.unicode() > 127)
            return false;
    const auto label = decodeSeed(seed);
    // Anchored on the whole text: a plain "$" would also let a label end in a line feed.
    static const QRegularExpression shape(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9-]{1,63}")));
    return label && shape.match(*label).hasMatch();
}

std::optional<QString> NetworkManager::seedToEndpoint(const QString &seed) const
{
    // Only one DNS label of letters, digits and hyphens may go before the service's
    // domain: a "/", "@", ":", "." or "%" in it would point the API, the password and
    // the bearer token at another host.
    if (!isValidSeed(seed))
        return std::nullopt;
    const auto label = decodeSeed(seed);
    return QStringLiteral("https://api.") + *label + m_settings.labelTld + QStringLiteral("/v1");
}

// One valid line is enough, so a file with some broken lines still counts as a seed file, while an
// error page served with status 200 and holding no such line does not.
bool NetworkManager::containsSeed(const QString &body)
{
    for (const QString &line : splitLines(body))
        if (isValidSeed(line))
            return true;
    return false;
}

// Reads where the short link points from the Location header and leaves the URL in m_redirectUrl
// and its parts in the coordinates, which sourceList uses next. The status code itself is not
// checked, only that there was one.
QCoro::Task<std::optional<QString>> NetworkManager::fetchShortLinkRedirect()
{
    const QUrl link(m_settings.shortLink);
    const Fetched answer = co_await httpGet(link);
    // No answer at all leaves m_redirectUrl as an earlier run set it; an answer without a usable
    // target clears it.
    if (!answer.status) {
        log(QStringLiteral("[Step 4/7] ERROR: ") + answer.error);
        co_return std::nullopt;
    }
    const QString location = QString::fromUtf8(answer.location).trimmed();
    // Strict mode makes a malformed URL invalid instead of letting Qt repair it into something
    // else.
    const QUrl target(location, QUrl::StrictMode);
    if (location.isEmpty()) {
        m_redirectUrl.reset();
    } else if (!target.isValid() || target.isRelative() || target.scheme() != QLatin1String("https")
               || target.host().isEmpty()) {
        // An http or relative redirect must not steer where the seeds, and so the API
        // host, come from.
        log(QStringLiteral("[Step 4/7] Ignoring a redirect that is not an absolute https URL"));
        m_redirectUrl.reset();
    } else {
        m_redirectUrl = location;
    }
    log(QStringLiteral("[Step 4/7] Raw redirect URL: ") + m_redirectUrl.value_or(QStringLiteral("null")));
    if (m_redirectUrl && !m_redirectUrl->isEmpty()) {
        parseCodeHostingUrl(*m_redirectUrl);
        co_return std::optional<QString>(m_redirectUrl); // a copy: the task moves what it is given
    }
    co_return std::nullopt;
}

// Splits a raw-file URL into owner, repository, branch and path, from which the CDN and mirror
// URLs are built. Any other host, or fewer than four path segments, leaves the coordinates
// unchanged.
void NetworkManager::parseCodeHostingUrl(const QString &url)
{
    const QUrl parsed(url);
    if (!parsed.isValid()) {
        log(QStringLiteral("[Step 4/7] Failed to parse GitHub URL: ") + parsed.errorString());
        return;
    }
    const QString rawHost = QUrl(m_settings.rawBase).host();
    const QStringList segments = parsed.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!rawHost.isEmpty() && parsed.host().compare(rawHost, Qt::CaseInsensitive) == 0 && segments.size() >= 4) {
        m_owner = segments[0];
        m_repository = segments[1];
        // Both path forms are accepted: "/o/r/main/dir/f" and "/o/r/refs/heads/main/dir/f" each
        // give owner "o", repository "r", branch "main" and file "dir/f".
        if (segments.size() >= 5 && segments[2] == QLatin1String("refs") && segments[3] == QLatin1String("heads")) {
            m_branch = segments[4];
            m_filePath = segments.mid(5).join(QLatin1Char('/'));
        } else {
            m_branch = segments[2];
            m_filePath = segments.mid(3).join(QLatin1Char('/'));
        }
    }
    auto orNull = [](const std::optional<QString> &v) { return v ? *v : QStringLiteral("null"); };
    log(QStringLiteral("[Step 4/7] Parsed GitHub URL:"));
    log(QStringLiteral("[Step 4/7]   Org: ") + orNull(m_owner));
    log(QStringLiteral("[Step 4/7]   Repo: ") + orNull(m_repository));
    log(QStringLiteral("[Step 4/7]   Branch: ") + orNull(m_branch));
    log(QStringLiteral("[Step 4/7]   File: ") + orNull(m_filePath));
}

// Order is owner, repository, branch, file path, with an empty string for each part not yet set.
QStringList NetworkManager::coordinates() const
{
    return {m_owner.value_or(QString()), m_repository.value_or(QString()), m_branch.value_or(QString()),
            m_filePath.value_or(QString())};
}

// Nothing is put between rawBase and the owner, so rawBase must end in "/". The CDN and mirror
// bases get their own slash in sourceList and must not.
QString NetworkManager::rawUrl() const
{
    return m_settings.rawBase + m_owner.value_or(QString()) + QLatin1Char('/') + m_repository.value_or(QString())
        + QLatin1Char('/') + m_branch.value_or(QString()) + QLatin1Char('/') + m_filePath.value_or(QString());
}

// List order is priority order, and fetchSeedContent also relies on positions: the raw file and
// the CDN must stay the first two entries, with mirrors after them.
QList<NetworkManager::SourceSpec> NetworkManager::sourceList() const
{
    QList<SourceSpec> out;
    // A redirect target is fetched exactly as received, while the CDN and mirror entries are
    // always built from the coordinates.
    if (m_redirectUrl && !m_redirectUrl->isEmpty())
        out.append({*m_redirectUrl, QStringLiteral("GitHub Raw (") + m_settings.shortenerName + QLatin1Char(')')});
    else
        out.append({rawUrl(), QStringLiteral("GitHub Raw (compiled-in)")});
    out.append({m_settings.cdnBase + QStringLiteral("/gh/") + m_owner.value_or(QString()) + QLatin1Char('/')
                    + m_repository.value_or(QString()) + QLatin1Char('@') + m_branch.value_or(QString()) + QLatin1Char('/')
                    + m_filePath.value_or(QString()),
                QStringLiteral("jsDelivr")});
    // A mirror takes the complete raw URL, scheme included, as the path after its own base.
    for (const auto &mirror : m_settings.mirrors)
        out.append({mirror.base + QLatin1Char('/') + rawUrl(), mirror.name});
    return out;
}

// Fetches from all sources at once and settles on the best-placed one that delivers seeds. It
// returns that source's name; the text goes to m_seedContent and its origin to
// m_contentIsFirstParty. When no source delivers, both members keep their old values.
QCoro::Task<std::optional<QString>> NetworkManager::fetchSeedContent()
{
    // One missing part replaces all four, so parts of a parsed URL are never combined with
    // compiled-in ones.
    if (!m_owner || !m_repository || !m_branch || !m_filePath) {
        log(QStringLiteral("[Step 5/7] No coordinates from ") + m_settings.shortenerName
            + QStringLiteral(", using compiled-in GitHub coordinates"));
        m_owner = m_settings.defaultOwner;
        m_repository = m_settings.defaultRepository;
        m_branch = m_settings.defaultBranch;
        m_filePath = m_settings.defaultFilePath;
    }
    const QList<SourceSpec> sources = sourceList();

    // Held through shared_ptr because slower fetches go on after the winner is known and still
    // write their slots when this coroutine has finished.
    struct Race
    {
        QList<std::optional<QString>> results;
        // Needed besides results because a failed source leaves its result empty too; only this
        // flag tells "failed" from "still running".
        QList<bool> finished;
        bool decided = false;
        bool graceExpired = false;
        Clock::TimerId grace = 0;
        Promise<std::optional<QString>> outcome;
    };
    auto race = std::make_shared<Race>();
    race->results.resize(sources.size());
    race->finished.fill(false, sources.size());

    // Walks the sources in priority order; a lower one waits for the better ones up to
    // the grace.
    auto decide = std::make_shared<std::function<void()>>();
    *decide = [this, race, sources, decide]() {
        if (race->decided)
            return;
        // Example: source 1 delivers while source 0 is running, so the grace timer starts. If
        // source 0 then delivers, it wins; if it fails, source 1 wins at once; if the timer fires
        // first, source 1 wins without it.
        bool earlierPending = false;
        for (int i = 0; i < sources.size(); ++i) {
            if (!race->results[i]) {
                if (!race->finished[i])
                    earlierPending = true;
                continue;
            }
            if (!earlierPending || race->graceExpired) {
                race->decided = true;
                appClock().cancel(race->grace);
                m_seedContent = race->results[i];
                // Indexes 0 and 1 are the raw file and the CDN. persistSeedPool stores only
                // content with this flag set.
                m_contentIsFirstParty = i < 2;
                log(QStringLiteral("[Step 5/7] SUCCESS via [") + sources[i].name + QLatin1Char(']'));
                race->outcome.complete(sources[i].name);
            } else if (!race->grace) {
                // Weak, so that the timer does not itself keep the race alive. A timer that fires
                // after the decision changes nothing, as decide returns at once.
                std::weak_ptr<Race> weak = race;
                race->grace = appClock().schedule(m_settings.sourceGrace, [weak, decide]() {
                    if (auto r = weak.lock()) {
                        r->graceExpired = true;
                        (*decide)();
                    }
                });
            }
            // The first source with content settles this pass, either by winning or by waiting for
            // a better one; sources further down cannot beat it.
            return;
        }
        // Reached only when no source has content, so the race is lost as soon as the last one has
        // finished.
        if (!race->finished.contains(false)) {
            race->decided = true;
            race->outcome.complete(std::nullopt);
        }
    };

    // Everything comes in as by-value parameters, which are copied into the coroutine frame.
    // Captures would live in the lambda object, which is gone once fetchSeedContent returns.
    auto fetchOne = [](NetworkManager *self, std::shared_ptr<Race> race, std::shared_ptr<std::function<void()>> decide,
                       int index, SourceSpec source) -> QCoro::Task<> {
        const Fetched answer = co_await self->httpGet(QUrl(source.url));
        if (answer.status && *answer.status == 200 && containsSeed(QString::fromUtf8(answer.body))) {
            race->results[index] = QString::fromUtf8(answer.body).trimmed();
        } else if (answer.status) {
            self->log(QStringLiteral("[Step 5/7] FAILED [") + source.name + QStringLiteral("] - Status: ")
                      + QString::number(*answer.status)
                      + (*answer.status == 200 ? QStringLiteral(" (body is not a seed pool)") : QString()));
        } else {
            self->log(QStringLiteral("[Step 5/7] FAILED [") + source.name + QStringLiteral("] - Error: ") + answer.error);
        }
        // Set after the result and before decide, with no suspension in between, so a successful
        // source is never seen as finished without content.
        race->finished[index] = true;
        (*decide)();
    };

    for (int i = 0; i < sources.size(); ++i) {
        log(QStringLiteral("[Step 5/7] Trying [") + sources[i].name + QStringLiteral("]: ") + sources[i].url);
        (void)SharedTask<>(fetchOne(this, race, decide, i, sources[i]));
    }
    // With no fetch running nobody would call decide, and the await below would never end.
    if (sources.isEmpty())
        race->outcome.complete(std::nullopt);
    auto result = co_await race->outcome.future();
    // The closure holds itself; break the cycle once decided.
    *decide = [] {};
    co_return result;
}

// Takes lines in file order and returns valid seeds newest first, the order in which
// probeCandidates prefers them.
QStringList NetworkManager::newestSeeds(const QStringList &lines)
{
    // Later lines win: walk from the last, keeping valid seeds up to the pool's size.
    QStringList seeds;
    qsizetype undecodable = 0;
    // Stops at 64 valid seeds, so older lines are not even decoded. The message for bad lines is
    // also capped at 64, since the in-memory log keeps only 500 lines and would lose earlier
    // steps.
    for (auto it = lines.crbegin(); it != lines.crend() && seeds.size() < kMaxSeedCandidates; ++it) {
        if (isValidSeed(*it))
            seeds.append(*it);
        else if (++undecodable <= kMaxSeedCandidates)
            log(QStringLiteral("[Step 6/7] Skipping undecodable seed"));
    }
    if (undecodable > kMaxSeedCandidates)
        log(QStringLiteral("[Step 6/7] Skipping ") + QString::number(undecodable - kMaxSeedCandidates)
            + QStringLiteral(" more undecodable seed(s)"));
    // What remains are the lines the walk never reached. With 100 valid lines, 64 are kept and 100
    // - 64 - 0 = 36 are reported as dropped.
    const qsizetype dropped = lines.size() - seeds.size() - undecodable;
    if (dropped > 0)
        log(QStringLiteral("[Step 6/7] Keeping the newest ") + QString::number(seeds.size())
            + QStringLiteral(" seed(s), ") + QString::number(dropped) + QStringLiteral(" older dropped"));
    return seeds;
}

// Keeps the order of the input, which is the order of preference for both probeCandidates and
// firstPreverifiedFallback.
QList<SeedCandidate> NetworkManager::decodeCandidates(const QStringList &seeds)
{
    QList<SeedCandidate> out;
    for (const QString &seed : seeds) {
        const auto endpoint = seedToEndpoint(seed);
        if (!endpoint) {
            log(QStringLiteral("[Step 6/7] Skipping undecodable seed"));
            continue;
        }
        out.append({seed, *endpoint});
    }
    return out;
}

QList<SeedCandidate> NetworkManager::fallbackCandidates()
{
    return decodeCandidates(m_settings.fallbackSeeds);
}

// Returns the first candidate in list order that verifies, not the fastest. The list is taken by
// value because the coroutine outlives the caller's temporaries.
QCoro::Task<std::optional<SeedCandidate>> NetworkManager::probeCandidates(QList<SeedCandidate> candidates)
{
    if (candidates.isEmpty())
        co_return std::nullopt;
    struct Race
    {
        QList<SeedCandidate> candidates;
        QList<std::optional<bool>> answers;
        qsizetype next = 0;
        bool decided = false;
        Promise<std::optional<SeedCandidate>> outcome;

        void decide()
        {
            if (decided)
                return;
            // Walks from the best candidate and stops at the first open answer. With the answers
            // failed, open, verified it waits: candidate 1 may still win, and candidate 2 is
            // chosen only if candidate 1 fails.
            for (qsizetype i = 0; i < candidates.size(); ++i) {
                if (!answers[i])
                    return;
                if (*answers[i]) {
                    decided = true;
                    outcome.complete(candidates[i]);
                    return;
                }
            }
            decided = true;
            outcome.complete(std::nullopt);
        }
    };
    auto race = std::make_shared<Race>();
    race->candidates = std::move(candidates);
    race->answers.resize(race->candidates.size());
    // A few probes at a time, in list order; none is started once the winner is known.
    auto prober = [](NetworkManager *self, std::shared_ptr<Race> race) -> QCoro::Task<> {
        while (!race->decided && race->next < race->candidates.size()) {
            // Taken and advanced before the co_await, so no two probers get the same candidate.
            const qsizetype index = race->next++;
            const SeedCandidate candidate = race->candidates[index];
            const bool ok = co_await self->probeEndpoint(candidate.endpoint);
            self->log(QStringLiteral("[Step 7/7] ") + candidate.seed + QStringLiteral(" -> ")
                      + (ok ? QStringLiteral("verified") : QStringLiteral("failed")));
            race->answers[index] = ok;
            race->decide();
        }
    };
    // With 20 candidates, 16 probers start and the last four are taken up as probers come free;
    // with 3 candidates, only 3 start.
    const qsizetype probers = std::min<qsizetype>(kProbeConcurrency, race->candidates.size());
    for (qsizetype i = 0; i < probers; ++i)
        (void)SharedTask<>(prober(this, race));
    co_return co_await race->outcome.future();
}

// Checks the fallback seeds ahead of need. discoverFromContent waits for this task and then reads
// the answers through firstPreverifiedFallback, which spares a second round of probes.
QCoro::Task<> NetworkManager::preverifyFallbacks()
{
    try {
        const QList<SeedCandidate> candidates = fallbackCandidates();
        if (candidates.isEmpty()) {
            log(QStringLiteral("[Fallback] Could not decode any fallback endpoint"));
            co_return;
        }
        log(QStringLiteral("[Fallback] Pre-verifying ") + QString::number(candidates.size())
            + QStringLiteral(" fallback endpoint(s) in background..."));
        // All probes are created before the first is awaited, so the wait is about that of the
        // slowest one, not the sum.
        QList<SharedTask<bool>> probes;
        for (const auto &c : candidates)
            probes.append(SharedTask<bool>(probeEndpoint(c.endpoint)));
        QList<bool> answers;
        for (const auto &p : probes)
            answers.append(co_await p);
        // Answers are recorded only once all are in; an exception while waiting leaves the map as
        // it was.
        for (int i = 0; i < candidates.size(); ++i) {
            m_preverifiedFallbacks[candidates[i].seed] = answers[i];
            log(QStringLiteral("[Fallback] ") + candidates[i].seed + QStringLiteral(" pre-verification ")
                + (answers[i] ? QStringLiteral("SUCCESS") : QStringLiteral("FAILED")));
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("[Fallback] Pre-verification error: ") + QString::fromStdString(e.what()));
    }
}

// Order in the settings decides, not which probe answered first. A seed without a recorded answer
// counts as failed.
std::optional<SeedCandidate> NetworkManager::firstPreverifiedFallback()
{
    for (const auto &c : fallbackCandidates())
        if (m_preverifiedFallbacks.value(c.seed, false))
            return c;
    return std::nullopt;
}

// Used only when no seed content was fetched. Content that was fetched but whose seeds all failed
// does not lead back to the stored pool.
QCoro::Task<std::optional<SeedCandidate>> NetworkManager::persistedPoolCandidate()
{
    if ((m_seedContent && !m_seedContent->isEmpty()) || !m_preferences)
        co_return std::nullopt;
    // Cleaned again on reading, so the limits and the seed check hold whatever the preferences
    // contain.
    const auto pool = sanitizeSeedPool(m_preferences->getString(key("seed_pool_cache")).value_or(QString()));
    if (!pool)
        co_return std::nullopt;
    QStringList seeds;
    // The pool is stored oldest first, so prepending turns it into newest first. Fallback seeds
    // are left out because discoverFromContent has already tried them.
    for (const QString &line : splitLines(*pool))
        if (!line.isEmpty() && !m_settings.fallbackSeeds.contains(line))
            seeds.prepend(line);
    if (seeds.isEmpty())
        co_return std::nullopt;
    log(QStringLiteral("[Step 6/7] Last resort: ") + QString::number(seeds.size())
        + QStringLiteral(" seed(s) from the persisted pool"));
    co_return co_await probeCandidates(decodeCandidates(seeds));
}

// Stores the seed rather than the URL, and sets the base URL only when the write has returned.
QCoro::Task<> NetworkManager::persistEndpoint(SeedCandidate candidate)
{
    co_await writePreference("api_endpoint_encoded", candidate.seed);
    setBaseUrl(candidate.endpoint);
}

// Reduces a text to its newest valid seeds within both limits, still in file order. Gives nothing
// when no line is valid.
std::optional<QString> NetworkManager::sanitizeSeedPool(const QString &text)
{
    QStringList kept;
    for (const QString &line : splitLines(text))
        if (isValidSeed(line))
            kept << line;
    if (kept.isEmpty())
        return std::nullopt;
    QStringList taken;
    int chars = 0;
    // Counts back from the newest seed and stops at the first that does not fit, so what is lost
    // is always the oldest part. Skipping it instead would keep older seeds in place of newer
    // ones.
    for (qsizetype i = kept.size() - 1; i >= 0; --i) {
        const int cost = int(kept[i].size()) + 1;
        if (taken.size() >= kPoolMaxSeeds || chars + cost > kPoolMaxChars)
            break;
        chars += cost;
        taken.prepend(kept[i]);
    }
    if (taken.isEmpty())
        return std::nullopt;
    return taken.join(QLatin1Char('\n'));
}

// Returns true only if the pool was really written. Content from a mirror serves the current run
// but is not stored, so it cannot affect later launches.
QCoro::Task<bool> NetworkManager::persistSeedPool(std::optional<QString> content, bool isFirstParty, bool markRefreshed)
{
    // Comes before the content checks, so with markRefreshed an attempt that brought nothing still
    // starts the 24 h wait.
    if (markRefreshed)
        co_await writePreference("seed_pool_refreshed_at", appClock().wallMillis());
    if (!content || !containsSeed(*content))
        co_return false;
    if (!isFirstParty) {
        log(QStringLiteral("[Seed pool] Third-party mirror body - used for this run only"));
        co_return false;
    }
    const auto sanitized = sanitizeSeedPool(*content);
    if (!sanitized || !m_preferences)
        co_return false;
    const WriteResult written = m_preferences->setString(key("seed_pool_cache"), *sanitized);
    if (!written) {
        log(QStringLiteral("[Seed pool] Could not persist the pool: ") + written.error);
        co_return false;
    }
    co_return true;
}

void NetworkManager::scheduleSeedPoolRefresh()
{
    // One timer at a time; a second call while it is armed changes nothing.
    if (m_seedPoolRefreshTimer)
        return;
    const qint64 last = m_preferences ? m_preferences->getInt(key("seed_pool_refreshed_at")).value_or(0) : 0;
    const qint64 now = appClock().wallMillis();
    // A stamp in the future, as after the clock was set back, counts as due; otherwise refreshes
    // could be held off until the clock caught up. A stamp 5,400,000 ms old logs "1.5 h ago" and
    // is not due.
    if (last > 0 && now - last >= 0 && now - last < kDayMs) {
        log(QStringLiteral("[Seed pool] Last refresh ") + QString::number(double(now - last) / 3'600'000.0, 'f', 1)
            + QStringLiteral(" h ago - not due"));
        return;
    }
    m_seedPoolRefreshTimer = appClock().schedule(m_settings.seedPoolRefreshDelay, [this]() {
        // Cleared before the refresh starts, so that another one can be scheduled later.
        m_seedPoolRefreshTimer = 0;
        (void)SharedTask<>(refreshSeedPool());
    });
}

QCoro::Task<> NetworkManager::refreshSeedPool()
{
    // Discovery and refresh write the same members (redirect, coordinates, seed content), so the
    // refresh gives way to a running discovery.
    if (m_discovering)
        co_return;
    try {
        // Stamped before the fetch, so a refresh that fails also waits a day before the next try.
        co_await writePreference("seed_pool_refreshed_at", appClock().wallMillis());
        log(QStringLiteral("[Seed pool] Background refresh (at most once per 24 h)..."));
        co_await fetchShortLinkRedirect();
        // Checked again because a discovery may have begun during the await above.
        if (m_discovering)
            co_return;
        const auto name = co_await fetchSeedContent();
        if (!name) {
            log(QStringLiteral("[Seed pool] No source answered - keeping the previous copy"));
            co_return;
        }
        const bool stored = co_await persistSeedPool(m_seedContent, m_contentIsFirstParty);
        log(stored ? QStringLiteral("[Seed pool] Refreshed via [") + *name + QLatin1Char(']')
                   : QStringLiteral("[Seed pool] Fetched via [") + *name
                         + QStringLiteral("] - not persisted (third-party mirror, or no valid seed)"));
    } catch (const std::exception &e) {
        log(QStringLiteral("[Seed pool] Background refresh error: ") + QString::fromStdString(e.what()));
    }
}

// Tries three groups in turn: the fetched seeds, the fallback seeds, then the stored pool. The
// first verified endpoint is saved, the failure cleared and "connected" published; if all fail,
// the app is marked offline. Expects the content fetch to have finished.
QCoro::Task<> NetworkManager::discoverFromContent()
{
    // Declared outside the try because C++ allows no co_await in a catch block: the handler only
    // notes the reason, and the fallback work follows after it.
    QString failure;
    try {
        if (!m_seedContent || m_seedContent->isEmpty()) {
            log(QStringLiteral("[Step 6/7] No content from GitHub, trying fallback..."));
            throw std::runtime_error("No content from GitHub");
        }
        QStringList lines;
        // Blank lines go here so that newestSeeds does not report them as undecodable.
        for (const QString &line : splitLines(*m_seedContent))
            if (!line.isEmpty())
                lines.append(line);
        if (lines.isEmpty()) {
            log(QStringLiteral("[Step 6/7] FAILED - No seeds in GitHub content"));
            throw std::runtime_error("No seeds in GitHub content");
        }
        log(QStringLiteral("[Step 6/7] ") + QString::number(lines.size())
            + QStringLiteral(" candidate seed(s) from GitHub content"));
        const QStringList seeds = newestSeeds(lines);
        log(QStringLiteral("[Step 7/7] Verifying ") + QString::number(seeds.size())
            + QStringLiteral(" candidate(s) concurrently..."));
        const auto winner = co_await probeCandidates(decodeCandidates(seeds));
        if (!winner) {
            log(QStringLiteral("[Step 7/7] FAILED - No listed endpoint verified"));
            throw std::runtime_error("Endpoint verification failed");
        }
        log(QStringLiteral("[Step 7/7] SUCCESS - Endpoint verified"));
        // The base URL is in place before "connected" is published, so listeners can use it
        // straight away.
        co_await persistEndpoint(*winner);
        log(QStringLiteral("[Step 7/7] Endpoint saved to cache"));
        setOffline(false);
        clearFailure();
        publish(NetworkStatus::connected);
        log(QStringLiteral("========== Discovery Complete (Primary) =========="));
        co_return;
    } catch (const std::exception &e) {
        failure = QStringLiteral("Exception: ") + QString::fromStdString(e.what());
    }

    log(QStringLiteral("[Step 6/7] Primary endpoint failed: ") + failure);
    log(QStringLiteral("[Step 6/7] Trying compiled-in fallback endpoints..."));
    log(QStringLiteral("[Step 6/7] Fallback seeds (priority order): ") + m_settings.fallbackSeeds.join(QStringLiteral(", ")));
    // Waits for a pre-verification still under way instead of probing the same fallbacks twice.
    // The task is not valid if none was started.
    if (m_fallbackPreverification.isValid())
        co_await m_fallbackPreverification;
    std::optional<SeedCandidate> candidate = firstPreverifiedFallback();
    if (candidate) {
        log(QStringLiteral("[Step 6/7] Using pre-verified fallback ") + candidate->seed
            + QStringLiteral(" (no additional network call)"));
    } else {
        log(QStringLiteral("[Step 6/7] No pre-verified fallback, verifying the list again..."));
        // The recorded answers may be old or missing, for instance from before the network came
        // up, so the list gets one fresh round.
        candidate = co_await probeCandidates(fallbackCandidates());
    }
    if (candidate) {
        co_await persistEndpoint(*candidate);
        log(QStringLiteral("[Step 7/7] SUCCESS - Fallback endpoint ") + candidate->seed + QStringLiteral(" saved to cache"));
        setOffline(false);
        clearFailure();
        publish(NetworkStatus::connected);
        log(QStringLiteral("========== Discovery Complete (Fallback) =========="));
        co_return;
    }
    log(QStringLiteral("[Step 7/7] FAILED - No fallback endpoint verified"));
    candidate = co_await persistedPoolCandidate();
    if (candidate) {
        co_await persistEndpoint(*candidate);
        log(QStringLiteral("[Step 7/7] SUCCESS - Persisted-pool endpoint ") + candidate->seed
            + QStringLiteral(" saved to cache"));
        setOffline(false);
        clearFailure();
        publish(NetworkStatus::connected);
        log(QStringLiteral("========== Discovery Complete (Persisted pool) =========="));
        co_return;
    }
    log(QStringLiteral("[Step 6/7] FAILED - All endpoints failed"));
    log(QStringLiteral("[Step 7/7] FAILED - No valid endpoint found"));
    setOffline(true);
    // A reason recorded earlier is kept, as it may be more precise than this general one. After
    // this block m_lastFailure is always set, which the log line below depends on.
    if (!m_lastFailure) {
        m_lastFailure = DiscoveryFailure{DiscoveryFailureReason::serverUnreachable, QStringLiteral("API server verification failed")};
        Q_EMIT failureChanged();
    }
    publish(NetworkStatus::offline);
    log(QStringLiteral("========== Discovery Complete (FAILED) - Reason: ") + m_lastFailure->toText()
        + QStringLiteral(" =========="));
}

// The no-bootstrap memory.

QHash<QString, qint64> NetworkManager::loadNoBootstrapMap() const
{
    QHash<QString, qint64> out;
    if (!m_preferences)
        return out;
    const auto text = m_preferences->getString(key("bootstrap_unsupported"));
    if (!text || text->isEmpty())
        return out;
    const auto parsed = json::parseBounded(*text);
    if (!parsed || !parsed->is_object())
        return out;
    for (auto it = parsed->begin(); it != parsed->end(); ++it)
        if (it.value().is_number_integer())
            out.insert(QString::fromStdString(it.key()), json::clampedInt(it.value()));
    return out;
}

// True only while an entry is still running; at the exact end time it no longer counts. Ended
// entries are not removed here but at the next rememberNoBootstrap.
bool NetworkManager::isKnownWithoutBootstrap(const QString &baseUrl)
{
    const auto map = loadNoBootstrapMap();
    const auto it = map.constFind(baseUrl);
    if (it == map.constEnd())
        return false;
    const qint64 now = appClock().wallMillis();
    // Entries are written with an end exactly one day ahead, so a later end means the clock was
    // set back or the value changed. Kept, it would suppress the bootstrap for longer than a day.
    if (*it - now > kDayMs) {
        log(QStringLiteral("[Bootstrap] Dropping a \"no bootstrap\" memory that ends implausibly far in the future"));
        (void)SharedTask<>(forgetNoBootstrap(baseUrl));
        return false;
    }
    return now < *it;
}

namespace {
// QHash has no fixed order, so keys are sorted to insert equal maps in the same order.
QString writeNoBootstrapMap(const QHash<QString, qint64> &map)
{
    Json object = Json::object();
    QStringList keys = map.keys();
    keys.sort();
    for (const QString &k : keys)
        object[k.toStdString()] = map.value(k);
    return QString::fromStdString(object.dump());
}
} // namespace

// Saving also cleans up: ended and implausible entries go first, then this URL gets a new end 24 h
// from now, replacing any earlier one.
QCoro::Task<> NetworkManager::rememberNoBootstrap(QString baseUrl)
{
    const qint64 now = appClock().wallMillis();
    QHash<QString, qint64> map = loadNoBootstrapMap();
    for (auto it = map.begin(); it != map.end();) {
        const bool valid = now < it.value() && it.value() - now <= kDayMs;
        // erase returns the following entry, so the iterator is advanced in exactly one of the two
        // branches.
        it = valid ? std::next(it) : map.erase(it);
    }
    map.insert(baseUrl, now + kDayMs);
    if (m_preferences)
        m_preferences->setString(key("bootstrap_unsupported"), writeNoBootstrapMap(map));
    log(QStringLiteral("[Bootstrap] ") + baseUrl + QStringLiteral(" has no bootstrap route - remembered for ")
        + QString::number(kDayMs / 3'600'000) + QStringLiteral(" h"));
    co_return;
}

QCoro::Task<> NetworkManager::forgetNoBootstrap(QString baseUrl)
{
    QHash<QString, qint64> map = loadNoBootstrapMap();
    map.remove(baseUrl);
    if (!m_preferences)
        co_return;
    // An empty map removes the preference instead of storing "{}"; loadNoBootstrapMap reads both
    // as empty.
    if (map.isEmpty())
        m_preferences->remove(key("bootstrap_unsupported"));
    else
        m_preferences->setString(key("bootstrap_unsupported"), writeNoBootstrapMap(map));
}
