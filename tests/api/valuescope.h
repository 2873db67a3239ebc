#pragma once
// A view context that hands the state objects in `values` to what is made under it, as
// the root view's scopes do. Its header goes into the sources of the tests that use it,
// for its meta-object.

#include "statescope.h"

#include <QObject>

class ValueScope final : public QObject, public StateScope
{
    Q_OBJECT
    Q_INTERFACES(StateScope)
public:
    using QObject::QObject;
    QObjectList scopeValues() const override { return values; }
    QObjectList values;
};
