#pragma once
// An observation that ends when its handle goes, and the loop that notifies a map of
// observers which may cancel themselves while they run.

#include <functional>
#include <utility>
#include <vector>

// Ends an observation when destroyed or reset.
class Subscription
{
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    Subscription(Subscription &&o) noexcept : m_cancel(std::exchange(o.m_cancel, {})) {}
    Subscription &operator=(Subscription &&o) noexcept
    {
        if (this != &o) {
            reset();
            m_cancel = std::exchange(o.m_cancel, {});
        }
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription() { reset(); }

    void reset()
    {
        if (auto c = std::exchange(m_cancel, {}))
            c();
    }
    bool isActive() const { return bool(m_cancel); }

private:
    std::function<void()> m_cancel;
};

// Calls `call` on every observer of a map from id to observer. An observer may cancel
// itself or others while it runs, so the ids are taken first and each looked up again.
template<typename Map, typename Call>
void forEachObserver(Map &observers, Call call)
{
    std::vector<typename Map::key_type> ids;
    ids.reserve(observers.size());
    for (const auto &entry : observers)
        ids.push_back(entry.first);
    for (const auto &id : ids)
        if (const auto it = observers.find(id); it != observers.end())
            call(it->second);
}
