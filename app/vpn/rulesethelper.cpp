#include "rulesethelper.h"

#include "async.h"
#include "clock.h"
#include "corechannelclient.h"
#include "deploymentsettings.h"
#include "networkmanager.h"
#include "preferences.h"
#include "sharedhttpclient.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QLoggingCategory>
#include <QUrl>

#include <filesystem>
#include <system_error>

Q_LOGGING_CATEGORY(lcRuleSets, "RuleSetHelper")

namespace {

struct State
{
    RuleSetHelper::DirSource dirSource;
    RuleSetHelper::PreferencesSource preferencesSource;
    SharedTask<std::optional<QString>> dir;
    RuleSetHelper::UrlMap urls;
    SharedTask<> seeding;
    bool refreshing = false;
    std::optional<QSet<QString>> assetUrls;
};

State &state()
{
    static State s;
    return s;
}

PreferencesStore *preferences()
{
    auto &s = state();
    if (s.preferencesSource)
        return s.preferencesSource();
    return NetworkManager::instance().preferences();
}

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

bool writeWhole(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        f.close();
        QFile::remove(path);
        return false;
    }
    return true;
}

bool moveOver(const QString &from, const QString &to)
{
    std::error_code ec;
    std::filesystem::rename(fsPath(from), fsPath(to), ec);
    if (ec) {
        QFile::remove(from);
        return false;
    }
    return true;
}

// Written whole under the temporary name, flushed, then moved over the final path, so
// the core never sees half a file.
bool replaceFile(const QString &path, const QString &suffix, const QByteArray &bytes)
{
    const QString temp = path + suffix;
    return writeWhole(temp, bytes) && moveOver(temp, path);
}

QString originPath(const QString &dir, const QString &name)
{
    return RuleSetHelper::filePath(dir, name) + RuleSetHelper::kOriginSuffix;
}

std::optional<QByteArray> readOrigin(const QString &dir, const QString &name)
{
    QFile f(originPath(dir, name));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.read(RuleSetHelper::kOriginLimit + 1);
    if (bytes.isEmpty() || bytes.size() > RuleSetHelper::kOriginLimit)
        return std::nullopt;
    return bytes;
}

// Puts a new copy in place with the URL it came from. The old record goes before the
// move: a crash or a failed write in between leaves a file used for no URL, never a
// file that claims another URL's list. False when the copy or its record did not land.
bool installFile(const QString &dir, const QString &name, const QString &suffix, const QByteArray &bytes,
                 const QString &url)
{
    const QString path = RuleSetHelper::filePath(dir, name);
    const QString temp = path + suffix;
    if (!writeWhole(temp, bytes))
        return false;
    std::error_code ec;
    std::filesystem::remove(fsPath(originPath(dir, name)), ec);
    if (ec) {
        QFile::remove(temp);
        return false;
    }
    return moveOver(temp, path) && RuleSetHelper::recordOrigin(dir, name, url);
}

bool recordSays(const QString &dir, const QString &name, const QString &url)
{
    const auto origin = readOrigin(dir, name);
    return origin && *origin == url.toUtf8();
}

bool sameAsAsset(const QString &path, const QString &name)
{
    QFile asset(RuleSetHelper::kAssetFolder + QLatin1Char('/') + name);
    QFile file(path);
    if (!asset.open(QIODevice::ReadOnly) || !file.open(QIODevice::ReadOnly) || file.size() != asset.size())
        return false;
    const QByteArray bytes = asset.readAll();
    return !bytes.isEmpty() && file.read(bytes.size() + 1) == bytes;
}

// Removes a stored ETag; false when it could not be removed.
bool forgetEtag(PreferencesStore *prefs, const QString &name)
{
    const QString key = RuleSetHelper::kEtagKeyPrefix + name;
    return !prefs || !prefs->contains(key) || prefs->remove(key);
}

bool isRemote(const Json &ruleSet)
{
    if (!ruleSet.is_object())
        return false;
    const auto type = ruleSet.find("type");
    return type != ruleSet.end() && type->is_string() && *type == "remote";
}

// The local file name each element of a "rule_set" list may use. One file holds one
// list: a name that two elements reach from different URLs ("geoip/cn.srs" and
// "geosite/cn.srs") is no element's, or the refresh would fill it with one list and the
// core route the other rule set by it. Names are compared case-folded, as the Windows
// file system does.
struct LocalNames
{
    // Per element: its file name and URL, none where it has no name or a shared one.
    std::vector<std::optional<std::pair<QString, QString>>> names;
    // The shared names, in the order they first appear.
    QStringList collided;
};

