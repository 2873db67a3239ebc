/*
 * Turns raw order and product maps into what the orders screen shows: totals, cards, the area to
 * display and the detail of one order. Maps are read through helpers that treat a missing or null
 * value as absent, and ids are compared as text. buildOrdersModel() resolves products through an
 * index built once per call, while the single-order functions scan the product list; both share
 * the same naming and pricing helpers, so a card and a detail agree.
 */
#include "ordersmodel.h"

#include "applocalizations.h"
#include "money.h"
#include "order.h"
#include "orderstatus.h"
#include "producthelper.h"

#include <QHash>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kCompleted = u"completed"_s;
const QString kPending = u"pending"_s;

// The value's text form; none for a missing or null value.
std::optional<QString> textAt(const QVariantMap &map, const QString &key)
{
    // A value of another type is converted, so a numeric id 12 matches the text "12". An empty
    // string counts as present.
    const QVariant v = map.value(key);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toString();
}

QString statusOf(const QVariantMap &order)
{
    return order.value(u"status"_s).toString();
}

// What the shop charged for one of the product: its display price (the record's own, or
// the pricing rule's for the plan), else its list price.
double unitPriceOf(const QVariantMap &product)
{
    // The order matters: a display price in the record overrides the one derived from the plan
    // name, and the list price is the last resort. With none of them the price is 0.
    if (const auto display = ProductHelper::numberAt(product, u"displayPrice"_s))
        return *display;
    if (const auto display = ProductHelper::displayPriceFor(textAt(product, u"name"_s)))
        return double(*display);
    return ProductHelper::numberAt(product, u"price"_s).value_or(0);
}

// The products by id, each named and priced once, the first of an id winning as in
// findProductById: a model of thousands of orders looks each one up in one step.
class ProductIndex
{
public:
    // Names and prices are worked out here, so later lookups only read. A product without an id is
    // left out, since no order could refer to it.
    ProductIndex(const AppLocalizations &catalogue, const QVariantList &products)
    {
        for (const QVariant &p : products) {
            const QVariantMap product = p.toMap();
            const auto id = textAt(product, u"id"_s);
            if (!id || m_facts.contains(*id))
                continue;
            m_facts.insert(*id, Facts{productDisplayName(catalogue, product), unitPriceOf(product)});
        }
    }
    QString name(const QVariantMap &order) const
    {
        const Facts *f = find(order);
        return f ? f->name : QString();
    }
    // Unit price times the order's amount, taking 1 when the amount is absent: 1999 cents at
    // amount 2 gives 3998. An unknown product gives 0.
    double price(const QVariantMap &order) const
    {
        const Facts *f = find(order);
        return f ? f->price * ProductHelper::numberAt(order, u"amount"_s).value_or(1) : 0;
    }

private:
    struct Facts
    {
        QString name;
        double price = 0;
    };
    // The pointer leads into m_facts and stays valid because the hash isn't changed after
    // construction.
    const Facts *find(const QVariantMap &order) const
    {
        const auto id = textAt(order, u"product_id"_s);
        if (!id)
            return nullptr;
        const auto it = m_facts.constFind(*id);
        return it == m_facts.cend() ? nullptr : &*it;
    }
    QHash<QString, Facts> m_facts;
};

} // namespace

// Has three outcomes: nullopt when there is no id to search for, an empty map when no product
// matches, and otherwise the first match. Callers must test for both the missing and the empty
// result.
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
    // A product without a name can still be identified by its period: exactly 730 is named as the
    // "2 Year" plan. Any other period leaves the name empty.
    if (ProductHelper::numberAt(product, u"period"_s) == 730.0)
        return ProductHelper::getProductName(catalogue, u"2 Year"_s);
    return {};
}

QString orderProductName(const AppLocalizations &catalogue, const QVariantMap &order, const QVariantList &products)
{
    const auto product = findProductById(products, textAt(order, u"product_id"_s));
    return product && !product->isEmpty() ? productDisplayName(catalogue, *product) : QString();
}

// Computes the same figure as ProductIndex::price() with a linear scan, which suits a single
// order. An order whose product can't be found costs 0.
double orderPrice(const QVariantMap &order, const QVariantList &products)
{
    const double quantity = ProductHelper::numberAt(order, u"amount"_s).value_or(1);
    const auto product = findProductById(products, textAt(order, u"product_id"_s));
    if (!product || product->isEmpty())
        return 0;
    return unitPriceOf(*product) * quantity;
}

