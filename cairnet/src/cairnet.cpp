// The libcairnet stand-in: checks what the runner hands it and keeps services as
// records with a log thread each. No tunnel, no traffic, no change of the process's
// working directory (tests run many services in one process).

#include "cairnet.h"
#include "cairnet_standin.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

using Json = nlohmann::json;

// Every text handed out is registered, so tests can prove each is freed exactly once
// and a double free is counted instead of corrupting the heap.
struct TextRegistry
{
    // Guards the other fields. It may be taken while the core mutex or a service's logger mutex is
    // held, so code holding it must not ask for either of those.
    std::mutex mutex;
    // Keyed by the address of each text, not by its content, so two equal texts are two entries.
    std::unordered_set<const char *> live;
    int64_t returned = 0;
    int64_t freed = 0;
    int64_t badFrees = 0;
};

// Both registries are leaked on purpose: a service still running at exit keeps its
// log thread, which must never meet a destroyed registry.
TextRegistry &texts()
{
    static TextRegistry *registry = new TextRegistry;
    return *registry;
}

// Copies the text into a new array that FreeString later releases with delete[], so both sides
// must keep the same form of allocation. The terminator is added here because a string_view need
// not have one.
char *giveText(std::string_view text)
{
    char *copy = new char[text.size() + 1];
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    TextRegistry &r = texts();
    std::lock_guard lock(r.mutex);
    r.live.insert(copy);
    ++r.returned;
    return copy;
}

// What a configuration asks of its service; the defaults apply when the reserved key or one of its
// fields is absent. It is filled before the service enters the map and only read afterwards, which
// is why the start, close and log threads read it without a lock.
struct Behaviour
{
    bool failNewService = false;
    // Stays empty when failNewService is null, so the failure leaves no last error and
    // LibcairnetGetLastError returns null.
    std::optional<std::string> newServiceReason;
    std::optional<std::string> failStart;
    std::optional<std::string> failClose;
    int64_t startDelayMs = 0;
    bool holdStart = false;
    std::optional<int64_t> handle;
    std::vector<std::string> logLines;
    int64_t logIntervalMs = 5000;
};

// Held by shared_ptr from the map, from calls in progress and from the log thread, so removing it
// from the map does not destroy it under a thread still using it.
struct Service
{
    int64_t handle = 0;
    Behaviour behaviour;
    CairnetLogCallback log = nullptr;
    // Guarded by loggerMutex, as is loggerStop.
    bool started = false;

    std::thread logger;
    std::mutex loggerMutex;
    std::condition_variable loggerWake;
    bool loggerStop = false;
};

// State shared by the whole process, guarded by its one mutex. That mutex is not recursive, so
// code holding it must not call findService, failCreate or another function that locks the core.
struct Core
{
    std::mutex mutex;
    bool setUp = false;
    int64_t setupCalls = 0;
    int64_t memoryLimitCalls = 0;
    int32_t memoryLimit = 0;
    std::string setupTexts[3];
    bool setupTextsSet = false;
    int32_t setupFlags[2] = {0, 0};
    std::optional<std::string> failNextSetup;

    std::map<int64_t, std::shared_ptr<Service>> services;
    int64_t nextHandle = 1;
    int64_t created = 0;
    int64_t closeCalls = 0;
    // Replaced by each failed NewService, with no text if the failure has no reason. A later
    // success or a read does not clear it.
    std::optional<std::string> lastError;

    // Serves two kinds of waiter, held starts waiting for a release and tests waiting for a number
    // of held starts, so it is signalled with notify_all.
    std::condition_variable heldChanged;
    int64_t held = 0;
    // Counts releases. A held start waits for this to differ from the value it saw on arrival, so
    // no flag has to be lowered again after a release.
    uint64_t releaseGeneration = 0;
};

Core &core()
{
    static Core *c = new Core;
    return *c;
}

// Atomic and outside Core, so log threads count their calls without taking the core mutex.
std::atomic<int64_t> threadLogCalls{0};

// Goes through char8_t because a path built from plain char would be read in the system code page
// on Windows, which breaks non-ASCII folder names.
std::filesystem::path fromUtf8(const char *text)
{
    const auto *begin = reinterpret_cast<const char8_t *>(text);
    return std::filesystem::path(std::u8string(begin, begin + std::strlen(text)));
}

bool isFolder(const char *text)
{
    if (text == nullptr || *text == '\0')
        return false;
    // The error_code overload reports a missing or unreadable path as false instead of throwing
    // through the C interface.
    std::error_code ec;
    return std::filesystem::is_directory(fromUtf8(text), ec);
}

