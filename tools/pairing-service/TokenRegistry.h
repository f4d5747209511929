#ifndef TOKENREGISTRY_H
#define TOKENREGISTRY_H

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

// The pairing tokens handed out and the address list each was issued for. Memory stays
// bounded: tokens expire after a fixed lifetime and the oldest is dropped when the table is
// full. Safe to use from several threads.
class TokenRegistry
{
public:
    using Clock = std::chrono::steady_clock;
    using NowFunction = std::function<Clock::time_point()>;

    TokenRegistry(std::size_t capacity, std::chrono::seconds lifetime,
                  NowFunction now = &Clock::now);

    // A fresh token for the addresses; empty when the system's random source fails.
    std::string issue(const std::string &addresses);
    // The addresses of a token that is still alive.
    std::optional<std::string> lookup(const std::string &token);
    std::size_t size() const;

    // 16 bytes from the kernel's secure random source as 32 upper-case hex digits (the QR
    // alphanumeric set, so the code stays small); empty when the source fails.
    static std::string newToken();

private:
    struct Entry
    {
        std::string addresses;
        Clock::time_point issued;
    };

    void dropExpired(Clock::time_point at);

    const std::size_t capacity;
    const std::chrono::seconds lifetime;
    const NowFunction now;
    mutable std::mutex mutex;
    std::unordered_map<std::string, Entry> entries;
    std::deque<std::string> issueOrder;
};

#endif // TOKENREGISTRY_H
