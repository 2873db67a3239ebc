#pragma once
// The one way ApiProvider's feature methods run a service call: through the call runner
// (30 s, never its banner), with a loading callback, and bound to the session the call
// began under, so that the answer of a call made for the previous account never reaches
// the next account's fields.

#include "apicallrunner.h"
#include "apiprovider.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <utility>

struct ProviderCallOptions
{
    // Told true at the start and false at the end while the provider lives. By default
    // the provider's loading flag, whose start also clears errorMessage; empty for the
    // calls that run behind the screens.
    std::function<void(ApiProvider &, bool)> loading = [](ApiProvider &provider, bool on) { provider.setLoading(on); };
    // The call reads under the session held at its start: an answer that arrives after
    // the token changed is dropped. Off for the flows that set or check the token
    // themselves (sign-in, registration, reset, the auth check).
    bool sessionBound = true;
};

// The runner's result, or none when there is nothing to apply: the provider is gone, or
// the session changed while the call ran. A call that applies its answer itself (and so
// must survive the runner giving up on it) checks a SessionGuard of its own as well.
template<typename T>
QCoro::Task<std::optional<ApiResult<T>>> runProviderCall(QPointer<ApiProvider> self, ApiCallRunner::Call<T> call,
                                                         ProviderCallOptions options = {})
{
    if (!self)
        co_return std::nullopt;
    std::optional<SessionGuard> session;
    if (options.sessionBound)
        session.emplace(self->apiService());
    std::optional<ApiResult<T>> result;
    if (options.loading) {
        auto run = ApiCallRunner::run<T>(
            std::move(call), nullptr,
            [self, loading = std::move(options.loading)](bool on) {
                if (self)
                    loading(*self, on);
            },
            false);
        result = co_await run;
    } else {
        auto guarded = ApiCallRunner::guard<T>(std::move(call), nullptr, false);
        result = co_await guarded;
    }
    if (!self || (session && !session->stillCurrent()))
        co_return std::nullopt;
    co_return result;
}