LocalNames localNames(const Json &list)
{
    LocalNames out;
    if (!list.is_array())
        return out;
    out.names.reserve(list.size());
    struct Seen
    {
        QString url;  // the first URL that gave the name
        QString name; // as that URL spells it
        bool shared = false;
    };
    QHash<QString, Seen> seen; // by the case-folded name
    for (const Json &ruleSet : list) {
        std::optional<std::pair<QString, QString>> entry;
        if (const auto name = RuleSetHelper::localFileName(ruleSet)) {
            const QString url = QString::fromStdString(ruleSet.at("url").get<std::string>());
            const QString folded = name->toCaseFolded();
            const auto it = seen.find(folded);
            if (it == seen.end()) {
                seen.insert(folded, {url, *name});
            } else if (it->url != url && !it->shared) {
                it->shared = true;
                out.collided.append(it->name);
                if (*name != it->name)
                    out.collided.append(*name);
            }
            entry.emplace(*name, url);
        }
        out.names.push_back(std::move(entry));
    }
    if (!out.collided.isEmpty())
        for (auto &entry : out.names)
            if (entry && seen.value(entry->first.toCaseFolded()).shared)
                entry.reset();
    return out;
}

const Json *ruleSetList(const Json &config)
{
    if (!config.is_object())
        return nullptr;
    const auto route = config.find("route");
    if (route == config.end() || !route->is_object())
        return nullptr;
    const auto list = route->find("rule_set");
    if (list == route->end() || !list->is_array())
        return nullptr;
    return &*list;
}

QCoro::Task<std::optional<QString>> askDir()
{
    auto &s = state();
    if (s.dirSource)
        co_return co_await s.dirSource();
    co_return co_await CoreChannelClient::instance().getRuleSetDir();
}

} // namespace

QString RuleSetHelper::filePath(const QString &dir, const QString &name)
{
    return dir + QDir::separator() + name;
}

bool RuleSetHelper::hasMagic(const QByteArray &head)
{
    return head.size() >= 4 && head.startsWith("SRS");
}

bool RuleSetHelper::isValidRuleSetFile(const QString &path)
{
    QFile f(path);
    // Unbuffered: the four bytes, not a buffer's worth, for each of a configuration's
    // many rule sets.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    return hasMagic(f.read(4));
}

bool RuleSetHelper::hasSeveralValues(const QByteArray &header)
{
    bool quoted = false;
    for (int i = 0; i < header.size(); ++i) {
        const char c = header.at(i);
        if (quoted && c == '\\')
            ++i;
        else if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            return true;
    }
    return false;
}

std::optional<QString> RuleSetHelper::localFileName(const Json &ruleSet)
{
    if (!ruleSet.is_object())
        return std::nullopt;
    const auto url = ruleSet.find("url");
    if (url == ruleSet.end() || !url->is_string() || url->get_ref<const std::string &>().empty())
        return std::nullopt;
    const QUrl parsed(QString::fromStdString(url->get<std::string>()), QUrl::StrictMode);
    if (!parsed.isValid())
        return std::nullopt;
    // The segment is cut from the encoded path and only then decoded, so an encoded
    // "/" or "\" stays inside the name, where the checks below refuse it.
    const QString path = parsed.path(QUrl::FullyEncoded);
    const QString name = QUrl::fromPercentEncoding(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toLatin1());
    if (!name.endsWith(QLatin1String(".srs")) || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1String("..")))
        return std::nullopt;
    return name;
}

