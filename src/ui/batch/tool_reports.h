#pragma once
// The maintenance tool's reports to a batch dialog: the tool sends them to the window whose
// title it was started with, so the dialog listens under its own title and hands each report
// of its job code to its run (BatchRun::Report, matched by MAC).

#include <QObject>

#include <cstdint>
#include <string>

class BatchRun;
class WindowMessageListener;

class ToolReports : public QObject {
    Q_OBJECT
public:
    ToolReports(BatchRun& run, uint32_t code, QObject* parent);
    // Starts listening once; later calls do nothing.
    void Listen(const std::u16string& title);

private:
    BatchRun& m_run;
    uint32_t m_code;
    WindowMessageListener* m_listener = nullptr;
};
