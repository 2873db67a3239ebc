#include "startupwarmup.h"

#include <QString>
#include <QTextLayout>

#if defined(VANTOREL_HAVE_QTDBUS)
#include <QDBusConnection>
#endif

namespace runner {

StartupWarmUp::StartupWarmUp()
    : m_fonts([] {
          // Laying out a line populates the database and matches the default family.
          QTextLayout layout(QStringLiteral("Vantorel 0123456789"));
          layout.beginLayout();
          layout.createLine();
          layout.endLayout();
      })
{
#if defined(VANTOREL_HAVE_QTDBUS)
    m_bus = std::thread([] { QDBusConnection::sessionBus(); });
#endif
}

StartupWarmUp::~StartupWarmUp()
{
    wait();
}

void StartupWarmUp::wait()
{
    if (m_fonts.joinable())
        m_fonts.join();
    if (m_bus.joinable())
        m_bus.join();
}

} // namespace runner
