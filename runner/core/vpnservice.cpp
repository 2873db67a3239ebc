/*
 * Runs at most one libcairnet service and turns each step of its life into a status text. Start
 * and Stop hold the service mutex from their first check to their last status change, so they run
 * one after the other. Start sets up the core and the log before it creates a service, and goes
 * back to STOPPED if creating or starting it fails. Status changes are queued through the poster,
 * and texts the core returns are copied and freed here.
 */
#include "vpnservice.h"

#include "debuglog.h"
#include "platform/platform.h"
#include "processstate.h"

#include <cairnet.h>

#include <filesystem>
#include <system_error>

namespace runner {

namespace {

// Copies a text the core returned and releases it at once.
std::string takeText(char *text)
{
    // The text must not be null: callers test the pointer before they pass it.
    std::string copy(text);
    FreeString(text);
    return copy;
}

} // namespace

std::string GetBaseFolder()
{
    const auto roaming = platform().roamingAppDataDir();
    if (!roaming || roaming->empty())
        return {};
    return *roaming + platform().pathSeparator() + "com.ombrask.vantorel";
}

std::string GetRuleSetDir()
{
    const std::string base = GetBaseFolder();
    if (base.empty())
        return {};
    const std::string rules = base + platform().pathSeparator() + "rules";
    const std::filesystem::path path = pathFromUtf8(rules);
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // Judged by the result, because create_directories also returns false for a folder that
    // already exists. A plain file of that name gives "".
    if (!std::filesystem::is_directory(path, ec))
        return {};
    return rules;
}

void SetupCoreOnce()
{
    detail::SetupState &state = detail::setupState();
    // Held through the whole set-up, so a second caller waits until the core is ready.
    std::lock_guard lock(state.mutex);
    if (state.done)
        return;
    const std::string base = GetBaseFolder();
    std::string temp = platform().tempDir().value_or(std::string());
    // One trailing separator goes: "/tmp/" becomes "/tmp". Without a temp folder the text stays
    // empty.
    if (!temp.empty() && temp.back() == platform().pathSeparator())
        temp.pop_back();
    if (!base.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(pathFromUtf8(base), ignored);
    }
    if (char *error = Setup(base.c_str(), base.c_str(), temp.c_str(), 0, 0)) {
        const std::string line = "Setup failed: " + takeText(error);
        WriteLog(line.c_str());
    }
    SetMemoryLimit(1);
    state.done = true;
}

VpnService::VpnService(Poster poster) : m_poster(std::move(poster)) {}

VpnService::~VpnService()
{
    bool running;
    {
        // Read in a scope of its own: Stop locks the same mutex, which is not recursive.
        std::lock_guard lock(m_mutex);
        running = m_hasService;
    }
    if (running)
        Stop();
    std::lock_guard lock(m_mutex);
    m_callback = nullptr;
    // The STOPPING and STOPPED tasks that Stop has just queued may run after this object is gone.
    // They hold their own copies of the flag and the callback, so they end quietly.
    m_alive->store(false);
}

void VpnService::SetStatusCallback(StatusCallback callback)
{
    std::lock_guard lock(m_mutex);
    m_callback = std::move(callback);
}

std::string VpnService::GetStatus() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

void VpnService::SetStatus(const std::string &status)
{
    // The caller holds the service mutex. A queued task keeps the callback set at the time of the
    // change; a later SetStatusCallback does not redirect it.
    m_status = status;
    if (m_callback && m_poster)
        m_poster([alive = m_alive, callback = m_callback, status] {
            if (alive->load())
                callback(status);
        });
}

void VpnService::Log(const std::string &text)
{
    platform().writeStdout("[VPNService] " + text + "\n");
    if (DebugLogHasPath())
        WriteLog(text.c_str());
}

bool VpnService::Start(const std::string &config)
{
    std::lock_guard lock(m_mutex);
    if (m_hasService) {
        Log("Service already running");
        return false;
    }
    SetupCoreOnce();
    InitLogFile();
    // Only the callback can learn of STARTING: GetStatus waits for the mutex until the outcome is
    // known.
    SetStatus(kStatusStarting);

    CairnetServiceOptions options{};
    options.logCallback = &CoreLogCallback;
    const std::int64_t handle = NewService(config.c_str(), -1, &options);
    if (handle < 0) {
        char *reason = LibcairnetGetLastError();
        Log("Failed to create service: " + (reason ? takeText(reason) : std::string("Unknown error")));
        SetStatus(kStatusStopped);
        return false;
    }
    m_hasService = true;
    m_handle = handle;

    if (char *error = ServiceStart(handle)) {
        Log("Failed to start service: " + takeText(error));
        // The close's own complaint adds nothing to the start failure.
        if (char *closeError = ServiceClose(handle))
            FreeString(closeError);
        m_hasService = false;
        m_handle = 0;
        SetStatus(kStatusStopped);
        return false;
    }
    Log("Service started successfully");
    SetStatus(kStatusStarted);
    return true;
}

bool VpnService::Stop()
{
    std::lock_guard lock(m_mutex);
    if (!m_hasService)
        return true;
    SetStatus(kStatusStopping);
    char *error = ServiceClose(m_handle);
    // The handle is forgotten even when the close reports an error. The status still ends at
    // STOPPED, and a later Start creates a new service.
    m_hasService = false;
    m_handle = 0;
    if (error == nullptr) {
        Log("Service stopped");
        SetStatus(kStatusStopped);
        return true;
    }
    Log("Error stopping service: " + takeText(error));
    SetStatus(kStatusStopped);
    return false;
}

} // namespace runner
