/*
 * Reads and writes the referral, commission and wallet messages of the service. The fromJson
 * readers first insist on an object, then take optional fields with defaults and the others
 * through the require helpers, and report bad data by exception. Container readers call the reader
 * of their elements, so one malformed member or commission fails the whole answer. parseDomainList
 * is the exception: it skips what it cannot use.
 */
#include "referralmodels.h"

#include <QByteArrayView>

#include <algorithm>

using namespace json;

namespace {

std::string s(const QString &text)
{
    return text.toStdString();
}

void requireObject(const Json &data, const char *what)
{
    if (!data.is_object())
        throw FormatError(std::string(what) + " is not an object");
}

// A key that find does not report gives a null pointer, which the callers take as an empty list;
// only a value of another type raises.
const Json *listAt(const Json &data, const char *key)
{
    const Json *list = find(data, key);
    if (list && !list->is_array())
        throw FormatError(std::string("Field \"") + key + "\" is not a list");
    return list;
}

} // namespace

Json DownlineRequest::toJson() const
{
    Json out = Json::object();
    // The key is left out when no depth is set, so the request is then an empty object; a depth of
    // 2 gives {"depth": 2}.
    if (depth)
        out["depth"] = *depth;
    return out;
}

Referral Referral::fromJson(const Json &data)
{
    requireObject(data, "Referral");
    Referral r;
    r.id = asInt(data, "id");
    r.code = asText(data, "code");
    r.userId = textFormOr(data, "user_id");
    // Kept unset when absent, so toJson can leave the key out again and a referral without a
    // referrer stays distinct from one with an empty id.
    if (const Json *referrer = find(data, "referrer_id"))
        r.referrerId = textForm(*referrer);
    r.count = asInt(data, "count");
    r.commission = asInt(data, "commission");
    r.status = asText(data, "status", QStringLiteral("active"));
    r.createdAt = serverTimeOf(data, "created_at");
    r.updatedAt = serverTimeOf(data, "updated_at");
    return r;
}

Json Referral::toJson() const
{
    Json out = Json::object();
    out["id"] = id;
    out["code"] = s(code);
    out["user_id"] = s(userId);
    if (referrerId)
        out["referrer_id"] = s(*referrerId);
    out["count"] = count;
    out["commission"] = commission;
    out["status"] = s(status);
    out["created_at"] = writeTime(createdAt);
    out["updated_at"] = writeTime(updatedAt);
    return out;
}

Downline Downline::fromJson(const Json &data)
{
    requireObject(data, "Downline");
    Downline d;
    // Taken as the service states it and not compared with the number of lists read below.
    d.levels = asInt(data, "levels");
    if (const Json *levels = listAt(data, "downline")) {
        for (const auto &level : *levels) {
            std::vector<Referral> members;
            // A null level becomes an empty one instead of being skipped, because the position in
            // the list is the level. With [[a], null, [b]] the result has sizes 1, 0 and 1;
            // skipping would move b up one level.
            if (!level.is_null()) {
                if (!level.is_array())
                    throw FormatError(std::string("Downline level is not a list"));
                for (const auto &member : level)
                    members.push_back(Referral::fromJson(member));
            }
            d.downline.push_back(std::move(members));
        }
    }
    return d;
}

Json Downline::toJson() const
{
    // An empty level is written as [], so one that was read as null does not return to null.
    Json levelsOut = Json::array();
    for (const auto &level : downline) {
        Json members = Json::array();
        for (const auto &member : level)
            members.push_back(member.toJson());
        levelsOut.push_back(std::move(members));
    }
    // A braced list made up of pairs that start with a string becomes a JSON object; the other
    // writers here that return a braced Json rely on the same rule.
    return Json{{"levels", levels}, {"downline", std::move(levelsOut)}};
}

AffiliateInfo AffiliateInfo::fromJson(const Json &data)
{
    requireObject(data, "Affiliate information");
    // All seven keys are checked before any is read, so a missing one is reported by name and in
    // this order: without "tier" and "status", the message names "tier". This raises a plain
    // runtime_error, while a value of the wrong shape is left to the require helpers below.
    for (const char *key : {"id", "code", "tier", "total_count", "total_commission", "status", "created_at"})
        if (!find(data, key))
            throw std::runtime_error(std::string("API missing required field: ") + key);
    AffiliateInfo a;
    a.id = requireInt(data, "id");
    a.code = requireText(data, "code");
    a.tier = requireInt(data, "tier");
    a.totalCount = requireInt(data, "total_count");
    a.totalCommission = requireInt(data, "total_commission");
    a.status = requireText(data, "status");
    a.createdAt = parseServerTime(requireText(data, "created_at"));
    return a;
}

Json AffiliateInfo::toJson() const
{
    return Json{{"id", id},
                {"code", s(code)},
                {"tier", tier},
                {"total_count", totalCount},
                {"total_commission", totalCommission},
                {"status", s(status)},
                {"created_at", writeTime(createdAt)}};
}

Commission Commission::fromJson(const Json &data)
{
    requireObject(data, "Commission");
    Commission c;
    c.id = asInt(data, "id");
    c.affId = asInt(data, "aff_id");
    c.srcId = asInt(data, "src_id");
    c.amount = asInt(data, "amount");
    c.distance = asInt(data, "distance");
    c.createdAt = serverTimeOf(data, "created_at");
    return c;
}

Json Commission::toJson() const
{
    return Json{{"id", id},         {"aff_id", affId},       {"src_id", srcId},
                {"amount", amount}, {"distance", distance}, {"created_at", writeTime(createdAt)}};
}

