// The public server list and legal documents of the session holder.
#include "apiservice.h"

QCoro::Task<QVariantMap> ApiService::getServers()
{
    co_return QVariantMap();
}

QCoro::Task<QVariantMap> ApiService::getLegalDocuments()
{
    co_return QVariantMap();
}
