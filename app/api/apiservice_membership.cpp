// The membership call of the session holder.
#include "apicallrunner.h"
#include "apiservice.h"
#include "endpoints.h"
#include "membership.h"

QCoro::Task<QVariantMap> ApiService::getMembershipInfo()
{
    auto fetching = fetchMembershipInfo();
    const MembershipAnswer answer = co_await fetching;
    co_return answer.result;
}

QCoro::Task<ApiService::MembershipAnswer> ApiService::fetchMembershipInfo()
{
    const QString failure = QStringLiteral("Failed to get membership info");
    try {
        co_await loadStoredSession();
        syncClientToken();
        // No token check of our own: the client answers 401 without one.
        auto get = MemberApi(m_client).getMember<MembershipInfo>(MembershipInfo::fromJson);
        const ApiResponse<MembershipInfo> answer = co_await get;
        if (answer.code == 0 && answer.data)
            co_return MembershipAnswer{
                resultMap(0, QStringLiteral("Membership info retrieved"), json::toVariant(answer.data->toJson())), true};
        // A success without a record is still a failure, with its code 0.
        co_return MembershipAnswer{resultMap(answer.code, answer.message.isEmpty() ? failure : answer.message),
                                   answer.fromService};
    } catch (...) {
        co_return MembershipAnswer{
            resultMap(500, failure + QStringLiteral(": ") + ApiCallRunner::errorText(std::current_exception())), false};
    }
}
