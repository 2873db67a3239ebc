/*
 * Keeps the process-wide choice of Platform and converts paths to and from UTF-8.
 */
#include "platform.h"

#include <atomic>

namespace runner {

namespace {
std::atomic<Platform *> installed{nullptr};
}

Platform &platform()
{
    // Acquire pairs with the release in setPlatform, so a thread that sees the pointer also sees
    // the object fully built.
    Platform *p = installed.load(std::memory_order_acquire);
    return p ? *p : systemPlatform();
}

void setPlatform(Platform *platform)
{
    // Only the pointer is kept; the caller still owns the object.
    installed.store(platform, std::memory_order_release);
}

std::filesystem::path pathFromUtf8(std::string_view text)
{
    // char8_t marks the bytes as UTF-8, whatever the native narrow encoding.
    const auto *begin = reinterpret_cast<const char8_t *>(text.data());
    return std::filesystem::path(std::u8string(begin, begin + text.size()));
}

std::string pathToUtf8(const std::filesystem::path &path)
{
    // A name the system cannot express as UTF-8 becomes the empty text.
    try {
        const std::u8string u8 = path.u8string();
        return std::string(reinterpret_cast<const char *>(u8.data()), u8.size());
    } catch (...) {
        return {};
    }
}

} // namespace runner
