/*
 * Routes the app's method calls to the VpnService and the permission helpers, and sends status
 * changes back as events. Permission checks and starts run on workers, which capture the queue,
 * the result and, for a start, the service, but not the plug-in, because they may outlast it.
 * Their replies come back to the UI thread through UiQueue, the same way as the status changes.
 * OnStatusChanged() caches each status and forwards it while someone listens.
 */
#include "corechannelplugin.h"

#include "debuglog.h"
#include "elevation.h"
#include "platform/platform.h"

#include <embedding/value.h>

#include <thread>

namespace runner {

// The road from any thread to the UI thread. Once closed (the plug-in is going), posts
// are refused and tasks still queued are skipped; the check runs on the UI thread,
// where the plug-in is destroyed, so a task never meets a dead plug-in.
class CoreChannelPlugin::UiQueue : public std::enable_shared_from_this<UiQueue> {
public:
    explicit UiQueue(emb::TaskRunner &runner) : m_runner(runner) {}

    void post(std::function<void()> task)
    {
        // The lock is held across the hand-over to the runner, so close() cannot slip in between
        // the check and the post. Once close() has returned, this queue posts nothing more to the
        // runner.
        std::lock_guard lock(m_mutex);
        if (!m_open)
            return;
        // The task shares ownership of the queue, so the flag and mutex still exist if it runs
        // after the plug-in is gone. isOpen() releases the lock before the task starts, so a task
        // may itself call post() without deadlocking.
        m_runner.post([self = shared_from_this(), task = std::move(task)] {
            if (self->isOpen())
                task();
        });
    }

    void close()
    {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }

private:
    bool isOpen()
    {
        std::lock_guard lock(m_mutex);
        return m_open;
    }

