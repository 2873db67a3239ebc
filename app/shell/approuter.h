#pragma once
// The app's single router: the route table, the home shell around the three tabs, the
// entry guard, and the page stack that the root view's StackView follows. Going to a
// location replaces the stack; pushing one stacks a page on top.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AppRouter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The router belongs to the app root")
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    Q_PROPERTY(QString currentPath READ currentPath NOTIFY locationChanged)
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

    static const QList<Route> &routes();
    static const QStringList &publicPaths();
    static const Route *routeFor(const QString &path);

    // The view context whose state scopes the guard asks for the ApiProvider.
    void setGuardContext(QObject *context) { m_guardContext = context; }
    // True to let the location in; a blocked one is followed by a go to "/login".
    bool guard(const QString &location) const;

    QString location() const;
    QString currentPath() const;
    int depth() const { return int(m_stack.size()); }
    // The page entries, bottom first: "name", "path", "title", "kind" (page, shell or
    // notFound), "transition", "tab" (shell), "query", "fromPurchase", "showLoginGuide".
    QVariantList stack() const { return m_stack; }
    Q_INVOKABLE QVariantMap top() const { return m_stack.isEmpty() ? QVariantMap() : m_stack.last().toMap(); }

    Q_INVOKABLE void go(const QString &location);
    Q_INVOKABLE void push(const QString &location);
    Q_INVOKABLE void pop();

Q_SIGNALS:
    void locationChanged();
    // How the StackView follows: "replace" (the whole stack, entry on top), "push",
    // "pop", or "tab" (the shell stays, its tab page changes).
    void navigated(const QString &operation, const QVariantMap &entry);

private:
    enum class Mode { Go, Push };
    void navigate(const QString &location, Mode mode);
    static QVariantMap entryFor(const QString &location);

    QVariantList m_stack;
    QPointer<QObject> m_guardContext;
};