// Parses the configuration; on failure returns the error text.
std::optional<std::string> parseConfig(const char *config, Json &out)
{
    if (config == nullptr)
        return "configuration is missing";
    // With exceptions off, bad input gives a discarded value, which is tested before anything else
    // looks at the result.
    out = Json::parse(config, nullptr, /*allow_exceptions=*/false);
    if (out.is_discarded())
        return "configuration is not valid JSON";
    if (!out.is_object())
        return "configuration is not a JSON object";
    return std::nullopt;
}

// Stops at the first bad field and returns its error, by which time b may be partly filled; both
// callers drop it in that case.
std::optional<std::string> readBehaviour(const Json &config, Behaviour &b)
{
    const auto it = config.find(CAIRNET_STANDIN_KEY);
    if (it == config.end())
        return std::nullopt;
    const Json &s = *it;
    if (!s.is_object())
        return std::string(CAIRNET_STANDIN_KEY) + " must be an object";
    // An absent field leaves its target untouched, so the default in Behaviour stands. The same
    // holds for number below.
    auto text = [&](const char *key, std::optional<std::string> &to) -> std::optional<std::string> {
        const auto f = s.find(key);
        if (f == s.end())
            return std::nullopt;
        if (!f->is_string())
            return std::string(key) + " must be a string";
        to = f->get<std::string>();
        return std::nullopt;
    };
    auto number = [&](const char *key, int64_t &to) -> std::optional<std::string> {
        const auto f = s.find(key);
        if (f == s.end())
            return std::nullopt;
        // A value such as 5.0 is stored as floating point and refused. One from
        // 9223372036854775808 up to the unsigned 64-bit maximum turns negative in the conversion,
        // so the second test refuses it too.
        if (!f->is_number_integer() || f->get<int64_t>() < 0)
            return std::string(key) + " must be a whole number >= 0";
        to = f->get<int64_t>();
        return std::nullopt;
    };
    // The presence of the key is what triggers the failure; null means failing without a reason.
    if (const auto f = s.find("failNewService"); f != s.end()) {
        if (!f->is_string() && !f->is_null())
            return "failNewService must be a string or null";
        b.failNewService = true;
        if (f->is_string())
            b.newServiceReason = f->get<std::string>();
    }
    if (auto e = text("failStart", b.failStart))
        return e;
    if (auto e = text("failClose", b.failClose))
        return e;
    if (auto e = number("startDelayMs", b.startDelayMs))
        return e;
    if (auto e = number("logIntervalMs", b.logIntervalMs))
        return e;
    if (const auto f = s.find("holdStart"); f != s.end()) {
        if (!f->is_boolean())
            return "holdStart must be a boolean";
        b.holdStart = f->get<bool>();
    }
    // Read through a local so that the optional is set only when the key is present; 0 is a valid
    // handle and must stay distinct from "not given".
    if (s.contains("handle")) {
        int64_t h = 0;
        if (auto e = number("handle", h))
            return e;
        b.handle = h;
    }
    if (const auto f = s.find("logLines"); f != s.end()) {
        if (!f->is_array())
            return "logLines must be a list of strings";
        for (const Json &line : *f) {
            if (!line.is_string())
                return "logLines must be a list of strings";
            b.logLines.push_back(line.get<std::string>());
        }
    }
    // number accepts 0, but a zero period would make the log thread's wait end at once and its
    // heartbeat loop spin.
    if (b.logIntervalMs == 0)
        return "logIntervalMs must be > 0";
    return std::nullopt;
}

// Checks the bytes on both sides of the log callback. The callback itself may be null, which gives
// a service without log output.
std::optional<std::string> checkOptions(const CairnetServiceOptions *options)
{
    if (options == nullptr)
        return "options record is missing";
    for (uint8_t byte : options->reserved0)
        if (byte != 0)
            return "options record: reserved bytes must be zero";
    for (uint8_t byte : options->reserved1)
        if (byte != 0)
            return "options record: reserved bytes must be zero";
    return std::nullopt;
}

