#pragma once
// Assign the first user name and password to devices fresh out of the box (the first-account
// job, batch/account_job.h): opened by Other Functions and after a batch IP run with the
// devices and an initial account. Execute checks the account, runs the devices one after the
// other off the window's thread and shows every device that was not set up, with the reason.

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "batch/batch_run.h"
#include "discovery/store/device_record.h"
#include "platform/clock.h"

class AccountResults;
class DeviceHttp;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class SetUserParam : public QDialog {
    Q_OBJECT
public:
    SetUserParam(std::vector<DeviceRecord> devices, QString user, QString password, DeviceHttp& http, Clock& clock,
                 QWidget* parent = nullptr);
    ~SetUserParam() override;

    // The "Warning" box of an invalid user name or password; tests note the text instead.
    using WarningBox = std::function<void(const QString& text)>;
    void SetWarningBox(WarningBox box) { m_warn = std::move(box); }
    // The result box's text (1453).
    QString ResultText() const;
    bool Running() const { return m_run.Running(); }

    void reject() override;

private:
    void OnExecute();
    void OnTimer();
    void ShowResults();
    void StopRun();

    std::vector<DeviceRecord> m_devices;
    DeviceHttp& m_http;
    BatchRun m_run;
    std::shared_ptr<AccountResults> m_results;
    size_t m_minimumLength = 8;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_complex = nullptr;
    QPlainTextEdit* m_resultBox = nullptr;
    QComboBox* m_firmware = nullptr;
    QPushButton* m_execute = nullptr;
    QTimer* m_timer = nullptr;
    WarningBox m_warn;
};