CommissionList CommissionList::fromJson(const Json &data)
{
    requireObject(data, "Commission list");
    CommissionList l;
    // The total is the service's own figure; it is not derived from the list and may differ from
    // its length.
    l.total = asInt(data, "total");
    if (const Json *items = listAt(data, "commissions"))
        for (const auto &item : *items)
            l.commissions.push_back(Commission::fromJson(item));
    return l;
}

Json CommissionList::toJson() const
{
    Json items = Json::array();
    for (const auto &c : commissions)
        items.push_back(c.toJson());
    return Json{{"total", total}, {"commissions", std::move(items)}};
}

CommissionSummary CommissionSummary::fromJson(const Json &data)
{
    requireObject(data, "Commission summary");
    CommissionSummary c;
    if (const Json *byDistance = find(data, "by_distance")) {
        if (!byDistance->is_object())
            throw FormatError(std::string("Field \"by_distance\" is not an object"));
        // The number of keys is an upper bound, since two keys can stand for one level.
        c.byDistance.reserve(byDistance->size());
        for (auto it = byDistance->begin(); it != byDistance->end(); ++it) {
            bool ok = false;
            // The whole key must be a base 10 number: "2a" fails instead of counting as 2, and
            // "010" is level 10.
            const qint64 level = QByteArrayView(it.key().data(), qsizetype(it.key().size())).toLongLong(&ok);
            if (!ok)
                throw FormatError("Level is not a number: " + it.key());
            c.byDistance.emplace_back(level, intValue(it.value(), it.key().c_str()));
        }
        // By level; of two keys for one level ("1" and "01") the later stands.
        std::stable_sort(c.byDistance.begin(), c.byDistance.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        auto &levels = c.byDistance;
        // Compacts the sorted entries in place, keeping an entry only when the next one has
        // another level, so the last of each run stays. Levels 1, 1, 2 with cents 5, 7, 9 become
        // (1, 7) and (2, 9); kept ends at 2 and the resize drops the rest. This needs equal levels
        // side by side and in reading order, hence the stable sort before it. kept never passes i,
        // so no unread entry is overwritten.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < levels.size(); ++i)
            if (i + 1 == levels.size() || levels[i + 1].first != levels[i].first)
                levels[kept++] = levels[i];
        levels.resize(kept);
    }
    c.totalEarned = asInt(data, "total_earned");
    c.thisMonth = asInt(data, "this_month");
    c.totalCount = asInt(data, "total_count");
    c.totalCommission = asInt(data, "total_commission");
    return c;
}

Json CommissionSummary::toJson() const
{
    // One key per level of the map: appended, not looked up.
    Json byDistanceOut = Json::object();
    reserveMembers(byDistanceOut, byDistance.size());
    // Appending without a lookup depends on each level occurring once. fromJson ensures that, and
    // code that fills byDistance by hand must do so too, or the object gets a repeated key. A
    // level read from "01" is written as "1".
    for (const auto &[level, cents] : byDistance)
        appendMember(byDistanceOut, std::to_string(level), cents);
    return Json{{"total_earned", totalEarned},
                {"this_month", thisMonth},
                {"total_count", totalCount},
                {"total_commission", totalCommission},
                {"by_distance", std::move(byDistanceOut)}};
}

WalletTransactions WalletTransactions::fromJson(const Json &data)
{
    requireObject(data, "Wallet transactions");
    WalletTransactions w;
    w.walletId = requireText(data, "wallet_id");
    w.balance = requireInt(data, "balance");
    w.currency = requireText(data, "currency");
    if (const Json *items = listAt(data, "transactions")) {
        for (const auto &item : *items) {
            if (!item.is_object())
                throw FormatError(std::string("Transaction is not an object"));
            // Stored as raw JSON with no check beyond being an object, so code that reads a
            // transaction's fields has to allow for missing or odd values.
            w.transactions.push_back(item);
        }
    }
    return w;
}

WalletInfo WalletInfo::fromJson(const Json &data)
{
    requireObject(data, "Wallet");
    WalletInfo w;
    w.id = requireText(data, "id");
    w.balance = requireInt(data, "balance");
    // The presence of "clearing_balance" decides, not its amount: a 0 there is kept, and
    // "held_balance" is read only when the first key is not found.
    w.clearingBalance = find(data, "clearing_balance") ? asInt(data, "clearing_balance") : asInt(data, "held_balance");
    // Falls back to the full balance, so this must come after balance is read: with a balance of
    // 500 and no "available_balance", the result is 500.
    w.availableBalance = asInt(data, "available_balance", w.balance);
    if (const auto next = asOptionalText(data, "next_available_at"))
        w.nextAvailableAt = tryParseDate(*next);
    w.currency = requireText(data, "currency");
    w.status = requireText(data, "status");
    return w;
}

Json WithdrawRequest::toJson() const
{
    // All six keys are written even when their text is empty, unlike the optional depth of
    // DownlineRequest.
    return Json{{"name", s(name)}, {"account", s(account)}, {"address", s(address)},
                {"city", s(city)}, {"post", s(post)},       {"target_currency", s(targetCurrency)}};
}

// Accepts plain strings and objects with a "domain" string, mixed in one list, and never rejects
// the list for a bad item. From ["a ", {"domain": "b"}, 5, {"x": 1}] it returns a and b. Order and
// duplicates are kept, and a value that is not a list gives an empty result.
QStringList parseDomainList(const Json &value)
{
    QStringList out;
    if (!value.is_array())
        return out;
    for (const auto &item : value) {
        const Json *text = &item;
        if (item.is_object()) {
            auto it = item.find("domain");
            if (it == item.end())
                continue;
            text = &*it;
        }
        if (!text->is_string())
            continue;
        // Trimmed before the empty test, so a text of blanks alone is dropped too.
        const QString domain = QString::fromStdString(text->get<std::string>()).trimmed();
        if (!domain.isEmpty())
            out << domain;
    }
    return out;
}
