// The membership call of the session holder.
#include "apiservice.h"

QCoro::Task<QVariantMap> ApiService::getMembershipInfo()
{
    co_return resultMap(500, QStringLiteral("Failed to get membership info"));
}
