#pragma once
// Navigation by location for the modules below the shell, which cannot name the router:
// a screen or controller is handed the app's navigator and goes, pushes and pops through
// it. A pushed page's result is awaitable from C++ and watchable from QML:
//     const QVariant registered = co_await *navigator->push(u"/register?from=purchase"_s);

#include "views/dialogresult.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class Navigator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The app's navigator is the router of the root view")
    Q_PROPERTY(bool canPop READ canPop NOTIFY canPopChanged)

public:
    using QObject::QObject;

    // Replaces the page stack with the one for location; the pages that leave complete
    // their results with null.
    Q_INVOKABLE virtual void go(const QString &location) = 0;
    // Stacks location's page on top. The result completes with the value the page is
    // popped with, or null when it leaves any other way (or never shows). It belongs to
    // the navigator and is deleted soon after it completes: await it, or watch finished.
    Q_INVOKABLE virtual DialogResult *push(const QString &location) = 0;
    // Closes the top page with value; nothing when it is the last page.
    Q_INVOKABLE virtual void pop(const QVariant &value = QVariant()) = 0;
    virtual bool canPop() const = 0;

Q_SIGNALS:
    void canPopChanged();
};
