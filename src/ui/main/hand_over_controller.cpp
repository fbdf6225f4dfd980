/*
 * Keeps the HTTPS option in step with its check box and port field, and builds the records handed
 * to feature dialogs from the rows selected in the device list.
 */
#include "ui/main/hand_over_controller.h"

#include <QCheckBox>
#include <QLineEdit>

#include "ui/main/device_list_controller.h"

HandOverController::HandOverController(QCheckBox& httpsBox, QLineEdit& httpsPort, const DeviceListController& rows,
                                       QObject* parent)
    : QObject(parent), m_httpsBox(httpsBox), m_httpsPort(httpsPort), m_rows(rows)
{
    m_httpsPort.setText(QString::number(m_https.port));
    m_httpsPort.setValidator(nullptr);
    m_httpsBox.setChecked(m_https.on);
    connect(&m_httpsBox, &QCheckBox::clicked, this, [this] { m_https.on = m_httpsBox.isChecked(); });
}

std::vector<DeviceRecord> HandOverController::HandOverSelected(bool httpsRemap)
{
    if (m_https.on) {
        bool ok = false;
        const uint port = m_httpsPort.text().toUInt(&ok);
        // Text that is not a number, or is above 65535, gives port 0: "8443" gives 8443, "70000"
        // gives 0.
        m_https.port = ok && port <= 0xFFFF ? static_cast<uint16_t>(port) : 0;
    }
    return ::HandOverSelected(m_rows.SelectedRecords(), httpsRemap, m_https);
}
