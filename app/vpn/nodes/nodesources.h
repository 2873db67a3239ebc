#pragma once
// What NodeSelection reads of the rest of the app, as small interfaces: the VPN service
// state, the saved configuration, the app lifecycle and the connectivity monitor (whose
// interface lives with the transport, which asks it too). The real providers implement
// them; tests drive fakes.

#include "applifecycle.h"
#include "async.h"
#include "connectivitysource.h"
#include "subscription.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>

class AppDataStore;

// The VPN service state ("STOPPED", "STARTING", "STARTED", "STOPPING", "INVALID").
class TunnelStatusSource
{
public:
    virtual ~TunnelStatusSource() = default;
    virtual QString status() const = 0;
    virtual bool isBusy() const = 0;
    // onChange runs on every change notification of the state.
    virtual Subscription observe(std::function<void()> onChange) = 0;
};

// The persisted store's saved configuration and selected zone.
class NodeConfigSource
{
public:
    virtual ~NodeConfigSource() = default;
    // Base64 of the UTF-8 JSON text; may be absent or empty.
    virtual std::optional<QString> savedConfig() const = 0;
    virtual std::optional<QString> selectedZone() const = 0;
    // Completes once the store has loaded.
    virtual SharedTask<> ready() const = 0;
    virtual Subscription observe(std::function<void()> onChange) = 0;
};

// The saved configuration as AppDataStore keeps it.
class AppDataStoreConfigSource final : public NodeConfigSource
{
public:
    explicit AppDataStoreConfigSource(AppDataStore &store) : m_store(store) {}
    std::optional<QString> savedConfig() const override;
    std::optional<QString> selectedZone() const override;
    SharedTask<> ready() const override;
    Subscription observe(std::function<void()> onChange) override;

private:
    AppDataStore &m_store;
};
