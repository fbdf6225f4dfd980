#pragma once
// The main window's Apply: the MAC field's check, a field no device could take, and then the
// network settings of the selected device sent as a job off the window's thread, whose
// questions and messages come back to the window. A device of the maintenance tool may take
// another route, which the window decides.

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

#include "app/job_runner.h"
#include "discovery/store/device_record.h"
#include "discovery/store/device_store.h"
#include "discovery/store/pending_records.h"
#include "features/apply_network.h"
#include "platform/clock.h"

class DetailPanelController;
class DeviceListController;
class QLabel;
class QWidget;

class ApplyController : public QObject {
    Q_OBJECT
public:
    // True when the route took the Apply (the tool's path), with or without a message.
    using Route = std::function<bool(const DeviceRecord& record, const PanelInputs& inputs)>;

    struct Context {
        QWidget* window = nullptr;  // owns the message boxes
        QLabel* status = nullptr;   // shows a failed send
        DetailPanelController* panel = nullptr;
        const DeviceListController* rows = nullptr;
        const DeviceStore* store = nullptr;
        // Where the updated copy waits for the window's next take-in.
        PendingRecordQueue* pending = nullptr;
        // The window's running Applies, which it cancels when it closes.
        std::vector<std::unique_ptr<JobRunner>>* jobs = nullptr;
        Route throughTool;
    };
    // Everything in context outlives the controller.
    ApplyController(Clock& clock, Context context, QObject* parent = nullptr);

    void Apply();

private:
    // False, after telling the user, when a field holds what no device could take.
    bool RefuseUnusableField(const PanelInputs& inputs, const DeviceRecord& record);
    void StartJob(const DeviceRecord& record, const PanelInputs& inputs);
    void ShowMessage(const QString& text);

    Clock& m_clock;
    const Context m_context;
};
