/*
 * Ties ToolService to a Qt event loop. The constructor wires the result timer, the listener's
 * close and message signals and the search callback into the service. Open claims the tool's title
 * on the message channel before it initialises the library and starts the timer and the worker.
 * The library's two callbacks copy what they were given and queue the service call onto the
 * dialog's thread. Outgoing traffic goes through the window-message helpers with the tool's title
 * as sender. Shutdown does its work once and reports through closed whether the worker ended.
 */
#include "tool/tool_dialog.h"

#include <QCoreApplication>
#include <QPointer>

#include <array>
#include <atomic>
#include <iostream>
#include <vector>

#include "app/window_message_codes.h"
#include "app/window_message_send.h"
#include "app/window_presence.h"
#include "comm/utf8.h"

namespace {

// The library's search callback has no context; one dialog is open per process.
std::atomic<CMorvel2Dlg*> g_searchTarget{nullptr};

// The callback's text arguments may be null, and building a std::string from a null pointer is
// undefined, so null becomes an empty string.
std::string TextOf(const char* text)
{
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

CMorvel2Dlg::CMorvel2Dlg(HarlanApi& api, std::u16string callerTitle, Clock& clock)
    : m_api(api), m_clock(clock), m_service(api, *this, clock, std::move(callerTitle)), m_worker(m_service, clock)
{
    // The callback is static and finds the dialog through g_searchTarget, which is set only while
    // the dialog is open.
    m_service.SetSearchCallback(&CMorvel2Dlg::OnSearchDevice);
    m_tick.setInterval(kResultTickMs);
    connect(&m_tick, &QTimer::timeout, this, [this] { m_service.OnTick(); });
    connect(&m_listener, &WindowMessageListener::closeWindowRequested, this, &CMorvel2Dlg::CloseTool);
    connect(&m_listener, &WindowMessageListener::messageReceived, this,
            [this](quint32 code, const QString&, const QByteArray& payload, qint64 senderPid) {
                // The span views the QByteArray in place and is valid only during this call, so
                // anything the service keeps must be decoded or copied from it.
                m_service.OnMessage(code,
                                    std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(payload.data()),
                                                             static_cast<size_t>(payload.size())),
                                    senderPid);
            });
}

CMorvel2Dlg::~CMorvel2Dlg()
{
    // Cleared so that a late search callback finds no dialog instead of a destroyed one.
    g_searchTarget = nullptr;
}

bool CMorvel2Dlg::Open()
{
    // Listening comes first: when the title is already taken, nothing is initialised and main ends
    // with kNoEndpoint.
    if (!m_listener.Start(kToolWindowTitle))
        return false;
    g_searchTarget = this;
    m_api.Init(&CMorvel2Dlg::OnLibraryEvent, NET_EVENT_MESSAGE, this);
    m_tick.start();
    m_worker.Start();
    return true;
}

bool CMorvel2Dlg::Shutdown()
{
    // A second close request returns true at once and does not emit closed again.
    if (m_shutDown)
        return true;
    m_shutDown = true;
    // The timer stops first, so that no tick sends a result while the queues are emptied and the
    // library is cleaned up.
    m_tick.stop();
    m_service.ClearQueues();
    m_api.Cleanup();
    g_searchTarget = nullptr;
    // The worker is stopped only after NetCleanup, so a library call it is blocked in can return.
    const bool workerEnded = m_worker.Stop();
    if (m_service.undeliveredReports() != 0)
        std::cerr << "morvel: " << m_service.undeliveredReports() << " device reports could not be handed to "
                  << Utf16ToUtf8(m_service.callerTitle()) << '\n';
    m_listener.Stop();
    // main's handler stores the flag and ends the loop; on false main leaves through std::_Exit.
    emit closed(workerEnded);
    return workerEnded;
}

bool CMorvel2Dlg::CallerExists(const std::u16string& title)
{
    return WindowExists(title);
}

bool CMorvel2Dlg::IsCallerProcess(const std::u16string& title, int64_t pid)
{
    const std::optional<int32_t> owner = WindowOwnerPid(title);
    // False also when the window's owner cannot be found.
    return owner && pid == *owner;
}

void CMorvel2Dlg::SendToCaller(const std::u16string& title, uint32_t code, std::span<const uint8_t> payload)
{
    SendWindowMessage(title, code, payload, kToolWindowTitle);
}

bool CMorvel2Dlg::SendAllToCaller(const std::u16string& title, uint32_t code,
                                  const std::vector<std::vector<uint8_t>>& payloads)
{
    std::vector<WindowMessage> messages;
    messages.reserve(payloads.size());
    for (const auto& payload : payloads)
        messages.push_back({code, payload});
    return SendWindowMessages(title, messages, kToolWindowTitle);
}

void CMorvel2Dlg::RaiseCaller(const std::u16string& title)
{
    SendWindowMessage(title, kRaiseWindowMessage, {}, kToolWindowTitle);
}

void CMorvel2Dlg::CloseTool()
{
    // Never inside the handler that asked: the loop runs the shut-down next.
    QMetaObject::invokeMethod(
        this, [this] { Shutdown(); }, Qt::QueuedConnection);
}

void CMorvel2Dlg::OnLibraryEvent(void* context, uint32_t, uint32_t eventCode, const uint32_t* data, uint32_t dataCount)
{
    auto* dialog = static_cast<CMorvel2Dlg*>(context);
    // The library's data need not outlive the callback, so it is copied into a fixed array:
    // entries past HARLAN_EVENT_DATA_COUNT are dropped and missing ones stay 0, e.g. dataCount 2
    // leaves copy[2] onward at 0.
    std::array<uint32_t, HARLAN_EVENT_DATA_COUNT> copy{};
    for (uint32_t i = 0; data != nullptr && i < dataCount && i < copy.size(); ++i)
        copy[i] = data[i];
    QMetaObject::invokeMethod(
        dialog, [dialog, eventCode, copy] { dialog->m_service.OnLibraryEvent(eventCode, copy); }, Qt::QueuedConnection);
}

void CMorvel2Dlg::OnSearchDevice(uint32_t, const char* name, const char* address, const uint8_t* mac, uint16_t httpPort,
                                 uint16_t controlPort, const char* subnetMask, const char* gateway, uint32_t,
                                 const char*, const char*, uint32_t, uint32_t total, const uint32_t* firmwareVersion)
{
    // Read once; null after Shutdown or destruction, and then the report is dropped.
    CMorvel2Dlg* dialog = g_searchTarget;
    if (dialog == nullptr)
        return;
    SearchReport report;
    report.name = TextOf(name);
    report.address = TextOf(address);
    // A null mac leaves the report's MAC all zero.
    if (mac != nullptr)
        std::copy(mac, mac + report.mac.size(), report.mac.begin());
    report.httpPort = httpPort;
    report.controlPort = controlPort;
    report.subnetMask = TextOf(subnetMask);
    report.gateway = TextOf(gateway);
    report.total = total;
    // A null version pointer gives version 0.
    report.firmwareVersion = firmwareVersion != nullptr ? *firmwareVersion : 0;
    // The report is captured by value, so its strings outlive the library's pointers.
    QMetaObject::invokeMethod(
        dialog, [dialog, report] { dialog->m_service.OnSearchDevice(report); }, Qt::QueuedConnection);
}
