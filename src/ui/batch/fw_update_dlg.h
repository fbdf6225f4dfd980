#pragma once
// Firmware Update: one file to every selected device, six at a time (batch/firmware_job.h);
// the recorder family through the maintenance tool, whose reports this dialog takes in under
// its own title. The file's folder is kept for the next Start of the same dialog.

#include <QString>

#include <functional>
#include <memory>

#include "ui/batch/batch_dialog.h"

class DeviceHttp;
class QCheckBox;
class QComboBox;
class ToolClient;
class ToolLink;
class ToolReports;

class CFWUpdateDlg : public CBatchDialog {
    Q_OBJECT
public:
    // mainTitle: the main window's title, the sender of the tool's jobs.
    CFWUpdateDlg(std::vector<DeviceRecord> devices, DeviceHttp& http, Clock& clock, std::u16string mainTitle,
                 QWidget* parent = nullptr);
    ~CFWUpdateDlg() override;

    // Asks for the file: toolPath, and the path last used (empty the first time); an empty
    // answer cancels. Tests give their own.
    using FileChooser = std::function<QString(bool toolPath, const QString& lastPath)>;
    void SetFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    void SetToolLink(std::unique_ptr<ToolLink> link);

protected:
    StartResult StartRun(const std::vector<DeviceRecord>& devices) override;
    void Closing() override;

private:
    StartResult StartToolRun(const std::vector<DeviceRecord>& devices);
    QString ChooseFile(bool toolPath);

    DeviceHttp& m_http;
    std::u16string m_mainTitle;
    QComboBox* m_kind = nullptr;
    QCheckBox* m_encrypted = nullptr;
    QString m_filePath;
    FileChooser m_chooseFile;
    std::unique_ptr<ToolLink> m_toolLink;
    std::shared_ptr<ToolClient> m_tool;
    ToolReports* m_reports = nullptr;
};
