/*
 * Gives each running device a line slot, kept in m_slotOf and marked in m_taken, and keeps each
 * slot's latest line so Text can show every worker's progress at once; all three are guarded by
 * m_lock.
 */
#include "batch/status_slots.h"

#include <algorithm>

// At least one slot is kept, so a count of 0 still yields one line and the last-slot fallback in
// Take has an index.
StatusSlots::StatusSlots(size_t slots) : m_lines(std::max<size_t>(slots, 1)), m_taken(m_lines.size(), false)
{
}

size_t StatusSlots::Take(size_t deviceIndex)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (const auto held = m_slotOf.find(deviceIndex); held != m_slotOf.end())
        return held->second;
    auto free = std::find(m_taken.begin(), m_taken.end(), false);
    // More devices than slots at once cannot happen with a runner of as many workers; the
    // last slot is shared then rather than a line lost.
    const size_t slot = free == m_taken.end() ? m_taken.size() - 1 : static_cast<size_t>(free - m_taken.begin());
    m_taken[slot] = true;
    m_slotOf[deviceIndex] = slot;
    return slot;
}

void StatusSlots::Release(size_t deviceIndex)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto held = m_slotOf.find(deviceIndex);
    if (held == m_slotOf.end())
        return;
    const size_t slot = held->second;
    m_slotOf.erase(held);
    // A slot shared through the fallback stays taken until its last device is released.
    const bool shared =
        std::any_of(m_slotOf.begin(), m_slotOf.end(), [slot](const auto& entry) { return entry.second == slot; });
    if (!shared)
        m_taken[slot] = false;
}

void StatusSlots::SetLine(size_t deviceIndex, std::string line)
{
    // Take locks and unlocks on its own, so the slot is found before the line lock is held.
    const size_t slot = Take(deviceIndex);
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines[slot] = std::move(line);
}

std::string StatusSlots::Text() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::string text;
    for (const std::string& line : m_lines)
        text += line + "\r\n";
    return text;
}

void StatusSlots::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Empties every line but keeps the slot count; every device must take a slot again.
    std::fill(m_lines.begin(), m_lines.end(), std::string());
    std::fill(m_taken.begin(), m_taken.end(), false);
    m_slotOf.clear();
}
