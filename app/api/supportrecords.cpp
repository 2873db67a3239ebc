/*
 * Turns notice and ticket JSON into records, writes tickets and ticket requests back as JSON, and
 * answers questions about tickets in map form. The strict readers throw on a wrong kind and the
 * exception leaves SupportTicket::fromJson, except inside responsesOf, which catches it. The map
 * helpers build on parseTicketResponses: latestSupportReplyTime picks the newest reply from it,
 * ticketHasUnseenReply compares that with the last-seen time, and hasUnseenTicketReply asks this
 * for a list of tickets.
 */
#include "supportrecords.h"

#include "json.h"

#include "timeutil.h"

#include <QRegularExpression>

#include <stdexcept>

using namespace json;

namespace {

std::string s(const QString &text)
{
    return text.toStdString();
}

// A wrong kind is no format error of a date: it is reported as "Unexpected error: ".
[[noreturn]] void wrongKind(const char *record, const char *key, const char *expected)
{
    throw std::runtime_error(std::string(record) + " field \"" + key + "\" is not " + expected);
}

void requireObject(const Json &data, const char *record)
{
    if (!data.is_object())
        throw std::runtime_error(std::string(record) + " is not an object");
}

QString strictText(const Json &data, const char *record, const char *key, const QString &fallback)
{
    const Json *v = find(data, key);
    if (!v)
        return fallback;
    if (!v->is_string())
        wrongKind(record, key, "a text");
    return toQString(v->get<std::string>());
}

// Absent or null gives 0. Only whole-number JSON kinds pass: 3 is accepted, while 3.0 and "3"
// throw. A parsed nonnegative number is held as unsigned, hence the two reads.
qint64 strictInt(const Json &data, const char *record, const char *key)
{
    const Json *v = find(data, key);
    if (!v)
        return 0;
    if (!v->is_number_integer())
        wrongKind(record, key, "an integer");
    return v->is_number_unsigned() ? qint64(v->get<quint64>()) : v->get<qint64>();
}

// The value's text form for the date readers; none when absent or null.
std::optional<QString> timeText(const Json &data, const char *key)
{
    const Json *v = find(data, key);
    return v ? std::optional<QString>(textForm(*v)) : std::nullopt;
}

// The flag sets what an item that is no object costs: skipped when true, an exception when false.
// An object with a field of the wrong kind throws either way, from TicketMessage::fromJson.
std::vector<TicketMessage> messagesOf(const Json &list, bool skipNonObjects)
{
    std::vector<TicketMessage> out;
    for (const Json &item : list) {
        if (!item.is_object()) {
            if (skipNonObjects)
                continue;
            throw std::runtime_error("Ticket message is not an object");
        }
        out.push_back(TicketMessage::fromJson(item));
    }
    return out;
}

// The conversation of "responses": a list, or the JSON text of one. A conversation
// that cannot be read leaves the ticket without messages, never the answer failed.
std::optional<std::vector<TicketMessage>> responsesOf(const Json &data)
{
    const Json *value = find(data, "responses");
    if (!value)
        return std::vector<TicketMessage>();
    // Messages go through the same throwing readers as the ticket. Catching here keeps one bad
    // message from failing the ticket, at the price of the whole conversation: of three messages
    // with one numeric "txt", none is kept.
    try {
        if (value->is_string() && !value->get<std::string>().empty()) {
            // The conversation text comes from the service: bounded like any answer.
            const std::optional<Json> decoded = json::parseBounded(value->get<std::string>());
            if (!decoded || !decoded->is_array())
                return std::vector<TicketMessage>();
            return messagesOf(*decoded, false);
        }
        if (value->is_array())
            return messagesOf(*value, true);
    } catch (const std::exception &) {
        return std::vector<TicketMessage>();
    }
    // Reached by an empty text, a number, a boolean or an object. An absent or null value, or text
    // that does not decode to a list, has already returned an empty list instead.
    return std::nullopt;
}

// A text that is JSON, as a QVariant; invalid when it is none.
QVariant decodedText(const QString &text)
{
    const std::optional<Json> decoded = json::parseBounded(text);
    if (!decoded)
        return {};
    return toVariant(*decoded);
}

bool isPresent(const QVariant &value)
{
    return value.isValid() && !value.isNull();
}

} // namespace

