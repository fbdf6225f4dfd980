#pragma once
// What the main window shows of a scan and its Refresh button: the scan starts with the
// device-type page (unless the user chose not to see it again), Stop asks first, and while a
// scan runs the button reads "Stop scanning", the status counts the devices and the cursor
// turns; at the end the status shows the row count and the rows are put in address order.

#include <QObject>

#include <vector>

#include "discovery/scan_settings.h"

class DeviceListController;
class QLabel;
class QPushButton;
class QWidget;
class ScanController;

class ScanViewController : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QWidget* window = nullptr;
        QPushButton* refresh = nullptr;
        QLabel* status = nullptr;
        // Disabled when a scan starts, until the user selects a row.
        std::vector<QWidget*> selectionButtons;
    };
    // settings are the window's, which the device-type page changes; everything outlives the
    // controller.
    ScanViewController(ScanController& scan, DeviceListController& rows, ScanSettings& settings, bool productionLine,
                       Controls controls, QObject* parent = nullptr);

    // Starts a scan with the window's settings; nothing while one runs.
    void StartScan();
    // Idle: the device-type page, then a scan. Scanning: Stop, once the user confirms.
    void OnRefreshClicked();

signals:
    void scanStarted();
    // The user stopped the scan.
    void stopConfirmed();

private:
    void OnScanProgress(size_t devices, int cursorFrame);
    void OnScanFinished();
    // False when the user cancelled the page.
    bool ShowTypePage();
    void StopOnRequest();

    ScanController& m_scan;
    DeviceListController& m_rows;
    ScanSettings& m_settings;
    const bool m_productionLine;
    const Controls m_controls;
    bool m_dontShowTypePage = false;
};
