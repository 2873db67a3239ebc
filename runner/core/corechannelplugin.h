#pragma once
// The runner's half of the protocol with the app: the core method channel and the
// status event channel, in front of one VpnService.
//
// Everything here runs on the UI thread (the thread of the TaskRunner handed in) except
// the workers of the permission methods and of each accepted start. Workers are never
// joined: they share ownership of the service and hand their replies, like the service
// its status changes, to the UI thread through one queue, where they are dropped once
// the plug-in is gone.

#include "vpnservice.h"

#include <embedding/binarymessenger.h>
#include <embedding/eventchannel.h>
#include <embedding/methodchannel.h>
#include <embedding/taskrunner.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace runner {

inline constexpr const char *kCoreChannelName = "com.ombrask.vantorel/core";
inline constexpr const char *kStatusChannelName = "com.ombrask.vantorel/status";

class CoreChannelPlugin {
public:
    // Runs a worker body on a thread of its own; the default starts a detached thread.
    using WorkerStarter = std::function<void(std::function<void()> body)>;

    struct Options {
        WorkerStarter startWorker;
        // Off only in tests of the "Service not initialized" answers.
        bool createService = true;
    };

    // uiRunner: the UI thread's task queue; it must outlive the plug-in.
    explicit CoreChannelPlugin(emb::TaskRunner &uiRunner);
    CoreChannelPlugin(emb::TaskRunner &uiRunner, Options options);
    // Stops the service, drops the sink and both channels, destroys the service.
    ~CoreChannelPlugin();
    CoreChannelPlugin(const CoreChannelPlugin &) = delete;
    CoreChannelPlugin &operator=(const CoreChannelPlugin &) = delete;

    // Creates (or replaces) both channels on the engine's messenger, which must outlive
    // them.
    void Register(emb::BinaryMessenger &messenger);
    // Stops the service synchronously, then drops the sink and both channels.
    void Shutdown();

    void HandleMethodCall(const emb::MethodCall &call, std::unique_ptr<emb::MethodResult> result);

private:
    class UiQueue;
    using Result = std::shared_ptr<emb::MethodResult>;

    std::optional<emb::ErrorEnvelope> OnListen(const emb::Value &arguments, std::unique_ptr<emb::EventSink> sink);
    std::optional<emb::ErrorEnvelope> OnCancel(const emb::Value &arguments);
    void OnStatusChanged(const std::string &status);

    void StartZel(const emb::Value &arguments, Result result);
    void StopZel(emb::MethodResult &result);
    void GetZelStatus(emb::MethodResult &result);
    void RunWorker(Result result, std::function<emb::Value()> work);
    void StopService();

    std::shared_ptr<UiQueue> m_queue;
    WorkerStarter m_startWorker;
    std::shared_ptr<VpnService> m_service;

    std::mutex m_mutex; // the plug-in mutex: the cached status only
    std::string m_cachedStatus = kStatusStopped;

    std::unique_ptr<emb::EventSink> m_sink;
    std::unique_ptr<emb::MethodChannel> m_coreChannel;
    std::unique_ptr<emb::EventChannel> m_statusChannel;
};

// The status event: {"type": "status", "data": status}.
emb::Value StatusEvent(const std::string &status);

} // namespace runner
