/*
 * Holds a run's status text for a polling window: progress goes into per-slot lines or into one
 * whole line, Replace puts a whole line over them, and each text change then bumps an atomic
 * version outside the mutex.
 */
#include "batch/batch_status.h"

// slots 0 selects whole-line mode, but StatusSlots is still given one slot.
BatchStatusStore::BatchStatusStore(size_t slots) : m_perSlot(slots > 0), m_slots(slots > 0 ? slots : 1)
{
}

void BatchStatusStore::DeviceProgress(size_t index, const JobProgress& progress)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_perSlot) {
            m_slots.SetLine(index, progress.step);
            // A new slot line ends any Replace text, so the slot lines show again.
            m_wholeShown = false;
        } else {
            m_whole = progress.step;
            m_wholeShown = true;
        }
    }
    ++m_version;
}

void BatchStatusStore::DeviceProcessed(size_t index, const Outcome&)
{
    // The line stays until the slot's next device writes it.
    if (m_perSlot)
        m_slots.Release(index);
}

void BatchStatusStore::Replace(std::string text)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_whole = std::move(text);
        m_wholeShown = true;
    }
    ++m_version;
}

void BatchStatusStore::Clear()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_slots.Clear();
        m_whole.clear();
        m_wholeShown = false;
    }
    ++m_version;
}

std::string BatchStatusStore::Text() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_wholeShown ? m_whole : m_slots.Text();
}
