#pragma once
// The records of the notice and support routes, and the ticket helpers that decide
// whether a support reply waits unseen. Notices are read leniently: every field is
// taken as text or as a date that may be missing. Tickets are strict about kinds: a
// field of the wrong kind fails the whole answer (the request pipeline reports it as
// "Unexpected error: ..."), an unreadable ticket time too (as a format error), while
// an unreadable conversation only empties that ticket's messages.

#include "json.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <vector>

// A notice published by the service's administrators. Built only from an answer.
class Notice
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString content MEMBER content)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(bool isRead MEMBER isRead)

public:
    QString id;
    QString title;
    QString content;
    QString status = QStringLiteral("published");
    DateTime createdAt;
    std::optional<DateTime> updatedAt;
    bool isRead = false;

    static Notice fromJson(const Json &data);
    static Notice fromMap(const QVariantMap &map);
    // Only notices with an id, a title and a content are listed.
    bool isValid() const { return !id.isEmpty() && !title.isEmpty() && !content.isEmpty(); }
    bool isUnread() const { return !isRead; }
    Notice markedRead() const;
};
Q_DECLARE_METATYPE(Notice)

// One message of a ticket's conversation; "from" is "user" for the user's own.
struct TicketMessage
{
    QString from = QStringLiteral("user");
    DateTime time;
    QString txt;

    static TicketMessage fromJson(const Json &data);
    Json toJson() const;
};

struct SupportTicket
{
    qint64 id = 0;
    QString userId;
    QString subject;
    QString content;
    QString status = QStringLiteral("open");
    // None when "responses" held something that is no conversation at all.
    std::optional<std::vector<TicketMessage>> responses;
    DateTime createdAt;
    DateTime updatedAt;

    static SupportTicket fromJson(const Json &data);
    // The form tickets travel in between the API layer, the screens and the cache.
    Json toJson() const;
};

struct TicketCreateRequest
{
    QString subject;
    QString content;
    Json toJson() const;
};

struct TicketReplyRequest
{
    QString response;
    Json toJson() const;
};

// The helpers below read tickets in their map form (SupportTicket::toJson, or as
// cached) and a last-seen map from ticket id text to an ISO-8601 time text.

// The map items of a ticket's "responses": a list, or the JSON text of one; anything
// unreadable gives none.
QVariantList parseTicketResponses(const QVariantMap &ticket);
// The latest time of a message not from "user"; of equal times the first.
std::optional<DateTime> latestSupportReplyTime(const QVariantMap &ticket);
QString ticketIdText(const QVariantMap &ticket);
// A ticket's text without the device footer older clients put under it.
QString stripTicketDeviceFooter(const QString &text);
// How many of the ticket's responses are the user's own (no "from", or "user") with
// text, trimmed.
int userRepliesWithText(const QVariantMap &ticket, const QString &text);
// Answered by support ("admin_responded") with a reply later than the one last seen,
// or never seen at all.
bool ticketHasUnseenReply(const QVariantMap &ticket, const QMap<QString, QString> &lastSeen);
bool hasUnseenTicketReply(const std::optional<QVariantList> &tickets, const QMap<QString, QString> &lastSeen);
