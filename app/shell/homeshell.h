#pragma once
// The frame around the three main tabs: which tab is current, which layout the width
// asks for, and the tab switch. While a page is pushed over the shell the current tab
// stays the one beneath it, so its page (and the work it runs) lives on under the page.

#include "approuter.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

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
    // The tab of the uppermost shell entry in the router's stack; nullopt without one.
    static std::optional<int> shellTabIndex(const QVariantList &stack);

    explicit HomeShellModel(QObject *parent = nullptr);

    AppRouter *router() const { return m_router; }
    void setRouter(AppRouter *router);
    qreal width() const { return m_width; }
    void setWidth(qreal width);
    bool wide() const { return m_width >= kWideFrom; }
    int currentIndex() const { return m_currentIndex; }

    // The current tab does nothing; another one goes to its location.
    Q_INVOKABLE void select(int index);

Q_SIGNALS:
    void routerChanged();
    void widthChanged();
    void currentIndexChanged();
    // Emitted with the impulse a tab change asks of the haptics (none on the desktop).
    void hapticFeedback();

private:
    void followRouter();

    QPointer<AppRouter> m_router;
    qreal m_width = 0;
    int m_currentIndex = 0;
};
