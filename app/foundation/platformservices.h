#pragma once
// The process-wide platform services. The desktop needs no set-up, so the
// initialisation that the store awaits completes at once.

#include <qcoro/qcorotask.h>

class PlatformServices
{
public:
    static PlatformServices &instance();
    QCoro::Task<void> initialize();

private:
    PlatformServices() = default;
};
