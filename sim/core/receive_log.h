#pragma once
// The record of what the simulator received, one JSON object per line, flushed per line
// so that a test can read it while the simulator runs.

#include <cstdio>
#include <string>

#include <nlohmann/json_fwd.hpp>

class ReceiveLog {
public:
    ReceiveLog() = default;
    ~ReceiveLog();
    ReceiveLog(const ReceiveLog&) = delete;
    ReceiveLog& operator=(const ReceiveLog&) = delete;

    // Appends to path; false when it cannot be opened.
    bool Open(const std::string& path);
    bool IsOpen() const { return m_file != nullptr; }
    void Write(const nlohmann::ordered_json& entry);

private:
    std::FILE* m_file = nullptr;
};

// Milliseconds since 1970-01-01 UTC, the time key of every entry.
int64_t WallClockMillis();
