#pragma once
// The floating message banner. ZelMessenger finds the BannerHostModel above a view
// context and replaces its banner: waiting banners are dropped, the one on screen leaves
// with its exit animation and the new one follows, so the newest message is shown.

#include "clock.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace ZelMessengerType {
Q_NAMESPACE
QML_ELEMENT
enum Kind { Success, Error, Warning, Info };
Q_ENUM_NS(Kind)
} // namespace ZelMessengerType

struct BannerAction
{
    QString label;
    std::function<void()> callback;
};

// The state of one banner host: what is on screen, what waits, and the timers of both.
// The QML host (BannerHost.qml) draws it and calls triggerAction().
class BannerHostModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The item whose subtree this host serves; contexts inside it find the host.
    Q_PROPERTY(QObject *scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(bool active READ active NOTIFY bannerChanged)
    Q_PROPERTY(bool leaving READ leaving NOTIFY bannerChanged)
    Q_PROPERTY(QString message READ message NOTIFY bannerChanged)
    Q_PROPERTY(ZelMessengerType::Kind kind READ kind NOTIFY bannerChanged)
    Q_PROPERTY(bool hasAction READ hasAction NOTIFY bannerChanged)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY bannerChanged)
    Q_PROPERTY(int exitDuration READ exitDuration WRITE setExitDuration NOTIFY exitDurationChanged)

public:
    struct Banner
    {
        QString message;
        ZelMessengerType::Kind kind = ZelMessengerType::Info;
        std::chrono::milliseconds duration{2500};
        std::optional<BannerAction> action;
    };

    explicit BannerHostModel(QObject *parent = nullptr);
    ~BannerHostModel() override;

    // The host serving context: the nearest one whose scope is context or an ancestor.
    static BannerHostModel *hostFor(QObject *context);

    QObject *scope() const { return m_scope; }
    void setScope(QObject *scope);

    // Drops waiting banners, dismisses the one on screen and queues banner behind it.
    void replaceWith(const Banner &banner);
    // Starts the exit of the banner on screen, whichever it is.
    void dismissCurrent();
    // Drops the waiting banners and dismisses the one on screen.
    void clear();
    Q_INVOKABLE void triggerAction();

    bool active() const { return m_current.has_value(); }
    bool leaving() const { return m_leaving; }
    QString message() const { return m_current ? m_current->message : QString(); }
    ZelMessengerType::Kind kind() const { return m_current ? m_current->kind : ZelMessengerType::Info; }
    bool hasAction() const { return m_current && m_current->action; }
    QString actionLabel() const { return hasAction() ? m_current->action->label : QString(); }
    int exitDuration() const { return int(m_exitDuration.count()); }
    void setExitDuration(int ms);
    int queuedCount() const { return int(m_queue.size()); }

Q_SIGNALS:
    void scopeChanged();
    void bannerChanged();
    void exitDurationChanged();

private:
    void showNext();
    void finishExit();
    void cancelTimers();

    QPointer<QObject> m_scope;
    std::optional<Banner> m_current;
    QList<Banner> m_queue;
    bool m_leaving = false;
    Clock::TimerId m_displayTimer = 0;
    Clock::TimerId m_exitTimer = 0;
    std::chrono::milliseconds m_exitDuration{250};
};

class ZelMessenger
{
public:
    ZelMessenger() = delete;

    // The root navigator's current context, used when a caller gives none or one outside
    // every host. The root view installs it; until then such banners are not shown.
    static void setRootContextProvider(std::function<QObject *()> provider);
    // That context, or none before the root view installed it: where what no screen
    // tells is told (and its catalogue found).
    static QObject *rootContext();
    // Every host lets its banners go: what they told belonged to an account that ended.
    static void clearAll();

    static void show(QObject *context, const QString &message, ZelMessengerType::Kind kind,
                     std::chrono::milliseconds duration, std::optional<BannerAction> action = std::nullopt);
    static void showSuccess(QObject *context, const QString &message);
    static void showError(QObject *context, const QString &message);
    static void showWarning(QObject *context, const QString &message,
                            std::chrono::milliseconds duration = std::chrono::milliseconds(2500));
    static void showInfo(QObject *context, const QString &message,
                         std::chrono::milliseconds duration = std::chrono::milliseconds(1500),
                         std::optional<BannerAction> action = std::nullopt);
};

// ZelMessenger for QML: ZelMessenger.showError(item, text) and the like.
class ZelMessengerQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ZelMessenger)
    QML_SINGLETON

public:
    static ZelMessengerQml *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void showSuccess(QObject *context, const QString &message);
    Q_INVOKABLE void showError(QObject *context, const QString &message);
    Q_INVOKABLE void showWarning(QObject *context, const QString &message, int durationMs = 2500);
    Q_INVOKABLE void showInfo(QObject *context, const QString &message, int durationMs = 1500,
                              const QString &actionLabel = QString(), const QJSValue &onAction = QJSValue());

private:
    explicit ZelMessengerQml(QObject *parent = nullptr) : QObject(parent) {}
};
