#pragma once
// The tool's hidden dialog "Morvel": its endpoint on the message channel, timer 1, the worker
// and the library's callbacks, run by a Qt event loop. What it does is ToolService's; this
// class only carries messages, ticks and library calls-back onto the loop's thread.

#include <QObject>
#include <QTimer>

#include <string>

#include "qtmsg/window_message_listener.h"
#include "tool/tool_service.h"
#include "tool/tool_worker.h"

// The message number NetInit is given, passed back with every event.
constexpr uint32_t NET_EVENT_MESSAGE = 0x464;
constexpr int kResultTickMs = 250;

class CMorvel2Dlg final : public QObject, public ToolOutlet {
    Q_OBJECT
public:
    CMorvel2Dlg(HarlanApi& api, std::u16string callerTitle, Clock& clock = SystemClock());
    ~CMorvel2Dlg() override;

    // Listens as "Morvel", initialises the library, starts timer 1 and the worker. False when
    // another tool listens already or there is no private runtime folder.
    bool Open();
    // The shut-down order: timer, queues, NetCleanup, worker, endpoint; then the loop ends.
    // False when the worker was still inside a job and had to be left behind.
    bool Shutdown();

    // ToolOutlet
    bool CallerExists(const std::u16string& title) override;
    bool IsCallerProcess(const std::u16string& title, int64_t pid) override;
    void SendToCaller(const std::u16string& title, uint32_t code, std::span<const uint8_t> payload) override;
    bool SendAllToCaller(const std::u16string& title, uint32_t code,
                         const std::vector<std::vector<uint8_t>>& payloads) override;
    void RaiseCaller(const std::u16string& title) override;
    void CloseTool() override;

signals:
    void closed(bool workerEnded);

private:
    static void OnLibraryEvent(void* context, uint32_t message, uint32_t eventCode, const uint32_t* data,
                               uint32_t dataCount);
    static void OnSearchDevice(uint32_t index, const char* name, const char* address, const uint8_t* mac,
                               uint16_t httpPort, uint16_t controlPort, const char* subnetMask, const char* gateway,
                               uint32_t deviceType, const char* model, const char* serial, uint32_t channels,
                               uint32_t total, const uint32_t* firmwareVersion);

    HarlanApi& m_api;
    Clock& m_clock;
    ToolService m_service;
    ToolWorker m_worker;
    WindowMessageListener m_listener;
    QTimer m_tick;
    bool m_shutDown = false;
};