// Works on elapsed time, not calendar days, and each division drops the remainder. 150 minutes
// gives "2 hours ago", 30 hours gives "Yesterday" and 80 hours gives "3 days ago"; from 7 full
// days on, the date is shown.
QString relativeTimeText(const std::optional<DateTime> &time)
{
    if (!time)
        return {};
    const auto age = timeSince(time->toUtc());
    // A time in the future has to be caught before the divisions: minus 30 minutes is 0 days and 0
    // hours, and would otherwise read "-30 min ago".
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
    // The date is in UTC, as day/month/year without leading zeros, such as 5/3/2024 for 5 March.
    const DateTime::Fields f = time->toUtc().fields();
    return u"%1/%2/%3"_s.arg(f.day).arg(f.month).arg(f.year);
}

OrdersArea ordersArea(const LoadMark &orders, bool hasOrders, bool hasFilteredOrders)
{
    switch (loadStateOf(orders, hasOrders)) {
    case LoadState::loading:
        return OrdersArea::loading;
    case LoadState::failed:
        return OrdersArea::failed;
    case LoadState::empty:
        return OrdersArea::empty;
    case LoadState::list:
        break;
    }
    // Orders exist at this point, but a filter that matches none of them still shows the empty
    // area.
    return hasFilteredOrders ? OrdersArea::list : OrdersArea::empty;
}

QString ordersAreaName(OrdersArea area)
{
    switch (area) {
    case OrdersArea::loading:
        return u"loading"_s;
    case OrdersArea::failed:
        return u"failed"_s;
    case OrdersArea::empty:
        return u"empty"_s;
    case OrdersArea::list:
        break;
    }
    return u"list"_s;
}

// The counts and the total come from all orders, the cards only from the filtered ones, so
// changing the filter leaves the summary as it is.
OrdersModel buildOrdersModel(const AppLocalizations &catalogue, const QVariantList &orders,
                             const QVariantList &filtered, const QVariantList &products, const QColor &onSurface)
{
    OrdersModel model;
    const ProductIndex index(catalogue, products);
    model.orderCount = int(orders.size());
    for (const QVariant &o : orders) {
        const QVariantMap order = o.toMap();
        const QString status = statusOf(order);
        if (status == kPending) {
            ++model.pendingCount;
        } else if (status == kCompleted) {
            ++model.completedCount;
            // Only completed orders count as spent; pending ones and those of any other status add
            // nothing.
            model.totalSpent += index.price(order);
        }
    }
    const bool pricesKnown = !products.isEmpty();
    // Without products each price comes out as 0, so a total over completed orders would be
    // meaningless. With no completed orders the total is truly 0 and is known even then.
    model.totalSpentKnown = pricesKnown || model.completedCount == 0;
    // A list holds a handful of status texts: each is labelled and styled once.
    struct Look
    {
        QString label;
        QColor color;
        bool styled = false;
        QString icon;
    };
    QHash<QString, Look> looks;
    model.cards.reserve(filtered.size());
    for (const QVariant &o : filtered) {
        const QVariantMap entry = o.toMap();
        const std::optional<Order> order = orderFromEntry(entry);
        // An entry that doesn't yield an Order gets no card, so there can be fewer cards than
        // filtered entries.
        if (!order)
            continue;
        // The iterator is used up within this pass, before another insert could invalidate it.
        auto look = looks.constFind(order->status);
        if (look == looks.cend()) {
            look = looks.insert(order->status, Look{orderStatusLabel(catalogue, order->status),
                                                    orderStatusColor(order->status, onSurface),
                                                    orderStatusStyle(order->status).has_value(),
                                                    orderStatusIcon(order->status)});
        }
        // The whole entry travels with the card. Name and price are looked up from that raw map,
        // and the price becomes a dash while no products are loaded.
        model.cards.append(QVariantMap{
            {u"entry"_s, entry},
            {u"id"_s, order->id},
            {u"productName"_s, index.name(entry)},
            {u"age"_s, relativeTimeText(order->createdAt)},
            {u"status"_s, order->status},
            {u"statusLabel"_s, look->label},
            {u"statusColor"_s, look->color},
            {u"styled"_s, look->styled},
            {u"icon"_s, look->icon},
            {u"priceText"_s, pricesKnown ? formatAudCents(index.price(entry)) : u"\u2014"_s},
        });
    }
    return model;
}

// Missing fields become empty strings, so these keys are always present. Only "created" is left
// out, when the order has no created_at value.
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
