#pragma once
// The HTTPS option of the main window (its check box and port field) and the copies of the
// selected devices that the feature buttons hand to their dialogs.

#include <QObject>

#include <vector>

#include "discovery/store/device_record.h"
#include "features/hand_over.h"

class DeviceListController;
class QCheckBox;
class QLineEdit;

class HandOverController : public QObject {
    Q_OBJECT
public:
    // The controls and rows outlive the controller.
    HandOverController(QCheckBox& httpsBox, QLineEdit& httpsPort, const DeviceListController& rows,
                       QObject* parent = nullptr);

    // Copies of the selected rows' records (deviceKind set; with httpsRemap, the HTTPS kinds
    // and port while the option is on). The port field is read each time the option is on.
    std::vector<DeviceRecord> HandOverSelected(bool httpsRemap);

private:
    QCheckBox& m_httpsBox;
    QLineEdit& m_httpsPort;
    const DeviceListController& m_rows;
    HttpsOption m_https;
};
