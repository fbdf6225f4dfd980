#pragma once
// The status text of a run whose devices are worked on side by side: one line per worker
// slot, shown in slot order. A device takes the lowest free slot when its step starts and
// gives it back when it ends; its progress changes only its own line.

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class StatusSlots {
public:
    explicit StatusSlots(size_t slots);

    // The slot the device now holds; a device already holding one keeps it.
    size_t Take(size_t deviceIndex);
    void Release(size_t deviceIndex);
    // Sets the line of the device's slot (a device without a slot takes one).
    void SetLine(size_t deviceIndex, std::string line);
    // Every slot's line followed by CRLF, in slot order.
    std::string Text() const;
    void Clear();

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
    std::vector<bool> m_taken;
    std::map<size_t, size_t> m_slotOf;
};
