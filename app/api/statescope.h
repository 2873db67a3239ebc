#pragma once
// The view ancestors that hand app-wide state objects to their subtree (the root view's
// scopes), and the lookups that screens use to find them. A lookup walks the ancestors
// of a context outward, looks only at scopes, and takes the first value that qualifies.

#include <QObject>
#include <QObjectList>

#include <functional>

class AppDataStore;
class ApiProvider;

class StateScope
{
public:
    virtual ~StateScope() = default;
    // The values this scope provides, innermost first; absent ones are left out.
    virtual QObjectList scopeValues() const = 0;
};

#define StateScope_iid "com.ombrask.vantorel.StateScope"
Q_DECLARE_INTERFACE(StateScope, StateScope_iid)

// The first provided value above context (context included) that accepts; nullptr when
// none does. Read-only: the caller is not subscribed to anything.
QObject *findScopeValue(const QObject *context, const std::function<bool(QObject *)> &accepts);

// True when the object's meta-object offers every named property or method.
bool offersMembers(const QObject *object, std::initializer_list<const char *> members);

ApiProvider *apiProviderOf(const QObject *context);
AppDataStore *appDataStoreOf(const QObject *context);
// The VPN state object, found by the members the screens call on it.
QObject *zelProviderOf(const QObject *context);