    std::mutex m_mutex;
    // Used only under the mutex and while the queue is open, so a worker that finishes late does
    // not touch a runner that has since been destroyed.
    emb::TaskRunner &m_runner;
    bool m_open = true;
};

namespace {

void logLine(const std::string &line)
{
    platform().writeStdout(line + "\n");
}

// Texts that reach the core must be UTF-8; the codec hands them over unchecked.
const std::string *configText(const emb::Value &value)
{
    const std::string *text = value.get<std::string>();
    return text && emb::isValidUtf8(*text) ? text : nullptr;
}

} // namespace

emb::Value StatusEvent(const std::string &status)
{
    return emb::ValueMap{{emb::Value("type"), emb::Value("status")}, {emb::Value("data"), emb::Value(status)}};
}

CoreChannelPlugin::CoreChannelPlugin(emb::TaskRunner &uiRunner) : CoreChannelPlugin(uiRunner, Options{}) {}

CoreChannelPlugin::CoreChannelPlugin(emb::TaskRunner &uiRunner, Options options)
    : m_queue(std::make_shared<UiQueue>(uiRunner)), m_startWorker(std::move(options.startWorker))
{
    if (!m_startWorker)
        m_startWorker = [](std::function<void()> body) { std::thread(std::move(body)).detach(); };
    if (options.createService) {
        // Captures the queue and not the plug-in, because a worker can keep the service alive
        // longer than the plug-in.
        m_service = std::make_shared<VpnService>([queue = m_queue](std::function<void()> task) {
            queue->post(std::move(task));
        });
        // This callback holds a bare pointer to the plug-in. It relies on being run through the
        // queue, which skips its tasks once closed.
        m_service->SetStatusCallback([this](const std::string &status) { OnStatusChanged(status); });
    }
}

CoreChannelPlugin::~CoreChannelPlugin()
{
    StopService();
    // Closed before the members go, since a queued status task would reach for the sink and the
    // cached status.
    m_queue->close();
    m_sink.reset();
    m_statusChannel.reset();
    m_coreChannel.reset();
    // A worker may still hold the service: it then outlives the plug-in, its status
    // changes die in the closed queue, and its own destructor stops what it started.
    m_service.reset();
}

// Both handlers capture the bare plug-in, which owns the channels and drops them in Shutdown() and
// in the destructor.
void CoreChannelPlugin::Register(emb::BinaryMessenger &messenger)
{
    m_coreChannel = std::make_unique<emb::MethodChannel>(messenger, kCoreChannelName);
    m_coreChannel->setMethodCallHandler(
        [this](const emb::MethodCall &call, std::unique_ptr<emb::MethodResult> result) {
            HandleMethodCall(call, std::move(result));
        });
    m_statusChannel = std::make_unique<emb::EventChannel>(messenger, kStatusChannelName);
    m_statusChannel->setStreamHandler(std::make_unique<emb::StreamHandlerFunctions>(
        [this](const emb::Value &arguments, std::unique_ptr<emb::EventSink> sink) {
            return OnListen(arguments, std::move(sink));
        },
        [this](const emb::Value &arguments) { return OnCancel(arguments); }));
}

void CoreChannelPlugin::Shutdown()
{
    // Unlike the destructor, this leaves the queue open and keeps the service object, so later
    // status changes still update the cached status.
    StopService();
    m_sink.reset();
    m_statusChannel.reset();
    m_coreChannel.reset();
}

void CoreChannelPlugin::StopService()
{
    if (m_service)
        m_service->Stop();
}

void CoreChannelPlugin::HandleMethodCall(const emb::MethodCall &call, std::unique_ptr<emb::MethodResult> result)
{
    const std::string &method = call.method;
    if (method == "checkZelPermission") {
        RunWorker(std::move(result), [] {
            const bool admin = IsRunningAsAdmin();
            logLine(std::string("Check permission - Running as admin: ") + (admin ? "Yes" : "No"));
            return emb::Value(admin);
        });
    } else if (method == "isUACEnabled") {
        RunWorker(std::move(result), [] { return emb::Value(IsUacEnabled()); });
    } else if (method == "requestZelPermission") {
        logLine("Request permission called");
        // A worker body is a std::function, whose captures must be copyable. The unique result is
        // therefore turned into a shared one.
        Result shared = std::move(result);
        m_startWorker([queue = m_queue, shared] {
            // Capturing by reference works because HandleRequestPermission() calls the reply
            // before it returns. The task posted from it outlives this frame and so copies what it
            // needs.
            HandleRequestPermission([&](bool granted) {
                queue->post([shared, granted] { shared->success(granted); });
            });
        });
    } else if (method == "startZel") {
        StartZel(call.arguments, std::move(result));
    } else if (method == "stopZel") {
        StopZel(*result);
    } else if (method == "getZelStatus") {
        GetZelStatus(*result);
    } else if (method == "getLogFilePath") {
        // Initialised first, so that the app gets a path whose file has already been set up for
        // this run. Without a roaming folder the answer is the bare name "debug.log".
        InitLogFile();
        const std::string path = GetLogFilePath();
        result->success(path.empty() ? std::string("debug.log") : path);
    } else if (method == "getRuleSetDir") {
        const std::string dir = GetRuleSetDir();
        result->success(dir.empty() ? emb::Value() : emb::Value(dir));
    } else {
        result->notImplemented();
    }
}

// Runs the work on a worker thread and answers with its value on the UI thread. The work has no
// way to report an error: whatever it returns is sent as a success.
void CoreChannelPlugin::RunWorker(Result result, std::function<emb::Value()> work)
{
    m_startWorker([queue = m_queue, result = std::move(result), work = std::move(work)] {
        emb::Value value = work();
        queue->post([result, value] { result->success(value); });
    });
}

// The checks answer at once on the UI thread, and only a request that passes them all starts a
// worker.
void CoreChannelPlugin::StartZel(const emb::Value &arguments, Result result)
{
    const emb::ValueMap *map = arguments.get<emb::ValueMap>();
    if (map == nullptr) {
        result->error("INVALID_ARGS", "Arguments must be a map");
        return;
    }
    const auto entry = map->find(emb::Value("config"));
    if (entry == map->end()) {
        result->error("INVALID_CONFIG", "Configuration is required");
        return;
    }
    // This points into the call's arguments, which the worker may outlast, so the worker captures
    // a copy of the text.
    const std::string *config = configText(entry->second);
    if (config == nullptr) {
        result->error("INVALID_CONFIG", "Configuration must be a string");
        return;
    }
    if (!m_service) {
        result->error("NO_SERVICE", "Service not initialized");
        return;
    }
    if (m_service->GetStatus() != kStatusStopped) {
        result->error("ALREADY_RUNNING", "Service is already running");
        return;
    }
    logLine("Starting Windows service with config (length: " + std::to_string(config->size()) + ")");
    // The worker reports after the service: its reply queues behind the status changes.
    m_startWorker([queue = m_queue, service = m_service, config = *config, result = std::move(result)] {
        const bool started = service->Start(config);
        queue->post([result, started] {
            if (started)
                result->success(true);
            else
                result->error("START_FAILED", "Failed to start service");
        });
    });
}

// Stops the service on the calling thread, so the reply is sent only after Stop() has returned. A
// service that is already stopped counts as success, which makes repeated stops harmless.
void CoreChannelPlugin::StopZel(emb::MethodResult &result)
{
    if (!m_service) {
        result.error("NO_SERVICE", "Service not initialized");
        return;
    }
    if (m_service->GetStatus() == kStatusStopped) {
        result.success(true);
        return;
    }
    logLine("Stopping Windows service");
    if (m_service->Stop())
        result.success(true);
    else
        result.error("STOP_FAILED", "Failed to stop service");
}

void CoreChannelPlugin::GetZelStatus(emb::MethodResult &result)
{
    result.success(m_service ? m_service->GetStatus() : std::string(kStatusStopped));
}

std::optional<emb::ErrorEnvelope> CoreChannelPlugin::OnListen(const emb::Value &, std::unique_ptr<emb::EventSink> sink)
{
    // A new listener gets the last known status straight away and need not wait for the next
    // change. The mutex guards only the cached text and is released before the event is sent.
    m_sink = std::move(sink);
    std::string status;
    {
        std::lock_guard lock(m_mutex);
        status = m_cachedStatus;
    }
    m_sink->success(StatusEvent(status));
    return std::nullopt;
}

std::optional<emb::ErrorEnvelope> CoreChannelPlugin::OnCancel(const emb::Value &)
{
    m_sink.reset();
    return std::nullopt;
}

void CoreChannelPlugin::OnStatusChanged(const std::string &status)
{
    {
        // Cached even when nobody listens, so that a later OnListen() can report it.
        std::lock_guard lock(m_mutex);
        m_cachedStatus = status;
    }
    if (m_sink)
        m_sink->success(StatusEvent(status));
}

} // namespace runner
