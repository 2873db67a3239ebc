/*
 * Races a coroutine call against a timer and reports the winner in one of two styles. Both go
 * through race(), which starts drive() and waits on a latch that either the finished call or the
 * timer fires. guard() turns the outcome into an ApiResult and run() wraps that in a loading flag,
 * while runWithFeedback() hands it to callbacks instead. The racing sides share one Race object,
 * held by shared_ptr because the call may outlive its waiter.
 */
#pragma once
// Runs a screen's or the provider's call with a 30 s limit and turns whatever it raises
// into one short user text. The call reports service errors as values; the runner only
// deals with what is raised or takes too long. The limit does not cancel the call.

#include "clock.h"
#include "latch.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

template<typename T>
struct ApiResult
{
    // Set exactly when success is true. Success means only that the call returned in time: a
    // Call<bool> that answers false still gives success with data holding false.
    std::optional<T> data;
    std::optional<QString> error;
    bool success = false;

    static ApiResult ok(T value) { return ApiResult{std::move(value), std::nullopt, true}; }
    static ApiResult failure(const QString &text) { return ApiResult{std::nullopt, text, false}; }
};

// Where the runner shows its banners; the app installs the message banner. The
// context is the view that asked (null when none), checked for being alive first.
struct ApiCallBanners
{
    std::function<void(QObject *context, const QString &text)> showError;
    std::function<void(QObject *context, const QString &text)> showSuccess;
};

class ApiCallRunner
{
public:
    static constexpr std::chrono::seconds kLimit{30};
    static inline const QString kTimeoutText = QStringLiteral("Request timed out. Please try again.");

    // A function that makes the task, not a task already running, so the work starts inside
    // drive(), under its try block and with the timer already set.
    template<typename T>
    using Call = std::function<QCoro::Task<T>()>;

    template<typename T>
    static QCoro::Task<ApiResult<T>> run(Call<T> call, QObject *context, std::function<void(bool)> loading,
                                         bool showError = true);
    template<typename T>
    static QCoro::Task<ApiResult<T>> guard(Call<T> call, QObject *context, bool showError = true);
    template<typename T>
    static QCoro::Task<> runWithFeedback(Call<T> call, QObject *context, std::function<void(const QString &)> onError,
                                         std::function<void()> onDone, std::function<void(const T &)> onSuccess,
                                         QString successText);

    static QString userMessageFor(const QString &errorText);
    static QString userMessageFor(std::exception_ptr error);
    // The text form of a raised error.
    static QString errorText(std::exception_ptr error);

    static void setBanners(ApiCallBanners banners);
    static const ApiCallBanners &banners();

private:
    // When the latch first fires, exactly one of value, error and timedOut is set. T cannot be
    // void, since the value sits in an optional.
    template<typename T>
    struct Race
    {
        Latch latch;
        std::optional<T> value;
        std::exception_ptr error;
        bool timedOut = false;
    };

    template<typename T>
    static QCoro::Task<> drive(Call<T> call, std::shared_ptr<Race<T>> race);
    // Awaits the call for at most 30 s; the call keeps running past the limit.
    template<typename T>
    static QCoro::Task<std::shared_ptr<Race<T>>> race(Call<T> call);
};

// An error raised with a message for the user, text form "Exception: <message>".
class UserFacingError : public std::runtime_error
{
public:
    explicit UserFacingError(const QString &message) : std::runtime_error(("Exception: " + message).toStdString()) {}
};

template<typename T>
QCoro::Task<> ApiCallRunner::drive(Call<T> call, std::shared_ptr<Race<T>> race)
{
    try {
        T value = co_await call();
        // An answer after 31 s finds timedOut set at 30 s and is dropped, so the outcome the
        // waiter was given never changes. Whatever the call itself did still stands.
        if (!race->timedOut)
            race->value = std::move(value);
    } catch (...) {
        if (!race->timedOut)
            race->error = std::current_exception();
    }
    // Reached on every path, also after a time-out, when the timer has already fired the latch;
    // the latch has to accept a second fire.
    race->latch.fire();
}

template<typename T>
QCoro::Task<std::shared_ptr<typename ApiCallRunner::template Race<T>>> ApiCallRunner::race(Call<T> call)
{
    auto state = std::make_shared<Race<T>>();
    // The timer holds only a weak reference, so a pending timer does not keep the outcome alive.
    std::weak_ptr<Race<T>> weak = state;
    const Clock::TimerId timer = appClock().schedule(kLimit, [weak]() {
        if (auto s = weak.lock(); s && !s->latch.isFired()) {
            s->timedOut = true;
            s->latch.fire();
        }
    });
    // Not awaited: the task starts at once and runs on by itself, with its own copies of the call
    // and the state. A call that finishes without suspending has fired the latch before the next
    // line waits on it.
    drive<T>(std::move(call), state);
    co_await state->latch;
    appClock().cancel(timer);
    co_return state;
}

template<typename T>
QCoro::Task<ApiResult<T>> ApiCallRunner::guard(Call<T> call, QObject *context, bool showError)
{
    // The view may be destroyed during the wait; a null or destroyed context gets no banner, but
    // the failure is still returned.
    QPointer<QObject> alive(context);
    const bool hadContext = context != nullptr;
    auto state = co_await race<T>(std::move(call));
    if (state->value)
        co_return ApiResult<T>::ok(std::move(*state->value));
    const QString text = state->timedOut ? kTimeoutText : userMessageFor(state->error);
    if (hadContext && alive && showError && banners().showError)
        banners().showError(alive, text);
    co_return ApiResult<T>::failure(text);
}

template<typename T>
QCoro::Task<ApiResult<T>> ApiCallRunner::run(Call<T> call, QObject *context, std::function<void(bool)> loading,
                                             bool showError)
{
    if (loading)
        loading(true);
    ApiResult<T> result = co_await guard<T>(std::move(call), context, showError);
    // Runs whether or not the context still exists, so the callback must not rely on a view that
    // may be gone.
    if (loading)
        loading(false);
    co_return result;
}

template<typename T>
QCoro::Task<> ApiCallRunner::runWithFeedback(Call<T> call, QObject *context, std::function<void(const QString &)> onError,
                                             std::function<void()> onDone, std::function<void(const T &)> onSuccess,
                                             QString successText)
{
    QPointer<QObject> alive(context);
    const bool hadContext = context != nullptr;
    auto state = co_await race<T>(std::move(call));
    std::exception_ptr failure;
    try {
        if (state->value) {
            if (hadContext && alive && banners().showSuccess)
                banners().showSuccess(alive, successText);
            if (onSuccess)
                onSuccess(*state->value);
        } else if (state->timedOut) {
            if (onError)
                onError(kTimeoutText);
        } else {
            std::rethrow_exception(state->error);
        }
    } catch (...) {
        // Also catches what the success banner or onSuccess raised, so onError can follow a
        // success banner. If onError raises here, that error is kept until onDone has run, then
        // raised to the awaiting caller.
        try {
            if (onError)
                onError(userMessageFor(std::current_exception()));
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (onDone)
        onDone();
    if (failure)
        std::rethrow_exception(failure);
}