// Body of the log thread. ServiceStart creates it only when a callback is present, so send calls
// it unchecked.
void runLogger(const std::shared_ptr<Service> &service)
{
    auto send = [&](const std::string &line) {
        service->log(line.c_str());
        threadLogCalls.fetch_add(1, std::memory_order_relaxed);
    };
    const std::string tag = "cairnet stand-in: service " + std::to_string(service->handle);
    send("\x1b[36mINFO\x1b[0m " + tag + " running");
    // These go out before the stop flag is first looked at, so closing a service waits until all
    // of them are sent.
    for (const std::string &line : service->behaviour.logLines)
        send(line);
    std::unique_lock lock(service->loggerMutex);
    const auto period = std::chrono::milliseconds(service->behaviour.logIntervalMs);
    // Returns false when the period passes without a stop, which sends a heartbeat, and true once
    // loggerStop is set, which ends the loop. With the default of 5000 the first heartbeat comes
    // about five seconds after the last log line.
    while (!service->loggerWake.wait_for(lock, period, [&] { return service->loggerStop; })) {
        // The callback runs unlocked so that stopLogger can set its flag meanwhile, and so that a
        // callback asking for CairnetStandin_ServicesRunning does not block on this same mutex.
        lock.unlock();
        send("\x1b[37mDEBUG\x1b[0m " + tag + " heartbeat");
        lock.lock();
    }
}

void stopLogger(Service &service)
{
    {
        // Setting the flag under the mutex keeps it from falling between the logger's check and
        // its sleep, where the wake-up would be lost.
        std::lock_guard lock(service.loggerMutex);
        service.loggerStop = true;
    }
    service.loggerWake.notify_all();
    // A service that was not started or has no callback has no thread to join. Otherwise this
    // waits for a callback in progress, so a service must not be closed from its own log thread.
    if (service.logger.joinable())
        service.logger.join();
}

std::shared_ptr<Service> findService(int64_t handle)
{
    Core &c = core();
    std::lock_guard lock(c.mutex);
    const auto it = c.services.find(handle);
    // Returns a shared copy, so the service outlives a ServiceClose that removes it after the lock
    // is gone.
    return it == c.services.end() ? nullptr : it->second;
}

int64_t failCreate(std::optional<std::string> reason)
{
    Core &c = core();
    std::lock_guard lock(c.mutex);
    c.lastError = std::move(reason);
    return -1;
}

} // namespace

