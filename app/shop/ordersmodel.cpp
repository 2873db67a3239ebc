#include "ordersmodel.h"

#include "applocalizations.h"
#include "money.h"
#include "order.h"
#include "orderstatus.h"
#include "producthelper.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kCompleted = u"completed"_s;
const QString kPending = u"pending"_s;

// The value's text form; none for a missing or null value.
std::optional<QString> textAt(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toString();
}

QString statusOf(const QVariantMap &order)
{
    return order.value(u"status"_s).toString();
}

} // namespace

std::optional<QVariantMap> findProductById(const QVariantList &products, const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    for (const QVariant &p : products) {
        const QVariantMap product = p.toMap();
        if (textAt(product, u"id"_s) == id)
            return product;
    }
    return QVariantMap();
}

QString productDisplayName(const AppLocalizations &catalogue, const QVariantMap &product)
{
    if (product.isEmpty())
        return {};
    const QString name = textAt(product, u"name"_s).value_or(QString());
    if (!name.isEmpty())
        return ProductHelper::getProductName(catalogue, name);
    if (ProductHelper::numberAt(product, u"period"_s) == 730.0)
        return ProductHelper::getProductName(catalogue, u"2 Year"_s);
    return {};
}

QString orderProductName(const AppLocalizations &catalogue, const QVariantMap &order, const QVariantList &products)
{
    const auto product = findProductById(products, textAt(order, u"product_id"_s));
    return product && !product->isEmpty() ? productDisplayName(catalogue, *product) : QString();
}

double orderPrice(const QVariantMap &order, const QVariantList &products)
{
    const double quantity = ProductHelper::numberAt(order, u"amount"_s).value_or(1);
    const auto product = findProductById(products, textAt(order, u"product_id"_s));
    if (!product || product->isEmpty())
        return 0;
    return ProductHelper::numberAt(*product, u"price"_s).value_or(0) * quantity;
}

QString relativeTimeText(const std::optional<DateTime> &time)
{
    if (!time)
        return {};
    const auto age = timeSince(time->toUtc());
    if (age.count() < 0)
        return u"Just now"_s;
    const qint64 days = age / 24h;
    if (days == 0) {
        if (const qint64 hours = age / 1h; hours != 0)
            return u"%1 hours ago"_s.arg(hours);
        if (const qint64 minutes = age / 1min; minutes != 0)
            return u"%1 min ago"_s.arg(minutes);
        return u"Just now"_s;
    }
    if (days == 1)
        return u"Yesterday"_s;
    if (days < 7)
        return u"%1 days ago"_s.arg(days);
    const DateTime::Fields f = time->toUtc().fields();
    return u"%1/%2/%3"_s.arg(f.day).arg(f.month).arg(f.year);
}

OrdersArea ordersArea(bool loading, bool hasOrders, bool hasError, bool hasFilteredOrders)
{
    if (loading && !hasOrders)
        return OrdersArea::loading;
    if (hasError)
        return OrdersArea::error;
    if (!hasFilteredOrders)
        return OrdersArea::empty;
    return OrdersArea::list;
}

QString ordersAreaName(OrdersArea area)
{
    switch (area) {
    case OrdersArea::loading:
        return u"loading"_s;
    case OrdersArea::error:
        return u"error"_s;
    case OrdersArea::empty:
        return u"empty"_s;
    case OrdersArea::list:
        break;
    }
    return u"list"_s;
}

OrdersModel buildOrdersModel(const AppLocalizations &catalogue, const QVariantList &orders,
                             const QVariantList &filtered, const QVariantList &products, const QColor &onSurface)
{
    OrdersModel model;
    model.orderCount = int(orders.size());
    for (const QVariant &o : orders) {
        const QVariantMap order = o.toMap();
        const QString status = statusOf(order);
        if (status == kPending) {
            ++model.pendingCount;
        } else if (status == kCompleted) {
            ++model.completedCount;
            model.totalSpent += orderPrice(order, products);
        }
    }
    model.cards.reserve(filtered.size());
    for (const QVariant &o : filtered) {
        const QVariantMap entry = o.toMap();
        const std::optional<Order> order = orderFromEntry(entry);
        if (!order)
            continue;
        const auto style = orderStatusStyle(order->status);
        model.cards.append(QVariantMap{
            {u"entry"_s, entry},
            {u"id"_s, order->id},
            {u"productName"_s, orderProductName(catalogue, entry, products)},
            {u"age"_s, relativeTimeText(order->createdAt)},
            {u"status"_s, order->status},
            {u"statusLabel"_s, orderStatusLabel(catalogue, order->status)},
            {u"statusColor"_s, orderStatusColor(order->status, onSurface)},
            {u"styled"_s, style.has_value()},
            {u"icon"_s, orderStatusIcon(order->status)},
            {u"priceText"_s, formatAudCents(orderPrice(entry, products))},
        });
    }
    return model;
}

QVariantMap orderDetail(const AppLocalizations &catalogue, const QVariantMap &order, const QVariantList &products)
{
    const QString status = textAt(order, u"status"_s).value_or(QString());
    QVariantMap detail{
        {u"orderId"_s, textAt(order, u"id"_s).value_or(QString())},
        {u"statusLabel"_s, orderStatusLabel(catalogue, status)},
        {u"quantity"_s, textAt(order, u"amount"_s).value_or(QString())},
        {u"productName"_s, orderProductName(catalogue, order, products)},
        {u"productId"_s, textAt(order, u"product_id"_s).value_or(QString())},
        {u"action"_s, status == kPending ? u"cancel"_s : u"close"_s},
    };
    if (const auto created = textAt(order, u"created_at"_s))
        detail.insert(u"created"_s, relativeTimeText(parseUtcTimestamp(*created)));
    return detail;
}
