/*
 * Routes the tool's window messages into a BatchRun. Listen creates one listener under the given
 * title, and each message that passes the code and sender checks is decoded and handed to
 * BatchRun::Report with its MAC and status.
 */
#include "ui/batch/tool_reports.h"

#include <span>

#include "app/tool_client.h"
#include "app/tool_records.h"
#include "batch/batch_run.h"
#include "qtmsg/window_message_listener.h"

ToolReports::ToolReports(BatchRun& run, uint32_t code, QObject* parent) : QObject(parent), m_run(run), m_code(code)
{
}

void ToolReports::Listen(const std::u16string& title)
{
    if (m_listener != nullptr)
        return;
    m_listener = new WindowMessageListener(this);
    m_listener->Start(title);
    connect(m_listener, &WindowMessageListener::messageReceived, this,
            [this](quint32 code, const QString&, const QByteArray& payload, qint64 senderPid) {
                // Messages with another job code, or from a process that is not the tool, are
                // dropped.
                if (code != m_code || !IsToolProcess(senderPid))
                    return;
                const auto result = DecodeToolResult(std::span<const uint8_t>(
                    reinterpret_cast<const uint8_t*>(payload.constData()), static_cast<size_t>(payload.size())));
                // A payload that does not decode is ignored, with no report.
                if (!result)
                    return;
                // Report takes a six-byte array, so the decoded MAC is copied into one.
                uint8_t mac[6];
                std::copy(result->mac.begin(), result->mac.end(), mac);
                m_run.Report(mac, result->status);
            });
}
