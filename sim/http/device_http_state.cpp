/*
 * Keeps one device's HTTP-side state behind a single mutex, so the threads of its ports can all
 * read and change it. Every method takes the lock, and each getter returns a copy made while
 * holding it.
 */
#include "sim/http/device_http_state.h"

#include <algorithm>

DeviceHttpState::DeviceHttpState(DeviceIdentity identity, std::string pa)
    : m_identity(std::move(identity)), m_pa(std::move(pa))
{
}

Refusal DeviceHttpState::Refusing(Clock::time_point now) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Leaving outranks an away window, so once Leave has run, Refusing reports Left at any time.
    if (m_left)
        return Refusal::Left;
    return now < m_awayUntil ? Refusal::Away : Refusal::None;
}

void DeviceHttpState::GoAway(Clock::time_point until)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // std::max keeps the later end, so a shorter GoAway call never cuts short a longer outage that
    // is already set.
    m_awayUntil = std::max(m_awayUntil, until);
}

void DeviceHttpState::Leave()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_left = true;
}

std::string DeviceHttpState::Pa() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pa;
}

void DeviceHttpState::SetAccount(const HttpCredentials& account)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_account = account;
    // Only a non-empty flag is turned into "1"; an empty one stays empty after an account is set.
    if (!m_pa.empty())
        m_pa = "1";
}

std::optional<HttpCredentials> DeviceHttpState::Account() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_account;
}

DeviceIdentity DeviceHttpState::Identity() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_identity;
}

void DeviceHttpState::SetIdentity(const DeviceIdentity& identity)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_identity = identity;
}
