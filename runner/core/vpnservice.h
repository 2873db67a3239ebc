#pragma once
// The runner's only road to the VPN core library libcairnet: one-time set-up, one core
// service at a time, and the status text the app shows.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace runner {

inline constexpr const char *kStatusStopped = "STOPPED";
inline constexpr const char *kStatusStarting = "STARTING";
inline constexpr const char *kStatusStarted = "STARTED";
inline constexpr const char *kStatusStopping = "STOPPING";

class VpnService {
public:
    using StatusCallback = std::function<void(const std::string &status)>;
    // Queues a task to run later, one at a time and in order (the UI thread's task
    // runner). Called with the service mutex held, so it must only queue.
    using Poster = std::function<void(std::function<void()> task)>;

    // Without a poster, status changes reach nobody.
    explicit VpnService(Poster poster = {});
    // Stops a running service first.
    ~VpnService();
    VpnService(const VpnService &) = delete;
    VpnService &operator=(const VpnService &) = delete;

    // Each change reaches the callback through the poster, never on the thread that
    // holds the service mutex, in the order of the changes.
    void SetStatusCallback(StatusCallback callback);
    // Waits for a start or stop in progress.
    std::string GetStatus() const;
    // True when a core service was created and started.
    bool Start(const std::string &config);
    // True when no service existed or the core closed it without an error.
    bool Stop();

private:
    void SetStatus(const std::string &status);
    static void Log(const std::string &text);

    mutable std::mutex m_mutex; // the service mutex: handle, status, callback
    // A handle of 0 is a valid core handle, so whether a service exists is kept apart.
    bool m_hasService = false;
    std::int64_t m_handle = 0;
    std::string m_status = kStatusStopped;
    StatusCallback m_callback;
    Poster m_poster;
    // Cleared by the destructor; queued notifications check it before they call back.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};

// Sets the core up once per process, before the first service; never retried, also
// not after a failed Setup.
void SetupCoreOnce();
// Roaming app data + "com.ombrask.vantorel"; "" when the system names no such folder.
std::string GetBaseFolder();
// Creates and returns the rule-set folder; "" when it cannot be determined or made.
std::string GetRuleSetDir();

} // namespace runner
