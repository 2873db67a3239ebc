#pragma once
// Runs a screen's or the provider's call with a 30 s limit and turns whatever it raises
// into one short user text. The call reports service errors as values; the runner only
// deals with what is raised or takes too long. The limit does not cancel the call.

#include "async.h"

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
    std::optional<T> data;
    std::optional<QString> error;
    bool success = false;

    static ApiResult ok(T value) { return ApiResult{std::move(value), std::nullopt, true}; }
    static ApiResult failure(const QString &text) { return ApiResult{std::nullopt, text, false}; }
};

// Where the runner shows its banners: the message banner unless a test replaces it. The
// context is the view that asked, checked for being alive first.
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
    // The call's value, or the user text of why there is none. The call keeps running
    // past the limit; its late result is dropped.
    template<typename T>
    struct Settled
    {
        std::optional<T> value;
        QString error;
    };
    template<typename T>
    static QCoro::Task<Settled<T>> settle(Call<T> call);
};

// An error raised with a message for the user, text form "Exception: <message>".
class UserFacingError : public std::runtime_error
{
public:
    explicit UserFacingError(const QString &message) : std::runtime_error(("Exception: " + message).toStdString()) {}
};

template<typename T>
QCoro::Task<typename ApiCallRunner::template Settled<T>> ApiCallRunner::settle(Call<T> call)
{
    Settled<T> out;
    try {
        out.value.emplace(co_await withTimeout(call(), kLimit));
    } catch (const TimeoutError &) {
        out.error = kTimeoutText;
    } catch (...) {
        out.error = userMessageFor(std::current_exception());
    }
    co_return out;
}

template<typename T>
QCoro::Task<ApiResult<T>> ApiCallRunner::guard(Call<T> call, QObject *context, bool showError)
{
    QPointer<QObject> alive(context);
    const bool hadContext = context != nullptr;
    Settled<T> settled = co_await settle<T>(std::move(call));
    if (settled.value)
        co_return ApiResult<T>::ok(std::move(*settled.value));
    if (hadContext && alive && showError)
        banners().showError(alive, settled.error);
    co_return ApiResult<T>::failure(settled.error);
}

template<typename T>
QCoro::Task<ApiResult<T>> ApiCallRunner::run(Call<T> call, QObject *context, std::function<void(bool)> loading,
                                             bool showError)
{
    if (loading)
        loading(true);
    ApiResult<T> result = co_await guard<T>(std::move(call), context, showError);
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
    Settled<T> settled = co_await settle<T>(std::move(call));
    std::optional<QString> errorText;
    if (settled.value) {
        try {
            if (hadContext && alive)
                banners().showSuccess(alive, successText);
            if (onSuccess)
                onSuccess(*settled.value);
        } catch (...) {
            errorText = userMessageFor(std::current_exception());
        }
    } else {
        errorText = settled.error;
    }
    std::exception_ptr failure;
    if (errorText && onError) {
        try {
            onError(*errorText);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (onDone)
        onDone();
    if (failure)
        std::rethrow_exception(failure);
}
