#pragma once
// The start-up checks screen: four checks light up while the session, account and
// shop data warm up, then the screen fades out in 420 ms and goes to "/dashboard".
// Every wait has a limit and every failure is swallowed; work still running when the
// screen leaves carries on in the background.

#include "apiprovider.h"
#include "appdatastore.h"
#include "approuter.h"
#include "async.h"
#include "clock.h"
#include "startupchecks.h"

#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <chrono>

class LandingScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ApiProvider *apiProvider READ apiProvider WRITE setApiProvider NOTIFY wiringChanged)
    Q_PROPERTY(QObject *zelProvider READ zelProvider WRITE setZelProvider NOTIFY wiringChanged)
    Q_PROPERTY(AppDataStore *appDataStore READ appDataStore WRITE setAppDataStore NOTIFY wiringChanged)
    Q_PROPERTY(AppRouter *router READ router WRITE setRouter NOTIFY wiringChanged)
    // The checks that outlive the screen (the root view's); without them the screen
    // keeps its own, which end with it.
    Q_PROPERTY(StartupChecks *startupChecks READ startupChecks WRITE setStartupChecks NOTIFY wiringChanged)
    Q_PROPERTY(QStringList readyChecks READ readyChecks NOTIFY readyChecksChanged)
    Q_PROPERTY(qreal fade READ fade NOTIFY fadeChanged)
    Q_PROPERTY(QString versionLabel READ versionLabel NOTIFY versionLabelChanged)
    // The pixel sizes of the screen's text: the bold title in the wide and the narrow
    // layout, the line below it, the version.
    Q_PROPERTY(int titlePixelSizeWide READ titlePixelSizeWide CONSTANT)
    Q_PROPERTY(int titlePixelSizeNarrow READ titlePixelSizeNarrow CONSTANT)
    Q_PROPERTY(int bodyPixelSize READ bodyPixelSize CONSTANT)
    Q_PROPERTY(int versionPixelSize READ versionPixelSize CONSTANT)

public:
    static constexpr std::chrono::milliseconds kFade{420};
    static constexpr std::chrono::milliseconds kStoreWait{1500};
    static constexpr std::chrono::milliseconds kRefreshWait{8000};
    static constexpr std::chrono::milliseconds kFadeTick{16};

    static constexpr int kTitlePixelSizeWide = 25;
    static constexpr int kTitlePixelSizeNarrow = 22;
    static constexpr int kBodyPixelSize = 13;
    static constexpr int kVersionPixelSize = 11;

    // Every font the screen's text is drawn in, in the application's family.
    static QList<QFont> textFonts();
    // Lays a line out in each of textFonts() on the calling thread, whose font cache
    // then holds their engines: the screen's first layout on that thread finds them
    // there instead of loading faces and matching fonts itself.
    static void warmUpText();

    explicit LandingScreenController(QObject *parent = nullptr);
    ~LandingScreenController() override;

    ApiProvider *apiProvider() const { return m_apiProvider; }
    void setApiProvider(ApiProvider *provider);
    QObject *zelProvider() const { return m_zelProvider; }
    void setZelProvider(QObject *provider);
    AppDataStore *appDataStore() const { return m_store; }
    void setAppDataStore(AppDataStore *store);
    AppRouter *router() const { return m_router; }
    void setRouter(AppRouter *router);
    StartupChecks *startupChecks();
    void setStartupChecks(StartupChecks *checks);

    QStringList readyChecks() const { return m_ready; }
    bool isReady(const QString &id) const { return m_ready.contains(id); }
    qreal fade() const { return m_fade; }
    QString versionLabel() const { return m_store ? m_store->versionLabel() : QString(); }
    int titlePixelSizeWide() const { return kTitlePixelSizeWide; }
    int titlePixelSizeNarrow() const { return kTitlePixelSizeNarrow; }
    int bodyPixelSize() const { return kBodyPixelSize; }
    int versionPixelSize() const { return kVersionPixelSize; }
    bool isFinishing() const { return m_fadeStartedMs >= 0; }

    // After the first frame: marks the trace and runs the checks.
    Q_INVOKABLE void firstFrame();
    // The view went away: marks are dropped from now on.
    Q_INVOKABLE void unmount();

Q_SIGNALS:
    void wiringChanged();
    void readyChecksChanged();
    void fadeChanged();
    void versionLabelChanged();

private:
    QCoro::Task<void> runStartupChecks();
    QCoro::Task<bool> quickCheck();
    // The checks the screen waits for, when the refresh ended in time.
    QCoro::Task<void> fullCheck(QPointer<StartupChecks> startup);
    void bindChecks(StartupChecks *checks);
    void finish();
    void startFade();
    void tickFade();
    void markReady(const QString &id);
    bool mounted() const { return !m_unmounted; }

    QPointer<ApiProvider> m_apiProvider;
    QPointer<QObject> m_zelProvider;
    QPointer<AppDataStore> m_store;
    QPointer<AppRouter> m_router;
    QPointer<StartupChecks> m_checks;
    std::unique_ptr<StartupChecks> m_ownChecks;
    QMetaObject::Connection m_checkReady;
    QStringList m_ready;
    qreal m_fade = 0;
    qint64 m_fadeStartedMs = -1;
    Clock::TimerId m_finishTimer = 0;
    Clock::TimerId m_fadeTimer = 0;
    bool m_unmounted = false;
    bool m_started = false;
    Liveness m_liveness;
};