// A value that is no object gives the default notice, whose empty id makes isValid false; no
// exception is thrown for it.
Notice Notice::fromJson(const Json &data)
{
    Notice n;
    if (!data.is_object())
        return n;
    n.id = textFormOr(data, "id");
    n.title = textFormOr(data, "title");
    n.content = textFormOr(data, "content");
    n.status = textFormOr(data, "status", QStringLiteral("published"));
    // An unreadable creation date becomes the epoch, while an absent one leaves the field at its
    // default. An unreadable update date leaves updatedAt none.
    if (const auto text = timeText(data, "created_at"))
        n.createdAt = tryParseDate(*text).value_or(DateTime::fromMicros(0));
    if (const auto text = timeText(data, "updated_at"))
        n.updatedAt = tryParseDate(*text);
    // Only a JSON true marks the notice read; 1 or "true" leaves it unread.
    const Json *read = find(data, "is_read");
    n.isRead = read && read->is_boolean() && read->get<bool>();
    return n;
}

Notice Notice::fromMap(const QVariantMap &map)
{
    return fromJson(fromVariant(map));
}

Notice Notice::markedRead() const
{
    Notice copy = *this;
    copy.isRead = true;
    return copy;
}

TicketMessage TicketMessage::fromJson(const Json &data)
{
    requireObject(data, "Ticket message");
    TicketMessage m;
    m.from = strictText(data, "Ticket message", "from", QStringLiteral("user"));
    m.time = parseTicketTime(timeText(data, "time"));
    m.txt = strictText(data, "Ticket message", "txt", QString());
    return m;
}

Json TicketMessage::toJson() const
{
    Json out = Json::object();
    out["from"] = s(from);
    out["time"] = writeTime(time);
    out["txt"] = s(txt);
    return out;
}

SupportTicket SupportTicket::fromJson(const Json &data)
{
    requireObject(data, "Ticket");
    SupportTicket t;
    t.id = strictInt(data, "Ticket", "id");
    t.userId = textFormOr(data, "user_id");
    t.subject = strictText(data, "Ticket", "subject", QString());
    t.content = strictText(data, "Ticket", "content", QString());
    t.status = strictText(data, "Ticket", "status", QStringLiteral("open"));
    t.responses = responsesOf(data);
    t.createdAt = parseServerTime(timeText(data, "created_at"));
    t.updatedAt = parseServerTime(timeText(data, "updated_at"));
    return t;
}

Json SupportTicket::toJson() const
{
    Json out = Json::object();
    out["id"] = id;
    out["user_id"] = s(userId);
    out["subject"] = s(subject);
    out["content"] = s(content);
    out["status"] = s(status);
    Json messages = Json::array();
    // A conversation that is none is written as [] like an empty one, so readers of this form
    // cannot tell the two apart.
    if (responses) {
        for (const TicketMessage &m : *responses)
            messages.push_back(m.toJson());
    }
    out["responses"] = std::move(messages);
    out["created_at"] = writeTime(createdAt);
    out["updated_at"] = writeTime(updatedAt);
    return out;
}

Json TicketCreateRequest::toJson() const
{
    Json out = Json::object();
    out["subject"] = s(subject);
    out["content"] = s(content);
    return out;
}

Json TicketReplyRequest::toJson() const
{
    Json out = Json::object();
    out["response"] = s(response);
    return out;
}

