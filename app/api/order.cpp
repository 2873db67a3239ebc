/*
 * Moves orders between JSON, the app's variant maps and the struct. Both readers end in fromJson,
 * so a stored entry and a service answer follow the same defaults. toJson writes the keys that
 * fromJson reads, which lets a written order be read back, and orderFromEntry turns a failed
 * reading into no order.
 */
#include "order.h"

using namespace json;

namespace {

std::optional<DateTime> utcTimeOf(const Json &data, const char *key)
{
    const Json *value = find(data, key);
    if (!value)
        return std::nullopt;
    // The value goes to the parser as text whatever its JSON type, so a number is not rejected
    // here by type.
    return parseUtcTimestamp(textForm(*value));
}

} // namespace

Order Order::fromJson(const Json &data)
{
    if (!data.is_object())
        throw FormatError(std::string("Order is not an object"));
    Order order;
    order.id = textFormOr(data, "id");
    order.productId = textFormOr(data, "product_id");
    order.amount = asInt(data, "amount", 1);
    order.status = textFormOr(data, "status", QStringLiteral("pending"));
    // Anything but a list leaves the methods empty instead of raising, unlike a wrong "amount".
    if (const Json *methods = find(data, "payment_methods"); methods && methods->is_array()) {
        for (const Json &method : *methods)
            order.paymentMethods.append(textForm(method));
    }
    if (const Json *pk = find(data, "pk"))
        order.pk = textForm(*pk);
    order.createdAt = utcTimeOf(data, "created_at");
    order.updatedAt = utcTimeOf(data, "updated_at");
    return order;
}

Order Order::fromMap(const QVariantMap &map)
{
    return fromJson(fromVariant(map));
}

Json Order::toJson() const
{
    Json out = Json::object();
    out["id"] = toStd(id);
    out["product_id"] = toStd(productId);
    out["amount"] = amount;
    out["status"] = toStd(status);
    Json methods = Json::array();
    for (const QString &method : paymentMethods)
        methods.push_back(toStd(method));
    out["payment_methods"] = std::move(methods);
    if (pk)
        out["pk"] = toStd(*pk);
    if (createdAt)
        out["created_at"] = writeTime(createdAt->toUtc());
    if (updatedAt)
        out["updated_at"] = writeTime(updatedAt->toUtc());
    return out;
}

QString Order::toString() const
{
    // One arg call with four texts fills all places in a single pass, so an id that contains "%2"
    // is not filled in again.
    return QStringLiteral("Order(id: %1, productId: %2, amount: %3, status: %4)")
        .arg(id, productId, QString::number(amount), status);
}

std::optional<Order> orderFromEntry(const QVariantMap &entry)
{
    if (entry.isEmpty())
        return std::nullopt;
    // A reading failure must not leave this function, or one bad entry would raise into whoever
    // walks the list.
    try {
        return Order::fromMap(entry);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}