std::optional<QString> RuleSetHelper::recordedOrigin(const QString &dir, const QString &name)
{
    const auto bytes = readOrigin(dir, name);
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

bool RuleSetHelper::recordOrigin(const QString &dir, const QString &name, const QString &url)
{
    return replaceFile(originPath(dir, name), QStringLiteral(".new"), url.toUtf8());
}

bool RuleSetHelper::isAssetUrl(const QString &url)
{
    auto &s = state();
    if (!s.assetUrls) {
        const QStringList urls = DeploymentSettings::ruleSetAssetUrls();
        s.assetUrls.emplace(urls.cbegin(), urls.cend());
    }
    return s.assetUrls->contains(url);
}

bool RuleSetHelper::standsFor(const QString &dir, const QString &name, const QString &url)
{
    const QString path = filePath(dir, name);
    if (!isValidRuleSetFile(path))
        return false;
    if (const auto origin = readOrigin(dir, name))
        return *origin == url.toUtf8();
    std::error_code ec;
    if (std::filesystem::exists(fsPath(originPath(dir, name)), ec) || ec)
        return false; // a record that cannot be read says no URL
    return isAssetUrl(url) && sameAsAsset(path, name);
}

RuleSetHelper::UrlMap RuleSetHelper::collectUrls(const Json &config)
{
    UrlMap map;
    try {
        const Json *list = ruleSetList(config);
        if (!list)
            return map;
        // The same URL under one name is one file; names are unique once shared ones are out.
        QSet<QString> taken;
        for (auto &entry : localNames(*list).names)
            if (entry && !taken.contains(entry->first)) {
                taken.insert(entry->first);
                map.push_back(std::move(*entry));
            }
    } catch (const std::exception &) {
        // What was collected so far stands.
    }
    return map;
}

RuleSetHelper::UrlMap RuleSetHelper::loadUrlMap()
{
    UrlMap map;
    try {
        PreferencesStore *prefs = preferences();
        if (!prefs)
            return map;
        const auto text = prefs->getString(kUrlsKey);
        if (!text || text->isEmpty())
            return map;
        const auto parsed = json::parseBounded(*text);
        if (!parsed || !parsed->is_object())
            return map;
        const Json &object = *parsed;
        for (const auto &[key, value] : object.items()) {
            if (key.empty() || !value.is_string() || value.get_ref<const std::string &>().empty())
                continue;
            map.emplace_back(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
        }
    } catch (const std::exception &) {
        map.clear();
    }
    return map;
}

void RuleSetHelper::saveUrlMap(const UrlMap &map)
{
    if (map.empty())
        return;
    PreferencesStore *prefs = preferences();
    if (!prefs)
        return;
    Json object = Json::object();
    QSet<QString> written;
    for (const auto &[name, url] : map) {
        if (written.contains(name))
            continue;
        written.insert(name);
        json::appendMember(object, name.toStdString(), url.toStdString());
    }
    prefs->setString(kUrlsKey, QString::fromStdString(object.dump()));
}

const RuleSetHelper::UrlMap &RuleSetHelper::urlMap()
{
    return state().urls;
}

void RuleSetHelper::setUrlMap(UrlMap map)
{
    state().urls = std::move(map);
}

QCoro::Task<std::optional<QString>> RuleSetHelper::ruleSetDir()
{
    auto &s = state();
    if (!s.dir.isValid())
        s.dir = SharedTask<std::optional<QString>>(askDir());
    const SharedTask<std::optional<QString>> dir = s.dir;
    try {
        co_return co_await dir;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> RuleSetHelper::ensureSeeded(QString dir, UrlMap sets)
{
    auto &s = state();
    if (!s.seeding.isValid() || s.seeding.isDone())
        s.seeding = SharedTask<>(seedFromAssets(std::move(dir), std::move(sets)));
    const SharedTask<> run = s.seeding;
    co_await run;
}

QCoro::Task<> RuleSetHelper::seedFromAssets(QString dir, UrlMap sets)
{
    for (const auto &[name, url] : sets) {
        // A shipped file of that name from another publisher would be another list.
        if (!isAssetUrl(url))
            continue;
        const QString path = filePath(dir, name);
        // A valid file from elsewhere is the refresh's to replace.
        if (isValidRuleSetFile(path))
            continue;
        QFile asset(kAssetFolder + QLatin1Char('/') + name);
        if (!asset.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = asset.readAll();
        if (bytes.isEmpty())
            continue;
        // An ETag left of an earlier download would answer 304 for the shipped copy.
        if (!forgetEtag(preferences(), name))
            continue;
        installFile(dir, name, QStringLiteral(".seed"), bytes, url);
    }
    co_return;
}

QCoro::Task<bool> RuleSetHelper::rewriteRuleSets(Json &config)
{
    bool changed = false;
    try {
        const Json *list = ruleSetList(config);
        if (!list || list->empty())
            co_return false;
        const LocalNames local = localNames(*list);
        if (!local.collided.isEmpty())
            qCWarning(lcRuleSets).noquote() << "RuleSetHelper: rule sets left remote, one file name from different URLs: \""
                    + local.collided.join(QStringLiteral("\", \"")) + u'"';
        UrlMap sets;
        for (std::size_t i = 0; i < local.names.size(); ++i)
            if (local.names[i] && isRemote((*list)[i]))
                sets.push_back(*local.names[i]);
        const std::optional<QString> dir = co_await ruleSetDir();
        if (!dir || sets.empty())
            co_return false;
        co_await ensureSeeded(*dir, sets);

        // Looked up again: the document may not be touched across the wait by anyone
        // else, but iterators are not kept over a co_await on principle.
        Json &ruleSets = config["route"]["rule_set"];
        QStringList elsewhere;
        for (std::size_t i = 0; i < local.names.size() && i < ruleSets.size(); ++i) {
            Json &ruleSet = ruleSets[i];
            if (!local.names[i] || !isRemote(ruleSet))
                continue;
            const auto &[name, url] = *local.names[i];
            if (!standsFor(*dir, name, url)) {
                if (isValidRuleSetFile(filePath(*dir, name)))
                    elsewhere.append(name);
                continue;
            }
            ruleSet["type"] = "local";
            // The core's working folder is the one above the rules folder.
            ruleSet["path"] = ("rules/" + name).toStdString();
            ruleSet.erase("url");
            ruleSet.erase("download_detour");
            ruleSet.erase("update_interval");
            changed = true;
        }
        if (!elsewhere.isEmpty())
            qCInfo(lcRuleSets).noquote() << "RuleSetHelper: rule sets left remote until refreshed, their files came from elsewhere: \""
                    + elsewhere.join(QStringLiteral("\", \"")) + u'"';
    } catch (const std::exception &e) {
        qCWarning(lcRuleSets).noquote() << "RuleSetHelper.rewriteRuleSets failed: " + QString::fromUtf8(e.what());
    }
    co_return changed;
}

QCoro::Task<> RuleSetHelper::refreshInBackground()
{
    try {
        co_await refreshIfDue(state().urls);
    } catch (...) {
        // A background refresh has nobody to tell; the next connection tries again.
    }
}

QCoro::Task<> RuleSetHelper::refreshIfDue(UrlMap map)
{
    if (map.empty())
        map = loadUrlMap();
    if (map.empty())
        co_return;
    auto &s = state();
    if (s.refreshing)
        co_return;
    s.refreshing = true;
    try {
        co_await refreshRuleSets(std::move(map));
    } catch (...) {
        state().refreshing = false;
        throw;
    }
    state().refreshing = false;
}

QCoro::Task<> RuleSetHelper::refreshRuleSets(UrlMap map)
{
    const std::optional<QString> dir = co_await ruleSetDir();
    if (!dir)
        co_return;
    PreferencesStore *prefs = preferences();
    const qint64 last = prefs ? prefs->getInt(kLastRefreshKey).value_or(0) : 0;
    const qint64 now = appClock().wallMillis();
    // A last time in the future (the clock was set back) does not hold the refresh off.
    if (last > 0 && now >= last && now - last < kRefreshIntervalMs)
        co_return;

    // A client of its own: the downloads must not hold or retire the API's connections.
    auto client = std::make_shared<SharedHttpClient>(std::function<void(SharedHttpClient &)>{}, kConnectTimeout);
    try {
        for (const auto &[name, url] : map) {
            // Past a limit the attempt is aborted, which ends the send or the body read.
            auto control = std::make_shared<AttemptControl>();
            Clock::TimerId limit = 0;
            try {
                const QUrl parsed(url, QUrl::StrictMode);
                if (!parsed.isValid() || parsed.scheme() != QLatin1String("https"))
                    continue;
                HttpRequest request{"GET", parsed, {}, std::nullopt, kBodyLimit};
                const QString etagKey = kEtagKeyPrefix + name;
                // The stored ETag is of the last copy downloaded under this name, which
                // may have come from another URL; it is sent only for this URL's own.
                const bool ownCopy = isValidRuleSetFile(filePath(*dir, name)) && recordSays(*dir, name, url);
                if (prefs && ownCopy) {
                    const auto etag = prefs->getString(etagKey);
                    if (etag && !etag->isEmpty())
                        request.headers.append({"if-none-match", etag->toUtf8()});
                }
                limit = appClock().schedule(kHeadTimeout, [control] { control->abort(); });
                auto sending = client->send(request, control);
                std::unique_ptr<HttpReply> reply = co_await sending;
                appClock().cancel(limit);
                if (reply->status() != 200) {
                    limit = 0;
                    continue;
                }
                limit = appClock().schedule(kBodyTimeout, [control] { control->abort(); });
                auto reading = reply->readAll();
                const QByteArray body = co_await reading;
                appClock().cancel(std::exchange(limit, 0));
                if (!hasMagic(body))
                    continue;
                if (!ownCopy && !forgetEtag(prefs, name))
                    continue;
                if (!installFile(*dir, name, QStringLiteral(".new"), body, url))
                    continue;
                if (!prefs)
                    continue;
                const QByteArray etag = reply->header("etag");
                if (hasSeveralValues(etag))
                    continue;
                if (etag.isEmpty())
                    prefs->remove(etagKey);
                else
                    prefs->setString(etagKey, QString::fromUtf8(etag));
            } catch (const std::exception &e) {
                // This file keeps its current copy; the next one follows.
                appClock().cancel(limit);
                qCInfo(lcRuleSets).noquote() << "RuleSetHelper: download of" << name << "failed:" << e.what();
            }
        }
    } catch (...) {
        client->close();
        throw;
    }
    client->close();
    if (prefs)
        prefs->setInt(kLastRefreshKey, appClock().wallMillis());
}

void RuleSetHelper::setDirSource(DirSource source)
{
    state().dirSource = std::move(source);
}

void RuleSetHelper::setPreferencesSource(PreferencesSource source)
{
    state().preferencesSource = std::move(source);
}

bool RuleSetHelper::isRefreshRunning()
{
    return state().refreshing;
}

void RuleSetHelper::resetForTests()
{
    state() = State{};
}
