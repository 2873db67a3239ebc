/*
 * Prepares slow parts of the start. settleSessionBusAddress decides from the environment and the
 * file system whether a session bus can be had, and if not sets an address that keeps D-Bus off.
 * StartupWarmUp then loads the fonts and, with QtDBus, opens the session bus on threads of their
 * own while the caller carries on. The address must be settled first, because the bus thread
 * connects with whatever the environment holds.
 */
#include "startupwarmup.h"

#include <QLoggingCategory>
#include <QString>
#include <QTextLayout>
#include <QtGlobal>

#include <cstdlib>
#include <string_view>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#include <unistd.h>
#endif

#if defined(VANTOREL_HAVE_QTDBUS)
#include <QDBusConnection>
#endif

Q_LOGGING_CATEGORY(lcBus, "vantorel.runner.bus")

namespace runner {

namespace {

bool nonEmpty(const char *value)
{
    return value != nullptr && *value != '\0';
}

#if defined(Q_OS_UNIX)
bool isSocket(const std::string &path)
{
    // stat follows symbolic links, so a link to a socket counts too.
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

bool isExecutableFile(const std::string &path)
{
    struct stat status {};
    // The regular-file test matters because a folder can also pass the X_OK check.
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), X_OK) == 0;
}
#endif

} // namespace

// Variables are read only through the getenv passed in, so a caller can supply an environment of
// its own.
windowrules::SessionBusFacts sessionBusFacts(const std::function<const char *(const char *)> &getenv,
                                             const std::vector<std::string> &launcherDirectories)
{
    windowrules::SessionBusFacts facts;
    // Set at all, even empty, libdbus takes it as it stands and never launches a bus.
    facts.addressGiven = getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
    facts.display = nonEmpty(getenv("DISPLAY"));
#if defined(Q_OS_UNIX)
    // Any socket counts, whoever owns it: only a certain failure may skip the launch.
    if (const char *runtime = getenv("XDG_RUNTIME_DIR"); nonEmpty(runtime))
        facts.runtimeDirectoryBus = isSocket(std::string(runtime) + "/bus");
    std::vector<std::string> directories = launcherDirectories;
    if (const char *path = getenv("PATH"); nonEmpty(path)) {
        std::string_view rest(path);
        while (!rest.empty()) {
            const size_t colon = rest.find(':');
            // Without a colon, find gives npos and substr takes all that is left. "/usr/bin::/bin"
            // yields "/usr/bin", an empty entry that is skipped, and "/bin".
            const std::string_view entry = rest.substr(0, colon);
            if (!entry.empty())
                directories.emplace_back(entry);
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    // The given directories come before those from PATH, and the first hit ends the search.
    for (const std::string &directory : directories) {
        if (isExecutableFile(directory + "/dbus-launch")) {
            facts.launcherInstalled = true;
            break;
        }
    }
#else
    Q_UNUSED(launcherDirectories);
#endif
    return facts;
}

bool settleSessionBusAddress()
{
#if defined(VANTOREL_HAVE_QTDBUS)
    const auto environment = [](const char *name) -> const char * { return std::getenv(name); };
    if (!windowrules::sessionBusOutOfReach(sessionBusFacts(environment, windowrules::usualProgramDirectories())))
        return false;
    if (setenv("DBUS_SESSION_BUS_ADDRESS", windowrules::kNoSessionBusAddress, 1) != 0)
        return false;
    qCInfo(lcBus).noquote() << "No session bus here and no dbus-launch to start one: D-Bus stays off";
    return true;
#else
    return false;
#endif
}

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
    // Qt keeps the shared connection after this first call, so later users find it already open.
    m_bus = std::thread([] { QDBusConnection::sessionBus(); });
#endif
}

StartupWarmUp::~StartupWarmUp()
{
    wait();
}

void StartupWarmUp::wait()
{
    // The joinable tests allow repeated calls, such as the destructor's after an explicit wait,
    // and cover a bus thread that was never started.
    if (m_fonts.joinable())
        m_fonts.join();
    if (m_bus.joinable())
        m_bus.join();
}

} // namespace runner