extern "C" {

// Counts the call and records its arguments before any check, so tests can inspect failed calls as
// well. The temp path is recorded without being checked.
char *Setup(const char *basePath, const char *workingPath, const char *tempPath, int32_t flagsA,
            int32_t flagsB)
{
    Core &c = core();
    std::lock_guard lock(c.mutex);
    ++c.setupCalls;
    c.setupTexts[0] = basePath ? basePath : "";
    c.setupTexts[1] = workingPath ? workingPath : "";
    c.setupTexts[2] = tempPath ? tempPath : "";
    c.setupTextsSet = true;
    c.setupFlags[0] = flagsA;
    c.setupFlags[1] = flagsB;
    if (c.failNextSetup) {
        // Taken out before returning, so the failure hits one call only. It comes ahead of the
        // setUp test and leaves setUp as it was.
        std::string text = std::move(*c.failNextSetup);
        c.failNextSetup.reset();
        return giveText(text);
    }
    if (c.setUp)
        return giveText("Setup called more than once");
    if (!isFolder(basePath))
        return giveText(std::string("base path is not a folder: ") + c.setupTexts[0]);
    if (!isFolder(workingPath))
        return giveText(std::string("working path is not a folder: ") + c.setupTexts[1]);
    // Set only on success: a failed Setup may be tried again, while a call after a successful one
    // gets an error.
    c.setUp = true;
    return nullptr;
}

void SetMemoryLimit(int32_t limit)
{
    Core &c = core();
    std::lock_guard lock(c.mutex);
    ++c.memoryLimitCalls;
    c.memoryLimit = limit;
}

// Validates everything before touching the core's service map, then registers the service under
// the lock and logs after releasing it. Each failure stores its reason and returns -1.
int64_t NewService(const char *config, int32_t fd, const CairnetServiceOptions *options)
{
    Json json;
    if (auto e = parseConfig(config, json))
        return failCreate(std::move(e));
    if (auto e = checkOptions(options))
        return failCreate(std::move(e));
    // -1 is accepted as well as any descriptor from 0 up.
    if (fd < -1)
        return failCreate("invalid file descriptor " + std::to_string(fd));
    Behaviour behaviour;
    if (auto e = readBehaviour(json, behaviour))
        return failCreate(std::move(e));
    if (behaviour.failNewService)
        return failCreate(behaviour.newServiceReason);

    auto service = std::make_shared<Service>();
    service->behaviour = std::move(behaviour);
    service->log = options->logCallback;
    {
        Core &c = core();
        std::lock_guard lock(c.mutex);
        // A failed Setup leaves the core usable, as the runner expects; only a core that
        // was never set up refuses.
        if (c.setupCalls == 0) {
            // Written directly because failCreate would lock the mutex already held here.
            c.lastError = "core is not set up";
            return -1;
        }
        // A requested handle leaves the counter alone: with nextHandle at 1, a service asking for
        // 7 gets 7 and the next one without a request gets 1.
        const int64_t handle = service->behaviour.handle.value_or(c.nextHandle);
        if (c.services.count(handle) != 0) {
            c.lastError = "service handle " + std::to_string(handle) + " is in use";
            return -1;
        }
        // Advances after the in-use test, so a refused service does not use up a number.
        if (!service->behaviour.handle)
            ++c.nextHandle;
        service->handle = handle;
        c.services.emplace(handle, service);
        ++c.created;
    }
    // Called with no lock held, so the callback may call back into the library. It runs on the
    // caller's thread and is not counted in threadLogCalls.
    if (service->log) {
        const std::string line = "INFO cairnet stand-in: service " + std::to_string(service->handle) + " created";
        service->log(line.c_str());
    }
    return service->handle;
}

// Applies the hold, then the delay, then the requested failure, and only then marks the service as
// started. The shared pointer keeps the service alive through the blocking steps.
char *ServiceStart(int64_t handle)
{
    const std::shared_ptr<Service> service = findService(handle);
    if (!service)
        return giveText("unknown service handle " + std::to_string(handle));
    const Behaviour &b = service->behaviour;
    if (b.holdStart) {
        Core &c = core();
        std::unique_lock lock(c.mutex);
        // Read under the same lock that raises held, so a release frees exactly the starts already
        // counted. If the value is 0, the next release makes it 1 and ends the wait; a start
        // arriving after that reads 1 and needs another release.
        const uint64_t generation = c.releaseGeneration;
        ++c.held;
        c.heldChanged.notify_all();
        c.heldChanged.wait(lock, [&] { return c.releaseGeneration != generation; });
        --c.held;
    }
    if (b.startDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(b.startDelayMs));
    // Leaves started false and creates no log thread, but the service stays open until
    // ServiceClose.
    if (b.failStart)
        return giveText(*b.failStart);
    {
        // Test and set happen under one lock, so of two simultaneous starts only one goes on to
        // create the log thread.
        std::lock_guard lock(service->loggerMutex);
        if (service->started)
            return giveText("service " + std::to_string(handle) + " is already started");
        service->started = true;
    }
    if (service->log)
        service->logger = std::thread(runLogger, service);
    return nullptr;
}

char *ServiceClose(int64_t handle)
{
    std::shared_ptr<Service> service;
    {
        Core &c = core();
        std::lock_guard lock(c.mutex);
        // Counts calls with an unknown handle too.
        ++c.closeCalls;
        const auto it = c.services.find(handle);
        if (it == c.services.end())
            return giveText("unknown service handle " + std::to_string(handle));
        service = it->second;
        // Removing the entry under the lock makes a second close of the handle fail as unknown and
        // leaves one caller to stop the logger.
        c.services.erase(it);
    }
    // Done after releasing the core mutex: the join may wait for a callback that itself needs that
    // mutex.
    stopLogger(*service);
    // Reported after the service is already gone, so the handle is dead even with an error.
    if (service->behaviour.failClose)
        return giveText(*service->behaviour.failClose);
    return nullptr;
}

// Hands out a new copy at each call, to be freed separately, and keeps the stored reason.
char *LibcairnetGetLastError(void)
{
    Core &c = core();
    std::lock_guard lock(c.mutex);
    return c.lastError ? giveText(*c.lastError) : nullptr;
}

void FreeString(char *text)
{
    if (text == nullptr)
        return;
    TextRegistry &r = texts();
    {
        std::lock_guard lock(r.mutex);
        // An address not in the set is counted and left unreleased. Erasing before delete[]
        // matters: once the memory is free, another thread's giveText could receive the same
        // address and register it.
        if (r.live.erase(text) == 0) {
            ++r.badFrees;
            return;
        }
        ++r.freed;
    }
    delete[] text;
}

// Runs the same parsing as NewService without creating a service or changing the last error. A
// configuration with failNewService passes here, since only its form is checked.
char *CheckConfig(const char *config)
{
    Json json;
    if (auto e = parseConfig(config, json))
        return giveText(*e);
    Behaviour behaviour;
    if (auto e = readBehaviour(json, behaviour))
        return giveText(*e);
    return nullptr;
}

char *Version(void)
{
    return giveText("cairnet stand-in 1.0");
}

int64_t CairnetStandin_TextsReturned(void)
{
    std::lock_guard lock(texts().mutex);
    return texts().returned;
}

int64_t CairnetStandin_TextsFreed(void)
{
    std::lock_guard lock(texts().mutex);
    return texts().freed;
}

int64_t CairnetStandin_TextsLive(void)
{
    std::lock_guard lock(texts().mutex);
    // Taken from the set, not from returned minus freed, so it stays right after
    // CairnetStandin_ResetCounters has zeroed those.
    return static_cast<int64_t>(texts().live.size());
}

int64_t CairnetStandin_BadFrees(void)
{
    std::lock_guard lock(texts().mutex);
    return texts().badFrees;
}

int64_t CairnetStandin_SetupCalls(void)
{
    std::lock_guard lock(core().mutex);
    return core().setupCalls;
}

int64_t CairnetStandin_SetMemoryLimitCalls(void)
{
    std::lock_guard lock(core().mutex);
    return core().memoryLimitCalls;
}

int32_t CairnetStandin_LastMemoryLimit(void)
{
    std::lock_guard lock(core().mutex);
    return core().memoryLimit;
}

// Points into the core's own string, so it must not be passed to FreeString.
const char *CairnetStandin_SetupText(int index)
{
    std::lock_guard lock(core().mutex);
    if (!core().setupTextsSet || index < 0 || index > 2)
        return nullptr;
    return core().setupTexts[index].c_str();
}

int32_t CairnetStandin_SetupFlag(int index)
{
    std::lock_guard lock(core().mutex);
    return index == 0 || index == 1 ? core().setupFlags[index] : 0;
}

void CairnetStandin_FailNextSetup(const char *text)
{
    std::lock_guard lock(core().mutex);
    if (text)
        core().failNextSetup = text;
    else
        core().failNextSetup.reset();
}

int64_t CairnetStandin_ServicesCreated(void)
{
    std::lock_guard lock(core().mutex);
    return core().created;
}

int64_t CairnetStandin_ServicesOpen(void)
{
    std::lock_guard lock(core().mutex);
    return static_cast<int64_t>(core().services.size());
}

// Counts open services whose start succeeded, whether or not they have a log thread. The list is
// copied first so that the core mutex and a logger mutex are not held together.
int64_t CairnetStandin_ServicesRunning(void)
{
    std::vector<std::shared_ptr<Service>> open;
    {
        std::lock_guard lock(core().mutex);
        for (const auto &[handle, service] : core().services)
            open.push_back(service);
    }
    int64_t running = 0;
    for (const auto &service : open) {
        std::lock_guard lock(service->loggerMutex);
        running += service->started ? 1 : 0;
    }
    return running;
}

int64_t CairnetStandin_ServiceCloseCalls(void)
{
    std::lock_guard lock(core().mutex);
    return core().closeCalls;
}

int64_t CairnetStandin_HeldStarts(void)
{
    std::lock_guard lock(core().mutex);
    return core().held;
}

// The condition is tested before waiting, so it returns 1 at once if enough starts are held
// already. Wake-ups caused by a release just test it again.
int CairnetStandin_WaitForHeldStarts(int64_t count, int32_t timeoutMs)
{
    Core &c = core();
    std::unique_lock lock(c.mutex);
    return c.heldChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return c.held >= count; })
               ? 1
               : 0;
}

