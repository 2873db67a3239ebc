/*
 * Provides one lazily built instance whose initialize() finishes without suspending.
 */
#include "platformservices.h"

PlatformServices &PlatformServices::instance()
{
    static PlatformServices services;
    return services;
}

QCoro::Task<void> PlatformServices::initialize()
{
    co_return;
}
