#pragma once
// The frame every batch dialog shares: user name and password edits (filled from the
// settings' device account) with the show-password button, Start and Exit, a status text, the
// 500 ms timer that shows progress and takes the run's one summary, and the Update Failed List
// with its re-run. A dialog on it adds its own controls to extraLayout() and says how a run
// starts (StartRun) and what its summary says (ShowSummary).
//
// The run (batch/batch_run.h) works off the window's thread and reaches no widget: its
// progress goes into a status store that the timer reads. Exit and closing the dialog cancel
// the run and wait (bounded) for its steps before the dialog goes.

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "batch/batch_credentials.h"
#include "batch/batch_run.h"
#include "platform/clock.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;
class BatchStatusStore;

// Control ids of the frame's widgets (object names "c<id>").
struct BatchDialogIds {
    int start = 1;
    int exit = 2;
    int user = 1301;
    int password = 1302;
    int userLabel = 1402;
    int passwordLabel = 1092;
    int status = 1074;
    int passwordButton = 1474;
    // Fixed label texts (the ZEPH dialogs'); null: the language table's "Username" and "Password".
    const char16_t* userLabelText = nullptr;
    const char16_t* passwordLabelText = nullptr;
};

// How progress lines make the status text: one line per worker (firmware's six workers), or
// the latest line alone.
enum class BatchStatusMode { WorkerLines, LatestLine };

class CBatchDialog : public QDialog {
    Q_OBJECT
public:
    CBatchDialog(std::vector<DeviceRecord> devices, size_t workers, BatchStatusMode mode, const BatchDialogIds& ids,
                 Clock& clock, QWidget* parent);
    ~CBatchDialog() override;

    BatchRun& run() { return m_run; }
    const std::vector<DeviceRecord>& devices() const { return m_devices; }

protected:
    // Starts a run over devices (the selection, or the devices kept from the Update Failed
    // List): read the dialog's values and call StartSteps. Cancelled: nothing started (the
    // user cancelled a question), Start and Exit come back; Refused: only Exit comes back.
    enum class StartResult { Started, Cancelled, Refused };
    virtual StartResult StartRun(const std::vector<DeviceRecord>& devices) = 0;
    // The summary's text in the status and wherever else the dialog shows it.
    virtual void ShowSummary(const BatchSummary& summary);
    // The dialog goes (Exit, close, or destruction), its run already stopped: the tool
    // dialogs close the maintenance tool's window here.
    virtual void Closing() {}
    // What follows the summary: the Update Failed List with its re-run (most jobs); nothing,
    // the run's devices done with (a job that stops at its first failure); or nothing, with
    // the same devices ready for the next Start.
    enum class AfterRun { OfferFailedList, End, KeepDevices };
    virtual AfterRun AfterSummary() const { return AfterRun::OfferFailedList; }

    bool StartSteps(const std::vector<DeviceRecord>& devices, BatchStepWork step, BatchSettleWork settle = {});
    BatchCredentials Credentials() const;
    void SetStatus(const QString& text);
    QVBoxLayout* extraLayout() { return m_extras; }
    QPushButton* startButton() { return m_start; }
    QPushButton* exitButton() { return m_exitButton; }
    QLineEdit* userEdit() { return m_user; }
    QLineEdit* passwordEdit() { return m_password; }
    Clock& clock() { return m_clock; }
    // "Select %d Items to Update..." or, without devices, "No Select Item" with Start disabled.
    void ShowSelectionCount();

    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnStart();
    void OnExit();
    void OnTimer();
    void OfferReUpdate(const std::vector<DeviceRecord>& failed);
    // Cancels the run and waits for its steps; true when they ended in time.
    void StopRun();

    Clock& m_clock;
    std::vector<DeviceRecord> m_devices;
    BatchRun m_run;
    std::shared_ptr<BatchStatusStore> m_status;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_exitButton = nullptr;
    QLabel* m_statusLabel = nullptr;
    QVBoxLayout* m_extras = nullptr;
    QTimer* m_timer = nullptr;
    uint64_t m_shownVersion = 0;
    bool m_busy = false;
};

// The status text of a language-2 or English dialog: texts in these dialogs are chosen by the
// language code, the Traditional Chinese form for code 2.
QString BatchText(const char16_t* english, const char16_t* chinese);
// The devices a run sent nothing to, as a line of their own (none when there are none):
// they neither succeeded nor failed.
QString SkippedText(const BatchSummary& summary);
