#include "startupchecks.h"

#include "apiservice.h"

namespace {

QCoro::Task<void> watch(SharedTask<> task, std::shared_ptr<Promise<WaitEnd>> done)
{
    try {
        co_await task;
        done->complete(WaitEnd::inTime);
    } catch (...) {
        done->complete(WaitEnd::failed);
    }
}

template<typename T>
QCoro::Task<void> discardValue(QCoro::Task<T> work)
{
    co_await work;
}

QCoro::Task<void> discardValue(QCoro::Task<void> work)
{
    co_await work;
}

QCoro::Task<bool> nothingToDo()
{
    co_return true;
}

template<typename T>
QCoro::Task<bool> endsInTime(QCoro::Task<T> work, std::chrono::milliseconds limit)
{
    SharedTask<> shared(discardValue(std::move(work)));
    auto waiting = waitFor(shared, limit);
    co_return (co_await waiting) == WaitEnd::inTime;
}

} // namespace

QCoro::Task<WaitEnd> waitFor(SharedTask<> work, std::chrono::milliseconds limit)
{
    auto done = std::make_shared<Promise<WaitEnd>>();
    const Clock::TimerId timer = appClock().schedule(limit, [done]() { done->complete(WaitEnd::timedOut); });
    watch(work, done);
    const WaitEnd ended = co_await done->future();
    appClock().cancel(timer);
    co_return ended;
}

StartupChecks::StartupChecks(QObject *parent) : QObject(parent) {}

void StartupChecks::setApiProvider(ApiProvider *provider)
{
    if (m_provider == provider)
        return;
    disconnect(m_sequenceConnection);
    m_provider = provider;
    if (provider)
        m_sequenceConnection = connect(&provider->apiService(), &ApiService::startupSequenceEnded, this,
                                       &StartupChecks::onStartupSequenceEnded);
}

SharedTask<> StartupChecks::run()
{
    return m_run.run([this]() { return checks(); });
}

void StartupChecks::runAfter(SharedTask<> refresh)
{
    afterRefresh(std::move(refresh));
}

QCoro::Task<void> StartupChecks::afterRefresh(SharedTask<> refresh)
{
    QPointer<StartupChecks> self(this);
    try {
        co_await refresh;
    } catch (...) {
        // The checks decide from what the refresh left, whatever it raised.
    }
    if (self)
        (void)self->run();
}

void StartupChecks::onStartupSequenceEnded(bool endpointUsable)
{
    // The checks a start without an endpoint could not make, once one is found.
    if (endpointUsable && m_owed && !m_completed)
        (void)run();
}

QCoro::Task<void> StartupChecks::checks()
{
    QPointer<StartupChecks> self(this);
    QPointer<ApiProvider> provider = m_provider;
    if (!provider)
        co_return;
    if (provider->isApiOffline()) {
        m_owed = true;
        // Until a sequence finds the service, a gate tells that it cannot be reached.
        provider->setSessionOwed(!provider->isLoggedIn());
        co_return;
    }
    m_owed = false;
    Q_EMIT checkReady(QStringLiteral("account"));
    // Each step's task is named before it is awaited: GCC 12 mishandles a task made
    // inside the awaited call of a conditional branch.
    QCoro::Task<bool> auth = endsInTime(provider->checkAuthStatus(true), kAuthWait);
    const bool authChecked = co_await auth;
    if (!provider || !self)
        co_return;
    const bool wantGuest = authChecked && !provider->isLoggedIn();
    QCoro::Task<bool> guest = wantGuest ? endsInTime(provider->createGuestAccountSilently(true), kGuestWait)
                                        : endsInTime(QCoro::Task<bool>(nothingToDo()), kGuestWait);
    co_await guest;
    if (!provider || !self)
        co_return;
    // The guest step has ended, with its account or without: from now on a gate without
    // a session asks for a sign-in.
    provider->setSessionOwed(false);
    QCoro::Task<bool> shop = endsInTime(provider->loadShopData(), kShopWait);
    const bool shopLoaded = co_await shop;
    if (!provider || !self)
        co_return;
    if (shopLoaded && !provider->products().isEmpty() && !provider->bonuses().isEmpty())
        Q_EMIT checkReady(QStringLiteral("privacy"));
    m_completed = true;
}
