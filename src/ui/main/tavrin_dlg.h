#pragma once
// The scanner's main window: the device list, the detail panel and the action buttons; it runs
// the discovery engines, takes what they find into the list, and applies changes to devices.

#include <QDialog>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "discovery/scan_run.h"
#include "discovery/scan_settings.h"
#include "discovery/store/device_record.h"
#include "discovery/store/device_store.h"
#include "features/scan_control.h"
#include "ui/main/dialog_layout.h"

class CSortListCtrl;
struct PanelInputs;
class Clock;
class QLabel;
class QLineEdit;
class QMenuBar;
class QTimer;

class CTavrinDlg : public QDialog {
    Q_OBJECT
public:
    explicit CTavrinDlg(QWidget* parent = nullptr);
    ~CTavrinDlg() override;

    // The close request of another program: closes the window when param is our caller id.
    void OnCloseRequest(int param);
    // A second start asked for this window: show it normally and bring it to the front.
    void RaiseToFront();

    void StartScan();
    void ClearList();
    bool scanning() const { return m_scanning; }

    // Writes the list as CSV to path; false when the file could not be written.
    bool ExportCsvTo(const QString& path);
    // Copies of the selected rows' records for a feature dialog (deviceKind set, and with
    // httpsRemap the HTTPS kinds and port while the HTTPS option is on).
    std::vector<DeviceRecord> HandOverSelected(bool httpsRemap);

    CSortListCtrl* list() const { return m_list; }
    const DeviceStore& deviceStore() const { return m_store; }
    PendingRecordQueue& pendingRecords() { return m_scanRun.pending(); }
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

    // Scanning.
    void OnRefreshClicked();
    void OnEndOfScanTimer();
    void OnProgressTimer();
    void OnTakeInTimer();
    bool ShowTypePage();
    void StopScanOnRequest();
    void FinishScan();
    void ReleaseEngines();
    void AddOrRewriteRow(const DeviceStore::OfferResult& offer);
    void RewriteRow(int row, const DeviceRecord& record);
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
    // False, after telling the user, when a field holds what no device could take.
    bool RefuseUnusableField(const PanelInputs& inputs);
    void OnHttpsClicked();
    void OnPasswordViewClicked();
    void ShowStandardMessage(const QString& text);

    // Export, browser and the small dialogs.
    void OnExportCommand();
    void OnAboutCommand();
    void OnOtherClicked();
    void OnRowDoubleClicked(int row);
    void Shutdown();

    std::map<int, QWidget*> m_controls;
    CSortListCtrl* m_list = nullptr;
    QMenuBar* m_menuBar = nullptr;
    ResizeGroups m_resizeGroups;
    bool m_layoutRecorded = false;

    QTimer* m_startTimer = nullptr;      // once, 50 ms after opening
    QTimer* m_takeInTimer = nullptr;     // 300 ms, always
    QTimer* m_endOfScanTimer = nullptr;  // 500 ms while scanning
    QTimer* m_progressTimer = nullptr;   // 350 ms while scanning

    Clock& m_clock;
    ScanSettings m_scanSettings;
    bool m_scanning = false;
    EndOfScanCount m_endOfScan;
    BusyCursorFrames m_cursorFrames;
    ScanRun m_scanRun;
    DeviceStore m_store;
    bool m_dontShowTypePage = false;
    bool m_productionLine = false;
    bool m_chromeEdition = false;
    uint32_t m_advancedOptions = 0;
    std::atomic<uint32_t> m_aliveMarker;
    bool m_takingIn = false;
    bool m_shutDown = false;

    int m_selectedModel = -1;
    bool m_selectedIsToolDevice = false;
    bool m_httpsMode = false;
    uint16_t m_httpsPort = 443;
};
