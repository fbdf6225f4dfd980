/*
 * Writes the device list, headings first and then each row in the list's current order, to a CSV
 * file the user picks. OnExportCommand runs the save dialog and shows a warning when the write
 * fails. ExportCsvTo builds every line through CsvLineOf, which reads one cell per column, and
 * hands the encoded bytes to ReplaceFileAtomically, whose result it returns.
 */
#include "ui/main/export_controller.h"

#include <QFileDialog>
#include <QMessageBox>

#include <functional>

#include "app/app_state.h"
#include "discovery/store/device_row_text.h"
#include "features/csv_export.h"
#include "platform/file_store.h"
#include "ui/main/sort_list_ctrl.h"
#include "ui/main/ui_text.h"

namespace {

// Calls cell once for each column from 0 to kDeviceColumnCount - 1 and stores each text, converted
// by ToU16, at the same index, so headings and rows share one column layout.
CsvLine CsvLineOf(const std::function<QString(int)>& cell)
{
    CsvLine line;
    for (int column = 0; column < kDeviceColumnCount; ++column)
        line[static_cast<size_t>(column)] = ToU16(cell(column));
    return line;
}

}  // namespace

ExportController::ExportController(QWidget& window, const CSortListCtrl& list) : m_window(window), m_list(list)
{
}

void ExportController::OnExportCommand()
{
    QFileDialog dialog(&m_window);
    dialog.setObjectName(QStringLiteral("ExportDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(
        {TavrinText("IDS_CSV_FILES", u"CSV Files (*.csv)"), TavrinText("IDS_ALL_FILES", u"All Files (*.*)")});
    // A name typed without an extension gets ".csv", as the filter promises.
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.selectFile(QString::fromLatin1(kCsvDefaultFileName));
    // A cancelled dialog, or one accepted with no file chosen, writes nothing and shows no
    // message.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    if (!ExportCsvTo(path)) {
        // Nothing may be lost without a word: the user learns the file was not written.
        QMessageBox::warning(
            &m_window, FromU16(ProductTitle()),
            TavrinText("IDS_FILE_NOT_WRITTEN", u"%s could not be written.").replace(QStringLiteral("%s"), path));
    }
}

bool ExportController::ExportCsvTo(const QString& path) const
{
    const CsvLine headings = CsvLineOf([this](int column) { return m_list.HeadingText(column); });
    std::vector<CsvLine> rows;
    const int rowCount = m_list.rowCount();
    rows.reserve(static_cast<size_t>(rowCount));
    for (int row = 0; row < rowCount; ++row)
        rows.push_back(CsvLineOf([this, row](int column) { return m_list.CellText(row, column); }));
    return ReplaceFileAtomically(path.toStdString(), CsvExportBytes(headings, rows));
}
