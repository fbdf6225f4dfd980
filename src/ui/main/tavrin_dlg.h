#pragma once
// The scanner's main window: the device list, the detail panel and the action buttons. It
// makes and places the controls and wires them to the controllers that do the work: the scan
// (scan_controller.h, scan_view_controller.h), the list's rows, the detail panel and Apply,
// the hand-over to the feature dialogs, export, the web page and the smaller dialogs.

#include <QDialog>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/job_runner.h"
#include "app/tool_records.h"
#include "discovery/onvif/mac_ranges.h"
#include "discovery/scan_engines.h"
#include "discovery/scan_settings.h"
#include "discovery/store/device_record.h"
#include "discovery/store/device_store.h"
#include "discovery/store/pending_records.h"
#include "ui/main/dialog_layout.h"

class ApplyController;
class AuxiliaryDialogs;
class CSortListCtrl;
class Clock;
class DetailPanelController;
class DeviceListController;
class ExportController;
class HandOverController;
class KeyChangeWarnings;
class QLineEdit;
class QMenuBar;
class ScanController;
class ScanViewController;
class WebPageLauncher;
struct PanelInputs;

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
    void OnWindowMessage(quint32 code, const QString& senderTitle, const QByteArray& payload, qint64 senderPid);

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
    void ReadStartSettings();
    void CreateControllers(MakeScanEngines makeEngines);
    void ConnectButtons();
    // The controllers' signals and the list's.
    void ConnectControllers();
    QWidget* Control(int id) const;
    QLineEdit* Edit(int id) const;

    std::optional<DeviceRecord> FirstSelectedRecord() const;
    void ShowStandardMessage(const QString& text);
    void OpenOtherFunctions();

    // The maintenance tool and the hand-back.
    void StartToolSearch();
    void CloseTool();
    // True when the record is the tool's and the tool is installed: the tool path took the Apply.
    bool ApplyThroughTool(const DeviceRecord& record, const PanelInputs& inputs);
    void OnToolDeviceReport(const ToolDeviceInfo& report);
    void OnToolResult(const ToolResult& result);
    void OnOkCheck();
    static std::optional<uint16_t> AskOnvifHttpPort(const DeviceRecord& record, uint16_t port);

    // The feature buttons of the batch dialogs.
    void OnFirmwareUpdateClicked();
    void OnSetAsDefaultClicked();
    void OnBatchIpClicked();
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
    std::optional<int> m_doneWhenUnblocked;
    DeviceStore m_store;
    bool m_productionLine = false;
    bool m_chromeEdition = false;
    uint32_t m_advancedOptions = 0;
    std::atomic<uint32_t> m_aliveMarker;
    bool m_shutDown = false;

    // What the feature buttons need of the device the panel shows and of the row last clicked.
    int m_selectedModel = -1;
    bool m_selectedIsToolDevice = false;

    std::unique_ptr<DeviceListController> m_rows;
    ScanController* m_scan = nullptr;
    ScanViewController* m_scanView = nullptr;
    DetailPanelController* m_panel = nullptr;
    ApplyController* m_apply = nullptr;
    HandOverController* m_handOver = nullptr;
    std::unique_ptr<ExportController> m_export;
    std::unique_ptr<WebPageLauncher> m_webPage;
    std::unique_ptr<AuxiliaryDialogs> m_dialogs;
    KeyChangeWarnings* m_keyWarnings = nullptr;
};