void CairnetStandin_ReleaseHeldStarts(void)
{
    Core &c = core();
    {
        std::lock_guard lock(c.mutex);
        // With no start held this only moves the counter on; it is not saved up for a later start.
        ++c.releaseGeneration;
    }
    c.heldChanged.notify_all();
}

int64_t CairnetStandin_ThreadLogCalls(void)
{
    // Each call is counted after its callback has returned.
    return threadLogCalls.load();
}

// Live texts stay registered and can still be freed. The held count is also left alone, because
// each blocked start lowers it itself.
void CairnetStandin_ResetCounters(void)
{
    {
        std::lock_guard lock(texts().mutex);
        texts().returned = 0;
        texts().freed = 0;
        texts().badFrees = 0;
    }
    {
        std::lock_guard lock(core().mutex);
        core().created = 0;
        core().closeCalls = 0;
    }
    threadLogCalls.store(0);
}

void CairnetStandin_ResetSetup(void)
{
    std::lock_guard lock(core().mutex);
    Core &c = core();
    c.setUp = false;
    // Back at zero, this makes NewService refuse until Setup is called again.
    c.setupCalls = 0;
    c.memoryLimitCalls = 0;
    c.memoryLimit = 0;
    c.setupTextsSet = false;
    c.failNextSetup.reset();
    // Restarting at 1 while services are open could give out a handle still in the map.
    if (c.services.empty())
        c.nextHandle = 1;
}

} // extern "C"
