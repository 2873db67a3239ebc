/*
 * Finds app-wide objects by climbing from a view object through its ancestors. findScopeValue
 * drives the walk with ancestorOf and asks each StateScope it meets for its values; the three
 * lookups at the end differ only in the test they pass, two by class and one by member names
 * through offersMembers. Nothing is cached, so each call walks again from its context.
 */
#include "statescope.h"

#include "apiprovider.h"
#include "appdatastore.h"

#include <QMetaObject>
#include <QQuickItem>

namespace {

const QObject *ancestorOf(const QObject *object)
{
    // Visual parents first: items built by a view (stack pages, delegates) hang below
    // their view only through parentItem.
    if (const auto *item = qobject_cast<const QQuickItem *>(object)) {
        if (QQuickItem *parent = item->parentItem())
            return parent;
    }
    // Reached by non-visual objects and by items without a visual parent, so the walk goes on
    // through QObject ownership.
    return object->parent();
}

} // namespace

QObject *findScopeValue(const QObject *context, const std::function<bool(QObject *)> &accepts)
{
    for (const QObject *at = context; at != nullptr; at = ancestorOf(at)) {
        const auto *scope = qobject_cast<const StateScope *>(at);
        if (scope == nullptr)
            continue;
        for (QObject *value : scope->scopeValues()) {
            if (value != nullptr && accepts(value))
                return value;
        }
    }
    return nullptr;
}

bool offersMembers(const QObject *object, std::initializer_list<const char *> members)
{
    const QMetaObject *meta = object->metaObject();
    for (const char *name : members) {
        if (meta->indexOfProperty(name) >= 0)
            continue;
        // Methods are compared by bare name, so any overload counts, inherited ones included.
        bool found = false;
        for (int i = 0; i < meta->methodCount() && !found; ++i)
            found = meta->method(i).name() == name;
        if (!found)
            return false;
    }
    return true;
}

ApiProvider *apiProviderOf(const QObject *context)
{
    // The cast holds because the predicate accepted the value by qobject_cast; a null result stays
    // null.
    return static_cast<ApiProvider *>(
        findScopeValue(context, [](QObject *v) { return qobject_cast<ApiProvider *>(v) != nullptr; }));
}

AppDataStore *appDataStoreOf(const QObject *context)
{
    return static_cast<AppDataStore *>(
        findScopeValue(context, [](QObject *v) { return qobject_cast<AppDataStore *>(v) != nullptr; }));
}

QObject *zelProviderOf(const QObject *context)
{
    return findScopeValue(context, [](QObject *v) {
        // toggle is a coroutine, which the meta-object cannot list.
        return offersMembers(v, {"status", "statusColor", "logLines", "clearLogs"});
    });
}
