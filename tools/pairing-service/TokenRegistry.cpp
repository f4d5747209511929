/*
 * Maps random tokens to address lists and bounds the map by age and by count. issue and lookup
 * both sweep out expired tokens first, under the mutex. Every token in entries appears exactly
 * once in issueOrder, oldest first, and both must change together: the sweep looks up the front of
 * the deque and uses the result without checking it.
 */
#include "TokenRegistry.h"

#include <cerrno>
#include <sys/random.h>
#include <utility>

// A capacity of 0 becomes 1, since issue would otherwise evict from an empty deque.
TokenRegistry::TokenRegistry(std::size_t capacity, std::chrono::seconds lifetime, NowFunction now)
    : capacity(capacity > 0 ? capacity : 1), lifetime(lifetime), now(std::move(now))
{
}

std::string TokenRegistry::newToken()
{
    unsigned char bytes[16];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0 && errno != EINTR)
            return std::string();
        if (got > 0)
            filled += static_cast<std::size_t>(got);
    }
    static const char digits[] = "0123456789ABCDEF";
    std::string token;
    for (unsigned char byte : bytes) {
        // High half first: byte 0xA7 becomes "A7".
        token += digits[byte >> 4];
        token += digits[byte & 0x0f];
    }
    return token;
}

std::string TokenRegistry::issue(const std::string &addresses)
{
    const Clock::time_point issued = now();
    std::lock_guard<std::mutex> guard(mutex);
    dropExpired(issued);
    std::string token;
    // A repeated token would enter issueOrder twice but entries only once.
    do {
        token = newToken();
        if (token.empty())
            return token;
    } while (entries.count(token) != 0);
    if (entries.size() >= capacity) {
        entries.erase(issueOrder.front());
        issueOrder.pop_front();
    }
    entries.emplace(token, Entry{addresses, issued});
    issueOrder.push_back(token);
    return token;
}

std::optional<std::string> TokenRegistry::lookup(const std::string &token)
{
    std::lock_guard<std::mutex> guard(mutex);
    dropExpired(now());
    const auto found = entries.find(token);
    if (found == entries.end())
        return std::nullopt;
    return found->second.addresses;
}

std::size_t TokenRegistry::size() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return entries.size();
}

void TokenRegistry::dropExpired(Clock::time_point at)
{
    // Tokens are issued in time order, so the expired ones are all at the front.
    while (!issueOrder.empty()) {
        const auto oldest = entries.find(issueOrder.front());
        // With a lifetime of 900 seconds, a token is still found at 899 and gone at exactly 900.
        if (at - oldest->second.issued < lifetime)
            break;
        entries.erase(oldest);
        issueOrder.pop_front();
    }
}
