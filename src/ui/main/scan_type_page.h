#pragma once
// The device-type page shown before a manual scan: which device types to look for, deep scans,
// the speed, and whether to show the page again.

#include <QDialog>

#include "features/scan_control.h"

class QCheckBox;
class QComboBox;

class CScanTypePage : public QDialog {
    Q_OBJECT
public:
    // productionLine shows the ONVIF boxes; without it they are hidden.
    CScanTypePage(const ScanTypeChoices& initial, bool productionLine, QWidget* parent = nullptr);

    // The boxes as they are (meaningful after exec() returned Accepted).
    ScanTypeChoices choices() const;

private:
    QCheckBox* m_udp;        // 1438
    QCheckBox* m_udpDeep;    // 1476
    QCheckBox* m_onvif;      // 1439
    QCheckBox* m_onvifDeep;  // 1452
    QComboBox* m_speed;      // 1457
    QCheckBox* m_noShow;     // 1449
};
