#pragma once
// A run's status text for a window that looks at it on its own timer: the observer the run's
// threads tell, holding either one line per worker slot (devices worked on side by side) or
// the latest line alone. A version number says when the text changed.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "batch/batch_run.h"
#include "batch/status_slots.h"

class BatchStatusStore final : public BatchObserver {
public:
    // slots 0: the latest line alone.
    explicit BatchStatusStore(size_t slots);

    void DeviceProgress(size_t index, const JobProgress& progress) override;
    void DeviceProcessed(size_t index, const Outcome& outcome) override;
    void Notice(size_t, const std::string& text) override { Replace(text); }

    // A text that replaces everything (a "Network error N" line, a summary) until the next
    // progress line.
    void Replace(std::string text);
    void Clear();
    std::string Text() const;
    uint64_t Version() const { return m_version; }

private:
    const bool m_perSlot;
    StatusSlots m_slots;
    mutable std::mutex m_lock;
    std::string m_whole;
    bool m_wholeShown = false;
    std::atomic<uint64_t> m_version{0};
};
