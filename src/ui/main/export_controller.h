#pragma once
// The Export command of the main window: the device list, as shown, into a CSV file the user
// names; a file that could not be written is reported.

#include <QString>

class CSortListCtrl;
class QWidget;

class ExportController {
public:
    // The window and its list outlive the controller.
    ExportController(QWidget& window, const CSortListCtrl& list);

    // Asks for the file, then writes it.
    void OnExportCommand();
    // False when the file could not be written.
    bool ExportCsvTo(const QString& path) const;

private:
    QWidget& m_window;
    const CSortListCtrl& m_list;
};
