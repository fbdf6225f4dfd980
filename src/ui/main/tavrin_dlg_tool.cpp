// The main window's side of the maintenance tool: the search a scan starts, the devices the
// tool reports, Apply of a device the tool found, its result, closing the tool, and the
// hand-back of the chosen device to a calling program (the OK / Check button).

#include <QMessageBox>
#include <QPointer>

#include "app/app_lifetime.h"
#include "app/app_state.h"
#include "app/settings_store.h"
#include "app/tool_client.h"
#include "app/tool_device_report.h"
#include "discovery/lan_address.h"
#include "discovery/store/device_row_text.h"
#include "features/apply_tool_job.h"
#include "features/hand_back.h"
#include "features/onvif_port_page.h"
#include "platform/datagram_network.h"
#include "ui/main/sort_list_ctrl.h"
#include "ui/main/tavrin_dlg.h"
#include "ui/main/ui_text.h"
#include "ui/main/window_thread.h"

namespace {

std::span<const uint8_t> BytesOf(const QByteArray& payload)
{
    return {reinterpret_cast<const uint8_t*>(payload.constData()), static_cast<size_t>(payload.size())};
}

}  // namespace

void CTavrinDlg::OnWindowMessage(quint32 code, const QString& senderTitle, const QByteArray& payload, qint64 senderPid)
{
    // Only the tool process we reached speaks these codes; anything else on the channel, and
    // anyone else who writes the tool's title, is ignored.
    if (senderTitle.toStdU16String() != kToolWindowTitle || !IsToolProcess(senderPid) || AppStop().stop_requested())
        return;
    if (code == TOOL_SEARCH) {
        if (const auto report = DecodeToolDeviceInfo(BytesOf(payload)))
            OnToolDeviceReport(*report);
        return;
    }
    if (code == TOOL_SET_NETWORK) {
        if (const auto result = DecodeToolResult(BytesOf(payload)))
            OnToolResult(*result);
    }
}

void CTavrinDlg::OnToolDeviceReport(const ToolDeviceInfo& report)
{
    const DeviceRecord record = RecordFromToolReport(report);
    if (!AcceptToolReport(record, m_recorderRanges, m_advancedOptions, m_scanSettings.scanFlags,
                          OwnIpv4Addresses(SystemNetwork())))
        return;
    // The take-in timer moves it into the list like any discovered record.
    pendingRecords().Push(record);
}

void CTavrinDlg::OnToolResult(const ToolResult& result)
{
    ShowStandardMessage(ApplyToolResultSucceeded(result) ? TavrinText("IDS_REQUEST_SUCCESS", u"Request Success")
                                                         : TavrinText("IDS_REQUEST_FAIL", u"Request Fail"));
    CloseTool();
}

void CTavrinDlg::StartToolSearch()
{
    if ((m_scanSettings.scanFlags & ScanFlag::kUdp) == 0 || ReadSetting(settings::kToolSearch) == 0 ||
        !ToolAndLibraryInstalled())
        return;
    if (m_toolSearch && m_toolSearch->Busy())
        return;
    // Starting the tool looks for its window for up to a second: never on the window's thread.
    m_toolSearch = std::make_unique<JobRunner>(m_clock, 1);
    m_toolSearch->Start(
        {DeviceRecord{}},
        [](const DeviceRecord&, DeviceJobContext& context) {
            SystemToolLink link(context.clock());
            ToolClient client(link, ProductTitle(), ProductTitle());
            return client.StartSearch() ? Outcome{} : Failure(OutcomeCode::kConnectFailed, "morvel");
        },
        {}, AppStop());
}

void CTavrinDlg::CloseTool()
{
    SystemToolLink link(m_clock);
    ToolClient(link, ProductTitle(), ProductTitle()).Close();
}

bool CTavrinDlg::ApplyThroughTool(const DeviceRecord& record, const PanelInputs& inputs)
{
    if (record.sourceKind != SourceKind::kTool || !SystemToolLink(m_clock).ToolProgramExists())
        return false;
    if (!inputs.authentication) {
        ShowStandardMessage(TavrinText("IDS_AUTH_CHECK", u"Please CHECK the authentication"));
        return true;
    }
    std::erase_if(m_applyJobs, [](const std::unique_ptr<JobRunner>& job) { return !job->Busy(); });
    auto job = std::make_unique<JobRunner>(m_clock, 1);
    QPointer<CTavrinDlg> window(this);
    const ToolJob toolJob = ApplyToolJob(record, inputs);
    job->Start(
        {record},
        [window, toolJob](const DeviceRecord&, DeviceJobContext& context) {
            SystemToolLink link(context.clock());
            ToolClient client(link, ProductTitle(), ProductTitle());
            if (client.SendJob(TOOL_SET_NETWORK, toolJob))
                return Outcome{};  // the result comes back as a message from the tool
            // Unreached, the user would wait for a result that never comes.
            PostToWindowThread([window] {
                if (window)
                    window->ShowStandardMessage(TavrinText("IDS_REQUEST_FAIL", u"Request Fail"));
            });
            return Failure(OutcomeCode::kConnectFailed, "morvel");
        },
        {}, AppStop());
    m_applyJobs.push_back(std::move(job));
    return true;
}

void CTavrinDlg::OnOkCheck()
{
    if (m_handingBack || Blocked())
        return;
    m_handingBack = true;
    BlockingStep step(*this);
    // No report or result is taken in any more; the window is about to end.
    EndAppLifetime();
    std::optional<DeviceRecord> record = FirstSelectedRecord();
    if (record) {
        Clock& clock = m_clock;
        CompleteToolRecordPorts(*record,
                                {[&clock](const DeviceRecord& device) { return ReadOnvifPortFromPage(device, clock); },
                                 &CTavrinDlg::AskOnvifHttpPort});
    }
    if (!WriteHandBack(HandBackValuesOf(record ? &*record : nullptr))) {
        QMessageBox::warning(
            this, FromU16(ProductTitle()),
            TavrinText("IDS_HAND_BACK_NOT_SAVED", u"The chosen device could not be saved to %s.")
                .replace(QStringLiteral("%s"), QString::fromStdString(SettingsFilePathOf(SettingsFileId::Settings))));
    }
    m_doneWhenUnblocked = QDialog::Accepted;
}
