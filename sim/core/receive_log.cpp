/*
 * Appends received-traffic records as JSON lines to a file opened in append mode; Write does
 * nothing until Open succeeds, and the destructor closes the file. Each entry is dumped compactly,
 * with invalid UTF-8 replaced instead of raising an error.
 */
#include "sim/core/receive_log.h"

#include <chrono>
#include <nlohmann/json.hpp>

ReceiveLog::~ReceiveLog()
{
    if (m_file != nullptr)
        std::fclose(m_file);
}

bool ReceiveLog::Open(const std::string& path)
{
    m_file = std::fopen(path.c_str(), "a");
    return m_file != nullptr;
}

void ReceiveLog::Write(const nlohmann::ordered_json& entry)
{
    if (m_file == nullptr)
        return;
    const std::string line = entry.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // The HTTP personality writes from its server threads: one line must stay one line.
    flockfile(m_file);
    std::fputs(line.c_str(), m_file);
    std::fputc('\n', m_file);
    std::fflush(m_file);
    funlockfile(m_file);
}

int64_t WallClockMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
