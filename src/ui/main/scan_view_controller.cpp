/*
 * Drives the main window's side of a scan. Refresh either opens the device-type page and then
 * starts a scan, or, while a scan runs, asks before stopping it. Progress and finish signals from
 * the ScanController update the status label, the busy cursor and the Refresh button. The window
 * and button disabled by a confirmed stop are re-enabled only when the finished signal arrives.
 */
#include "ui/main/scan_view_controller.h"

#include <QLabel>
#include <QPushButton>

#include "app/app_state.h"
#include "features/scan_control.h"
#include "ui/main/device_list_controller.h"
#include "ui/main/save_log_switch.h"
#include "ui/main/scan_controller.h"
#include "ui/main/scan_type_page.h"
#include "ui/main/themed_message_box.h"
#include "ui/main/ui_images.h"
#include "ui/main/ui_text.h"

ScanViewController::ScanViewController(ScanController& scan, DeviceListController& rows, ScanSettings& settings,
                                       bool productionLine, Controls controls, QObject* parent)
    : QObject(parent), m_scan(scan), m_rows(rows), m_settings(settings), m_productionLine(productionLine),
      m_controls(std::move(controls))
{
    connect(&m_scan, &ScanController::progressed, this, &ScanViewController::OnScanProgress);
    connect(&m_scan, &ScanController::finished, this, &ScanViewController::OnScanFinished);
}

void ScanViewController::StartScan()
{
    // A second start while one scan runs does nothing, so settings are not re-prepared mid-scan.
    if (m_scan.scanning())
        return;
    PrepareScanStartFlags(m_settings, SaveLogSwitch());
    m_scan.Start(m_settings);
    emit scanStarted();
    m_controls.window->setCursor(BusyCursorFrame(m_scan.cursorFrame()));
    // These stay disabled after the scan; nothing here re-enables them.
    for (QWidget* button : m_controls.selectionButtons)
        button->setEnabled(false);
    m_controls.refresh->setText(TavrinText("IDS_STOP_SCANNING", u"Stop scanning"));
}

void ScanViewController::OnRefreshClicked()
{
    if (m_scan.scanning()) {
        StopOnRequest();
        return;
    }
    // Cancelling the page starts nothing. Once the user ticks "do not show again", the page is
    // skipped and the scan uses the settings as last applied.
    if (!m_dontShowTypePage && !ShowTypePage())
        return;
    StartScan();
}

void ScanViewController::OnScanProgress(size_t devices, int cursorFrame)
{
    m_controls.status->setText(QStringLiteral("%1  ").arg(devices));
    // A negative frame leaves the current cursor as it is.
    if (cursorFrame >= 0)
        m_controls.window->setCursor(BusyCursorFrame(cursorFrame));
}

void ScanViewController::OnScanFinished()
{
    m_controls.refresh->setEnabled(true);
    m_controls.window->setEnabled(true);
    m_controls.status->setText(
        QStringLiteral("%1 / %2").arg(m_rows.rowCount()).arg(TavrinText("IDS_NETWORK_SUCCESS", u"OK")));
    m_rows.RewriteAndSortRows();
    m_controls.refresh->setText(TavrinText("IDS_IPCAM_REFRESH", u"Refresh"));
    m_controls.refresh->setEnabled(true);
    m_controls.window->unsetCursor();
}

bool ScanViewController::ShowTypePage()
{
    // The current "do not show again" flag is passed in, so the box opens as the user last left
    // it.
    CScanTypePage page(TypePageChoicesFrom(m_settings, m_dontShowTypePage), m_productionLine, m_controls.window);
    if (page.exec() != QDialog::Accepted)
        return false;
    const ScanTypeChoices choices = page.choices();
    m_dontShowTypePage = choices.dontShowAgain;
    // When applying the choices returns true, the old rows are cleared before the new scan fills
    // the list.
    if (ApplyTypePageChoices(m_settings, choices))
        m_rows.Clear();
    return true;
}

void ScanViewController::StopOnRequest()
{
    const QString question = TavrinText("STOP_SCANNING_CHECK", u"Would you like to stop scanning?");
    // Only a result of 1 goes on to stop; any other answer leaves the scan running untouched.
    if (ThemedMessageBox(m_controls.window, FromU16(ProductTitle()), question, ThemedBoxType::Question, true) != 1)
        return;
    // Both stay disabled until OnScanFinished re-enables them.
    m_controls.refresh->setEnabled(false);
    m_controls.window->setEnabled(false);
    m_scan.Stop();
    emit stopConfirmed();
}
