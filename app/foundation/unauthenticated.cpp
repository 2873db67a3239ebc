/*
 * Keeps one process-wide callback and runs it on each unauthenticated report; while it is empty,
 * reports are dropped.
 */
#include "unauthenticated.h"

namespace {
std::function<void()> &loginPromptRequest()
{
    static std::function<void()> request;
    return request;
}
} // namespace

void setLoginPromptRequest(std::function<void()> request)
{
    loginPromptRequest() = std::move(request);
}

void onClientUnauthenticated()
{
    if (const auto &request = loginPromptRequest())
        request();
}