QVariantList parseTicketResponses(const QVariantMap &ticket)
{
    QVariant value = ticket.value(QStringLiteral("responses"));
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text.trimmed().isEmpty())
            return {};
        // Text that does not decode gives an invalid variant, which the list check below turns
        // into an empty result.
        value = decodedText(text);
    }
    if (value.typeId() != QMetaType::QVariantList)
        return {};
    QVariantList out;
    for (const QVariant &item : value.toList()) {
        if (item.typeId() == QMetaType::QVariantMap)
            out.append(item);
    }
    return out;
}

std::optional<DateTime> latestSupportReplyTime(const QVariantMap &ticket)
{
    std::optional<DateTime> latest;
    for (const QVariant &item : parseTicketResponses(ticket)) {
        const QVariantMap message = item.toMap();
        const QVariant from = message.value(QStringLiteral("from"));
        // A message without a sender counts as the user's, matching the "user" default of
        // TicketMessage::fromJson. Lower-casing makes "User" the user too.
        if (!isPresent(from) || from.toString().toLower() == QLatin1String("user"))
            continue;
        const QVariant time = message.value(QStringLiteral("time"));
        const auto at = parseUtcTimestamp(isPresent(time) ? std::optional<QString>(time.toString()) : std::nullopt);
        // Times that cannot be read are passed over. Replies at 10:00, 12:00 and 11:00 give 12:00.
        if (at && (!latest || *at > *latest))
            latest = at;
    }
    return latest;
}

QString ticketIdText(const QVariantMap &ticket)
{
    const QVariant id = ticket.value(QStringLiteral("id"));
    return isPresent(id) ? id.toString() : QString();
}

QString stripTicketDeviceFooter(const QString &text)
{
    // \z is the end of the whole text: "$" would also match before a final line break.
    static const QRegularExpression footer(QStringLiteral("\n\n---\nDevice: [^\n]*\\z"));
    // Only a footer that closes the text matches, since the device part may not cross a line
    // break. With a further line after it, the text comes back unchanged.
    const QRegularExpressionMatch match = footer.match(text);
    if (!match.hasMatch())
        return text;
    QString out = text;
    out.remove(match.capturedStart(), match.capturedLength());
    return out;
}

int userRepliesWithText(const QVariantMap &ticket, const QString &text)
{
    int count = 0;
    for (const QVariant &item : parseTicketResponses(ticket)) {
        const QVariantMap message = item.toMap();
        const QVariant from = message.value(QStringLiteral("from"));
        const bool own = !isPresent(from) || from.toString() == QLatin1String("user");
        // Only the stored text is trimmed, so the caller must pass text without outer blanks or
        // nothing matches.
        if (own && message.value(QStringLiteral("txt")).toString().trimmed() == text)
            ++count;
    }
    return count;
}

bool ticketHasUnseenReply(const QVariantMap &ticket, const QMap<QString, QString> &lastSeen)
{
    // Any other status ends the check before the times are looked at, so a newer reply alone does
    // not count.
    if (ticket.value(QStringLiteral("status")).toString().toLower() != QLatin1String("admin_responded"))
        return false;
    const QString id = ticketIdText(ticket);
    if (id.isEmpty())
        return false;
    const auto seenEntry = lastSeen.constFind(id);
    const auto seen = seenEntry == lastSeen.cend() ? std::nullopt : parseUtcTimestamp(*seenEntry);
    // No entry and an entry that cannot be read both count as never seen, even when no reply has a
    // readable time.
    if (!seen)
        return true;
    const auto latest = latestSupportReplyTime(ticket);
    // Strictly later: with 10:00 last seen, a reply at 10:00 is seen and one at 10:01 is not.
    // Without a dated reply the answer is false.
    return latest && *seen < *latest;
}

bool hasUnseenTicketReply(const std::optional<QVariantList> &tickets, const QMap<QString, QString> &lastSeen)
{
    // No ticket list at all gives false, like an empty one.
    if (!tickets)
        return false;
    for (const QVariant &ticket : *tickets) {
        if (ticketHasUnseenReply(ticket.toMap(), lastSeen))
            return true;
    }
    return false;
}
