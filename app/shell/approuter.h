#pragma once
// The app's single router: the route table, the home shell around the three tabs, the
// entry guard, and the page stack that the root view's PageStack follows. Going to a
// location replaces the stack; pushing one stacks a page on top, whose result completes
// when it leaves.

#include "navigator.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AppRouter : public Navigator
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The router belongs to the app root")
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    Q_PROPERTY(int depth READ depth NOTIFY locationChanged)

public:
    enum class Transition { Fade, Slide, None };
    Q_ENUM(Transition)

    struct Route
    {
        QString path;
        QString name;
        QString title;
        Transition transition;
        bool inShell = false;
        QString redirect; // non-empty: the route only sends on
    };

    static constexpr int kTransitionMs = 300;

    // The first location is "/".
    explicit AppRouter(QObject *parent = nullptr);
    // Pages still on the stack complete their results with null as the router goes.
    ~AppRouter() override;

    static const QList<Route> &routes();
    static const QStringList &publicPaths();
    static const Route *routeFor(const QString &path);

    // The view context whose state scopes the guard asks for the ApiProvider.
    void setGuardContext(QObject *context) { m_guardContext = context; }
    // True to let the location in; a blocked one is followed by a go to "/login".
    bool guard(const QString &location) const;

    QString location() const;
    QString currentPath() const;
    int depth() const { return int(m_pages.size()); }
    // The page entries, bottom first: "name", "path", "title", "kind" (page, shell or
    // notFound), "transition", "tab" (shell), "query", "fromPurchase", "showLoginGuide".
    QVariantList stack() const;
    Q_INVOKABLE QVariantMap top() const { return m_pages.isEmpty() ? QVariantMap() : m_pages.last().entry; }

    void go(const QString &location) override;
    DialogResult *push(const QString &location) override;
    void pop(const QVariant &value = QVariant()) override;
    bool canPop() const override { return m_pages.size() > 1; }

Q_SIGNALS:
    void locationChanged();
    // How the root view's PageStack follows: "replace" (the whole stack, entry on top), "push",
    // "pop" (entry is the page revealed), "unwind" (back to the shell at the bottom,
    // whose tab becomes entry's) or "tab" (the shell stays, its tab page changes).
    // transition is the one to play: the route's own of the page that enters on
    // "replace" and "push", of the page that leaves on "pop" and "unwind".
    void navigated(const QString &operation, const QVariantMap &entry, AppRouter::Transition transition);

private:
    struct Page
    {
        QVariantMap entry;
        // Made when someone asks for it; completed and released when the page leaves.
        QPointer<DialogResult> result;
    };
    enum class Mode { Go, Push };

    DialogResult *navigate(const QString &location, Mode mode);
    static QVariantMap entryFor(const QString &location);
    static Transition transitionOf(const Page &page);
    DialogResult *resultOf(Page &page);
    DialogResult *finishedResult();
    // Tells the view what changed, then completes the results of the pages that left.
    void settle(const QString &operation, Transition played, bool couldPop, QList<Page> leaving,
                const QVariant &value = QVariant());

    QList<Page> m_pages;
    QPointer<QObject> m_guardContext;
};
