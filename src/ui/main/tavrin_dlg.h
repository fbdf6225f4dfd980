#pragma once
// The scanner's main window: the device list, the detail panel and the action buttons; it runs
// the discovery engines, takes what they find into the list, and applies changes to devices.

#include <QDialog>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/job_runner.h"
#include "app/tool_records.h"
#include "discovery/onvif/mac_ranges.h"
#include "discovery/scan_engines.h"
#include "discovery/scan_settings.h"
#include "discovery/store/device_record.h"
#include "discovery/store/device_store.h"
#include "discovery/store/pending_records.h"
#include "features/scan_control.h"
#include "ui/main/dialog_layout.h"

class CSortListCtrl;
struct PanelInputs;
class Clock;
class QLabel;
class QLineEdit;
class QMenuBar;
class QTimer;
class ScanController;

class CTavrinDlg : public QDialog {
    Q_OBJECT
public:
    // The computer's engines and the system clock.
    explicit CTavrinDlg(QWidget* parent = nullptr);
    // Scans with the engines makeEngines gives, and waits on clock.
    CTavrinDlg(Clock& clock, MakeScanEngines makeEngines, QWidget* parent = nullptr);
    ~CTavrinDlg() override;

    // The close request of another program: closes the window when param is our caller id.
    void OnCloseRequest(int param);
    // A second start asked for this window: show it normally and bring it to the front.
    void RaiseToFront();

    void StartScan();
    void ClearList();
    bool scanning() const;

    // Writes the list as CSV to path; false when the file could not be written.
    bool ExportCsvTo(const QString& path);
    // Copies of the selected rows' records for a feature dialog (deviceKind set, and with
    // httpsRemap the HTTPS kinds and port while the HTTPS option is on).
    std::vector<DeviceRecord> HandOverSelected(bool httpsRemap);

    // A message of another program that the listener passes on: the maintenance tool's device
    // reports (TOOL_SEARCH) and Apply results (TOOL_SET_NETWORK).
    void OnWindowMessage(quint32 code, const QString& senderTitle, const QByteArray& payload);

    CSortListCtrl* list() const { return m_list; }
    const DeviceStore& deviceStore() const { return m_store; }
    PendingRecordQueue& pendingRecords();
    const ScanSettings& scanSettings() const { return m_scanSettings; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    // Building the window.
    void CreateControls();
    void CreateMenu();
    void SetControlTexts();
    void DeclareListColumns();
    void ReadStartSettings();
    QWidget* Control(int id) const;
    QLineEdit* Edit(int id) const;

    // Scanning: the scan controller runs the scan and its timers; the window draws.
    void OnRefreshClicked();
    void OnScanProgress(size_t devices, int cursorFrame);
    void OnScanFinished();
    bool ShowTypePage();
    void StopScanOnRequest();
    // A tick's records: new rows in one insertion, changed rows rewritten.
    void AddOrRewriteRows(const std::vector<DeviceStore::OfferResult>& offers);
    void RewriteRow(int row, const DeviceRecord& record);
    void MarkRow(int row, size_t index);
    void SortByAddressColumn();

    // The detail panel.
    void OnSelectionChanged();
    void OnRowClicked(int row);
    void FillPanelFromSelection();
    std::optional<DeviceRecord> FirstSelectedRecord() const;
    void OnAddressingRadioClicked(int id);
    void ApplyAddressingModeEnabling();
    int CheckedAddressingRadio() const;
    void OnApplyClicked();
    // Apply runs as a job off the window's thread, so the window stays responsive.
    void StartApplyJob(const DeviceRecord& record, const PanelInputs& inputs);
    // False, after telling the user, when a field holds what no device could take.
    bool RefuseUnusableField(const PanelInputs& inputs, uint32_t ipVersion);
    void OnHttpsClicked();
    void OnPasswordViewClicked();
    static void ToggleEcho(QLineEdit* password);
    void ShowStandardMessage(const QString& text);

    // The maintenance tool and the hand-back.
    void StartToolSearch();
    void CloseTool();
    // True when the record is the tool's and the tool is installed: the tool path took the Apply.
    bool ApplyThroughTool(const DeviceRecord& record, const PanelInputs& inputs);
    void OnToolDeviceReport(const ToolDeviceInfo& report);
    void OnToolResult(const ToolResult& result);
    void OnOkCheck();
    static std::optional<uint16_t> AskOnvifHttpPort(const DeviceRecord& record, uint16_t port);

    // A device that shows another HTTPS key than before.
    void ListenForKeyChanges();
    void StopListeningForKeyChanges();
    void ShowKeyChangeWarning(const std::string& host, uint16_t port);

    // Export, browser and the small dialogs.
    void OnExportCommand();
    void OnAboutCommand();
    void OnOtherClicked();
    void OnFirmwareUpdateClicked();
    void OnSetAsDefaultClicked();
    void OnBatchIpClicked();
    // Time adjust, the OSD switch (from Other Functions) and the SDDP switch.
    void OnTimeAdjustClicked();
    void OnSddpClicked();
    void OpenOsdSwitch();
    void ClearDetailEdits();
    void OnRowDoubleClicked(int row);
    void Shutdown();

    // A handler that waits on the window's thread (pumping its events) holds one: meanwhile
    // Apply, Refresh and Stop, Clear, the hand-back and the double click do nothing, and a
    // close waits for its end.
    class BlockingStep {
    public:
        explicit BlockingStep(CTavrinDlg& window);
        ~BlockingStep();
        BlockingStep(const BlockingStep&) = delete;
        BlockingStep& operator=(const BlockingStep&) = delete;

    private:
        CTavrinDlg& m_window;
    };
    bool Blocked() const { return m_blockingSteps > 0; }

    std::map<int, QWidget*> m_controls;
    CSortListCtrl* m_list = nullptr;
    QMenuBar* m_menuBar = nullptr;
    ResizeGroups m_resizeGroups;
    bool m_layoutRecorded = false;

    Clock& m_clock;
    ScanSettings m_scanSettings;
    std::vector<std::unique_ptr<JobRunner>> m_applyJobs;
    std::unique_ptr<JobRunner> m_toolSearch;
    std::vector<MacRange> m_recorderRanges;
    bool m_handingBack = false;
    int m_blockingSteps = 0;
    std::set<std::string> m_keyChangesShown;
    std::optional<int> m_doneWhenUnblocked;
    DeviceStore m_store;
    ScanController* m_scan = nullptr;
    bool m_dontShowTypePage = false;
    bool m_productionLine = false;
    bool m_chromeEdition = false;
    uint32_t m_advancedOptions = 0;
    std::atomic<uint32_t> m_aliveMarker;
    bool m_shutDown = false;

    int m_selectedModel = -1;
    bool m_selectedIsToolDevice = false;
    bool m_httpsMode = false;
    uint16_t m_httpsPort = 443;
};
