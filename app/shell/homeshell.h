#pragma once
// The frame around the three main tabs: which tab is current, which layout the width
// asks for, and the tab switch.

#include "approuter.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class HomeShellModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppRouter *router READ router WRITE setRouter NOTIFY routerChanged)
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(bool wide READ wide NOTIFY widthChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)

public:
    static constexpr qreal kWideFrom = 960;
    static const QStringList &tabLocations();
    // "/shop…" is the Shop tab, "/profile…" the Profile tab, anything else the Dashboard.
    static int tabIndexForPath(const QString &path);

    explicit HomeShellModel(QObject *parent = nullptr);

    AppRouter *router() const { return m_router; }
    void setRouter(AppRouter *router);
    qreal width() const { return m_width; }
    void setWidth(qreal width);
    bool wide() const { return m_width >= kWideFrom; }
    int currentIndex() const;

    // The current tab does nothing; another one goes to its location.
    Q_INVOKABLE void select(int index);

Q_SIGNALS:
    void routerChanged();
    void widthChanged();
    void currentIndexChanged();
    // The platform's light tap feedback; nothing on the desktop.
    void hapticFeedback();

private:
    QPointer<AppRouter> m_router;
    qreal m_width = 0;
};
