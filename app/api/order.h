#pragma once
// One purchase of a membership product as the service records it, read from the answers
// of the order routes and written back into the map form the app keeps its order list
// in. Two orders are the same order when their ids are equal, whatever else changed.

#include "json.h"
#include "timeutil.h"

#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

struct Order
{
    QString id;
    QString productId;
    qint64 amount = 1;
    QString status = QStringLiteral("pending");
    QStringList paymentMethods;
    std::optional<QString> pk;
    std::optional<DateTime> createdAt;
    std::optional<DateTime> updatedAt;

    // Missing and null keys take the defaults; ids are read in text form, so a number
    // becomes its decimal text. Raises FormatError for data that is not an object and
    // for an "amount" that is present but not an integer. Times without a zone are UTC;
    // an unreadable time is none.
    static Order fromJson(const Json &data);
    // The same reading of a map of the app's order list.
    static Order fromMap(const QVariantMap &map);
    // "id", "product_id", "amount", "status", "payment_methods", then "pk" and the times
    // only when set, the times as UTC ISO-8601 texts ending in "Z".
    Json toJson() const;
    // Order(id: …, productId: …, amount: …, status: …)
    QString toString() const;

    friend bool operator==(const Order &a, const Order &b) { return a.id == b.id; }
};

inline size_t qHash(const Order &order, size_t seed = 0) noexcept
{
    return qHash(order.id, seed);
}

// An entry of the order list as an order; none for an empty entry or one that does not
// read as an order, which the list then does not show.
std::optional<Order> orderFromEntry(const QVariantMap &entry);
