#include "ui/main/apply_controller.h"

#include <QLabel>
#include <QMessageBox>

#include "app/app_lifetime.h"
#include "app/app_state.h"
#include "app/outcome_text.h"
#include "comm/device_http.h"
#include "discovery/sq610/sq610_sender.h"
#include "discovery/store/heard_on_conflict.h"
#include "ui/main/detail_panel_controller.h"
#include "ui/main/device_list_controller.h"
#include "ui/main/ui_text.h"
#include "ui/main/window_thread.h"

namespace {

QString Caption()
{
    return FromU16(ProductTitle());
}

// The English defaults spell line breaks as backslash-n, as the language files do.
QString Lines(QString text)
{
    return text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

// What Apply needs from the window while it runs as a job off the window's thread: its
// questions and message boxes are shown on the window's thread and waited for, the status
// label and the pending records are reached there too, and a window that has gone (or a
// job that was cancelled) answers every question with No.
class WindowApplyEnvironment : public ApplyEnvironment {
public:
    WindowApplyEnvironment(QPointer<QWidget> window, QPointer<QLabel> status, std::function<void(DeviceRecord)> queue,
                           Clock& clock, std::stop_token stop)
        : m_window(std::move(window)), m_status(std::move(status)), m_queue(std::move(queue)), m_clock(clock),
          m_stop(std::move(stop))
    {
    }

    DatagramNetwork& Network() override { return SystemNetwork(); }
    Clock& clock() override { return m_clock; }
    std::stop_token Stop() override { return m_stop; }
    bool ConfirmLongName() override
    {
        return Ask([window = m_window] {
            if (!window)
                return false;
            const QString text =
                TavrinText("emsg_name_too_long",
                           u"The device name is too long, which may cause garbled characters.\\n Still continue?");
            return QMessageBox::question(window, Caption(), Lines(text), QMessageBox::Yes | QMessageBox::No) ==
                   QMessageBox::Yes;
        });
    }
    void ShowPppoeMissing() override
    {
        Show([window = m_window] {
            QMessageBox::information(window, TavrinText("IDS_ATTENTION", u"Attention"),
                                     TavrinText("IDS_INPUT_PPPOE_AC_PW", u"Please input PPPoE account and password."));
        });
    }
    // The reason with the number the label has always shown, so the failure never reads "OK".
    void ShowSendFailure(const Outcome& outcome) override
    {
        const QString text = QStringLiteral("%1 / %2").arg(ApplySendCodeOf(outcome)).arg(FromU16(OutcomeText(outcome)));
        PostToWindowThread([status = m_status, text] {
            if (status)
                status->setText(text);
        });
    }
    void ShowRefreshHint() override
    {
        Show([window = m_window] {
            const QString text = TavrinText(
                "IDS_SUG_REFRESH", u"Network settings have been changed.\\nPlease refresh to update the information.");
            QMessageBox::information(window, Caption(), Lines(text));
        });
    }
    void ShowAuthenticationNeeded() override
    {
        Show([window = m_window] {
            QMessageBox::information(window, Caption(),
                                     TavrinText("IDS_AUTH_CHECK", u"Please CHECK the authentication"));
        });
    }
    void ShowRequestResult(const Outcome& outcome) override
    {
        const QString text = outcome.ok() ? TavrinText("IDS_REQUEST_SUCCESS", u"Request Success")
                                          : TavrinText("IDS_REQUEST_FAIL", u"Request Fail") + QLatin1Char('\n') +
                                                FromU16(OutcomeText(outcome));
        Show([window = m_window, text] { QMessageBox::information(window, Caption(), text); });
    }
    void QueueUpdatedRecord(const DeviceRecord& record) override
    {
        PostToWindowThread([queue = m_queue, record] { queue(record); });
    }
    DeviceHttp& Http() override { return SystemDeviceHttp(); }

private:
    bool Ask(std::function<bool()> ask) { return AskOnWindowThread<bool>(std::move(ask), m_stop, false, m_clock); }
    // A message box the Apply waits for, as it did on the window's thread; none once the
    // window is gone.
    void Show(std::function<void()> show)
    {
        Ask([window = m_window, show = std::move(show)] {
            if (window)
                show();
            return true;
        });
    }

    QPointer<QWidget> m_window;
    QPointer<QLabel> m_status;
    std::function<void(DeviceRecord)> m_queue;
    Clock& m_clock;
    std::stop_token m_stop;
};

}  // namespace

ApplyController::ApplyController(Clock& clock, Context context, QObject* parent)
    : QObject(parent), m_clock(clock), m_context(std::move(context))
{
}

void ApplyController::Apply()
{
    const PanelInputs inputs = m_context.panel->ReadInputs();
    switch (CheckMacField(inputs.mac)) {
    case MacFieldProblem::WrongLength:
        ShowMessage(TavrinText("IDS_ERROR_MAC", u"error MAc !!"));
        return;
    case MacFieldProblem::BadCharacter:
        ShowMessage(TavrinText("IDS_ERROR_MAC", u"error MAC !!"));
        return;
    case MacFieldProblem::None:
        break;
    }
    const auto record = m_context.rows->FirstSelectedRecord();
    if (!record)
        return;
    if (!RefuseUnusableField(inputs, *record))
        return;
    if (m_context.throughTool && m_context.throughTool(*record, inputs))
        return;
    StartJob(*record, inputs);
}

bool ApplyController::RefuseUnusableField(const PanelInputs& inputs, const DeviceRecord& record)
{
    const int field = FirstUnusableFieldFor(record, inputs);
    if (field == 0)
        return true;
    // The label in front of the field names it in the user's language.
    ShowMessage(TavrinText("IDS_FIELD_NOT_VALID", u"%s: the value is not valid.")
                    .replace(QStringLiteral("%s"), m_context.panel->FieldName(field)));
    m_context.panel->FocusField(field);
    return false;
}

void ApplyController::StartJob(const DeviceRecord& record, const PanelInputs& inputs)
{
    std::vector<std::unique_ptr<JobRunner>>& jobs = *m_context.jobs;
    // Finished Applies go; one still asking its question keeps running beside the new one.
    std::erase_if(jobs, [](const std::unique_ptr<JobRunner>& job) { return !job->Busy(); });
    auto job = std::make_unique<JobRunner>(m_clock, 1);
    QPointer<QWidget> window(m_context.window);
    QPointer<QLabel> status(m_context.status);
    // The updated copy joins the pending records on the window's thread, while this controller
    // (and the window with the queue) is still there.
    const auto queue = [self = QPointer<ApplyController>(this), pending = m_context.pending](DeviceRecord updated) {
        if (self)
            pending->Push(updated);
    };
    Clock& clock = m_clock;
    const std::optional<HeardOn> heardOn = m_context.store->HeardOnOf(record);
    // The window has no choice of interface to offer: a device heard on two is refused, with
    // the places, so the user can scan from the right one (or use tavrin-cli apply --interface).
    if (const std::string refusal = LookAlikeRefusal(heardOn, m_context.store->AlsoHeardOnOf(record), {});
        !refusal.empty()) {
        ShowMessage(QStringLiteral("Nothing was sent: ") + QString::fromStdString(refusal));
        return;
    }
    job->Start(
        {record},
        [window, status, queue, &clock, heardOn, inputs](const DeviceRecord& device, DeviceJobContext& context) {
            WindowApplyEnvironment environment(window, status, queue, clock, context.stop());
            return RunApply(device, heardOn, inputs, environment);
        },
        {}, AppStop());
    jobs.push_back(std::move(job));
}

void ApplyController::ShowMessage(const QString& text)
{
    QMessageBox::information(m_context.window, Caption(), text);
}
