// The scanner window against simulated devices in the lab: run by scanner_window_test.sh
// inside the lab's scanner namespace with the simulator serving the devices below and
// recording what it receives in $TAVRIN_SIM_RECORD.
//
//   Cam-C 10.77.0.3    Cam-A 10.77.0.10   Cam-B 10.77.0.11 (DHCP, port 8080)   Cam-F 10.77.0.12
//   Cam-G 10.77.0.13 (DHCP)   Cam-D 10.77.0.20   Cam-H 10.77.0.21   Onvif-E 10.77.0.50 (only ONVIF)
// Tests that change a device use one of their own (F, G, H) and put back what they can.
//
// ToolWindowTest runs alone (scanner_window_tool_test.sh) with morvel beside this program and
// two simulated recorders that only the tool finds:
//   Rec-One 10.77.0.30 (account admin / Kite5678)   Rec-Mute 10.77.0.31 (takes no control connection)

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <QProcess>

#include "app/app_state.h"
#include "app/device_key_store.h"
#include "app/settings_store.h"
#include "app/tool_records.h"
#include "app/window_file_names.h"
#include "app/window_presence.h"
#include "platform/instance_lock.h"
#include "qtmsg/window_message_listener.h"
#include "sim/core/namespace_guard.h"
#include "ui/main/sort_list_ctrl.h"
#include "ui/main/tavrin_dlg.h"

namespace {

// Upper bound for each wait on a scan's progress or end.
constexpr int kScanTimeoutMs = 20000;
// Sorted by numeric value, so .3 comes before .10 and .20, which a plain text sort would not give.
const QStringList kUdpAddressesSorted{"10.77.0.3",  "10.77.0.10", "10.77.0.11", "10.77.0.12",
                                      "10.77.0.13", "10.77.0.20", "10.77.0.21"};
// The seven UDP devices of the simulator's list. Onvif-E is listed only when ONVIF scanning is on.
constexpr int kUdpDevices = 7;
// After any sort, the number column still reads 1 to 7 from the top.
const QStringList kNumbers{"1", "2", "3", "4", "5", "6", "7"};

// Runs in real time, handling events for up to 10 ms and then sleeping 5 ms per round. It returns
// false as soon as the time is over, without checking one last time.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(5);
    }
    return true;
}

// Handles the next modal window that opens (a message box or a dialog) with act.
class ModalAnswer : public QObject {
public:
    // Polls every 10 ms for the active modal widget and acts on the first one that is not the main
    // window. The text is captured before act runs, because act may close the box.
    explicit ModalAnswer(std::function<void(QWidget*)> act) : m_act(std::move(act))
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // The main window is skipped by its object name, since it can itself be the active
            // modal widget.
            if (modal == nullptr || modal->objectName() == QStringLiteral("CTavrinDlg") || m_done)
                return;
            // Marking done and stopping the timer before act keeps a window that act itself opens
            // from being handled as a second answer.
            m_done = true;
            m_timer.stop();
            m_seen = modal;
            m_text = TextOf(modal);
            m_act(modal);
        });
        m_timer.start();
    }
    bool done() const { return m_done; }
    const QString& text() const { return m_text; }

private:
    // A message box gives its text. Any other dialog gives all of its labels' texts joined in
    // findChildren order.
    static QString TextOf(QWidget* modal)
    {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            return box->text();
        QString text;
        for (QLabel* label : modal->findChildren<QLabel*>())
            text += label->text();
        return text;
    }

    std::function<void(QWidget*)> m_act;
    QTimer m_timer;
    bool m_done = false;
    QWidget* m_seen = nullptr;
    QString m_text;
};

// Presses Ok, or Yes if there is no Ok, or accepts the box if it has neither. A widget that is not
// a message box is left open.
void AcceptMessageBox(QWidget* modal)
{
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        QAbstractButton* button = box->button(QMessageBox::Ok);
        if (button == nullptr)
            button = box->button(QMessageBox::Yes);
        if (button != nullptr)
            button->click();
        else
            box->accept();
    }
}

// Reads the whole file as bytes; the result is empty when the file cannot be opened.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ScannerWindowTest : public ::testing::Test {
protected:
    // Each test gets its own temporary data folder through TAVRIN_DATA_DIR, with a trailing slash,
    // so settings written by one test do not reach the next.
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        setenv("TAVRIN_DATA_DIR", (m_data.path() + "/").toLocal8Bit().constData(), 1);
        InitLanguage();
        InitCallerId("");
        WriteSetting(settings::kScanSpeed, 0);  // High: a scan ends in about three seconds
    }

    // The window is rejected and destroyed before the text table is freed.
    void TearDown() override
    {
        if (m_window)
            m_window->reject();
        m_window.reset();
        DestroyTextTable();
    }

    void OpenWindow()
    {
        m_window = std::make_unique<CTavrinDlg>();
        m_window->show();
    }

    // Returns once the scan has ended with at least rows rows listed. Each of the two waits has
    // its own 20 s bound.
    bool WaitForScanEnd(int rows)
    {
        return WaitUntil([&] { return !m_window->scanning() && list()->rowCount() >= rows; }, kScanTimeoutMs) &&
               WaitUntil([&] { return !m_window->scanning(); }, kScanTimeoutMs);
    }

    CSortListCtrl* list() const { return m_window->list(); }
    template <typename T> T* Control(int id) const { return m_window->findChild<T*>(QStringLiteral("c%1").arg(id)); }
    QStringList Column(int column) const
    {
        QStringList texts;
        for (int row = 0; row < list()->rowCount(); ++row)
            texts << list()->CellText(row, column);
        return texts;
    }
    // Gives -1 when the address is not in the address column, which the tests use to check that a
    // row is gone.
    int RowOf(const QString& address) const { return static_cast<int>(Column(2).indexOf(address)); }
    // Events are handled after the selection so that the detail panel is already filled when the
    // test reads it.
    void SelectRow(int row)
    {
        list()->selectRow(row);
        QCoreApplication::processEvents();
    }
    // Clicks the middle of the column's header section with a real mouse event, so the header's
    // own sort handling runs.
    void ClickHeading(int column)
    {
        QHeaderView* header = list()->horizontalHeader();
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }
    // The simulator's record lines holding every one of the fragments.
    int RecordLines(const QStringList& fragments) const
    {
        const std::string path = std::getenv("TAVRIN_SIM_RECORD") ? std::getenv("TAVRIN_SIM_RECORD") : "";
        std::ifstream in(path);
        int count = 0;
        for (std::string line; std::getline(in, line);) {
            bool all = true;
            for (const QString& fragment : fragments)
                all = all && line.find(fragment.toStdString()) != std::string::npos;
            count += all ? 1 : 0;
        }
        return count;
    }
    // The last line of kind "set", or empty if none has been recorded yet.
    std::string LastSetLine() const
    {
        std::ifstream in(std::getenv("TAVRIN_SIM_RECORD"));
        std::string last;
        for (std::string line; std::getline(in, line);) {
            if (line.find("\"kind\":\"set\"") != std::string::npos)
                last = line;
        }
        return last;
    }

    QTemporaryDir m_data;
    std::unique_ptr<CTavrinDlg> m_window;
};

TEST_F(ScannerWindowTest, ScanStartsByItselfAndListsTheDevicesSortedByAddress)
{
    OpenWindow();
    // The scan must start on its own within a second of opening.
    ASSERT_TRUE(WaitUntil([&] { return m_window->scanning(); }, 1000)) << "no scan 50 ms after opening";
    ASSERT_TRUE(WaitForScanEnd(kUdpDevices));
    EXPECT_EQ(Column(2), kUdpAddressesSorted);
    EXPECT_EQ(Column(0), kNumbers);
    const int row = RowOf("10.77.0.11");
    QStringList texts;
    for (int column = 0; column < 9; ++column)
        texts << list()->CellText(row, column);
    // Cam-B is third in address order, so its number is "3"; its assignment reads DHCP and its
    // port 8080.
    EXPECT_EQ(texts, (QStringList{"3", "Cam-B", "10.77.0.11", "255.255.255.0", "10.77.0.254", "8080", "DHCP",
                                  "02770000000b", "107"}));
    // The status shows the device count followed by "OK".
    EXPECT_EQ(Control<QLabel>(1032)->text(), QStringLiteral("7 / OK"));
    EXPECT_EQ(Control<QPushButton>(1025)->text(), QStringLiteral("Refresh"));
}

TEST_F(ScannerWindowTest, HeadingClicksSortNumericallyAndReverseAndTheNumberColumnDoesNothing)
{
    OpenWindow();
    ASSERT_TRUE(WaitForScanEnd(kUdpDevices));
    ClickHeading(1);
    EXPECT_EQ(Column(1), (QStringList{"Cam-A", "Cam-B", "Cam-C", "Cam-D", "Cam-F", "Cam-G", "Cam-H"}));
    ClickHeading(2);
    EXPECT_EQ(Column(2), kUdpAddressesSorted);
    // A second click on the same heading reverses the order.
    ClickHeading(2);
    QStringList descending = kUdpAddressesSorted;
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(Column(2), descending);
    EXPECT_EQ(Column(0), kNumbers);
    // Clicking the number heading changes neither the rows' order nor their numbers.
    ClickHeading(0);
    EXPECT_EQ(Column(2), descending);
    EXPECT_EQ(Column(0), kNumbers);
}

TEST_F(ScannerWindowTest, StopAsksThenShowsTheCountAndOkWithinHalfASecond)
{
    WriteSetting(settings::kScanSpeed, 2);  // Low: the scan would run for more than ten seconds
    OpenWindow();
    // At Low speed, all seven rows are listed while the scan is still running.
    ASSERT_TRUE(WaitUntil([&] { return m_window->scanning() && list()->rowCount() == kUdpDevices; }, kScanTimeoutMs));
    ASSERT_EQ(Control<QPushButton>(1025)->text(), QStringLiteral("Stop scanning"));
    QElapsedTimer sinceOk;
    // Clicks the box's child named c1 and starts timing from that click.
    ModalAnswer answer([&](QWidget* box) {
        auto* ok = box->findChild<QAbstractButton*>(QStringLiteral("c1"));
        ASSERT_NE(ok, nullptr);
        sinceOk.start();
        ok->click();
    });
    Control<QPushButton>(1025)->click();
    // The click returns only after the box's own event loop ends, so the box has already been
    // answered here.
    ASSERT_TRUE(answer.done());
    EXPECT_EQ(answer.text(), QStringLiteral("Would you like to stop scanning?"));
    ASSERT_TRUE(WaitUntil([&] { return Control<QLabel>(1032)->text() == QStringLiteral("7 / OK"); }, 2000));
    // The count and "OK" must show within 500 ms of the click on OK.
    EXPECT_LE(sinceOk.elapsed(), 500);
    EXPECT_TRUE(m_window->isEnabled());
    EXPECT_EQ(Control<QPushButton>(1025)->text(), QStringLiteral("Refresh"));
    EXPECT_FALSE(m_window->scanning());
}

TEST_F(ScannerWindowTest, ChangingOnlyTheSpeedOnTheTypePageClearsTheList)
{
    OpenWindow();
    ASSERT_TRUE(WaitForScanEnd(kUdpDevices));
    // OK without a change keeps the rows.
    ModalAnswer keep([](QWidget* page) { page->findChild<QAbstractButton*>(QStringLiteral("c1428"))->click(); });
    Control<QPushButton>(1025)->click();
    ASSERT_TRUE(keep.done());
    EXPECT_EQ(list()->rowCount(), kUdpDevices);
    // That press starts another scan, which must end before the page is opened again.
    ASSERT_TRUE(WaitForScanEnd(kUdpDevices));
    ModalAnswer faster([](QWidget* page) {
        page->findChild<QComboBox*>(QStringLiteral("c1457"))->setCurrentIndex(1);  // High -> Med
        page->findChild<QAbstractButton*>(QStringLiteral("c1428"))->click();
    });
    Control<QPushButton>(1025)->click();
    ASSERT_TRUE(faster.done());
    // The list is emptied as soon as the page closes, and the new speed is 1.
    EXPECT_EQ(list()->rowCount(), 0);
    EXPECT_EQ(m_window->scanSettings().scanSpeed, 1);
}

TEST_F(ScannerWindowTest, AnOnvifDeviceLeavesThePanelReadOnlyWithTheOnvifRadioChecked)
{
    // 3 scans both UDP and ONVIF, so one row more than the UDP devices is expected.
    WriteSetting(settings::kScanDevicesType, 3);  // UDP and ONVIF
    OpenWindow();
    ASSERT_TRUE(WaitForScanEnd(kUdpDevices + 1));
    const int row = RowOf("10.77.0.50");
    ASSERT_GE(row, 0) << Column(2).join(' ').toStdString();
    EXPECT_EQ(list()->CellText(row, 6), QStringLiteral("ONVIF"));
    SelectRow(row);
    EXPECT_EQ(Control<QLineEdit>(1009)->text(), QStringLiteral("10.77.0.50"));
    // The mask and gateway edits each hold a single space, not the empty string.
    EXPECT_EQ(Control<QLineEdit>(1011)->text(), QStringLiteral(" "));
    EXPECT_EQ(Control<QLineEdit>(1013)->text(), QStringLiteral(" "));
    EXPECT_TRUE(Control<QRadioButton>(1062)->isChecked());
    // Every detail edit and every action control is disabled for an ONVIF row.
    for (int id : {1007, 1009, 1011, 1013, 1015, 1017})
        EXPECT_FALSE(Control<QLineEdit>(id)->isEnabled()) << id;
    for (int id : {1026, 1027, 1028, 1029, 1030, 1059, 1060, 1061})
        EXPECT_FALSE(Control<QWidget>(id)->isEnabled()) << id;
}

TEST_F(ScannerWindowTest, ANameChangeSendsOnlyTheMacTheNameAndTheMode)
{
    OpenWindow();
    ASSERT_TRUE(WaitForScanEnd(kUdpDevices));
    SelectRow(RowOf("10.77.0.12"));
    ASSERT_TRUE(Control<QLineEdit>(1007)->isEnabled());
    Control<QLineEdit>(1007)->setText(QStringLiteral("Gate"));
    Control<QPushButton>(1026)->click();
    ASSERT_TRUE(WaitUntil([&] { return !LastSetLine().empty(); }, 3000)) << "no set command arrived";
    const std::string line = LastSetLine();
    EXPECT_NE(line.find("\"mac\":\"02770000000f\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"name\":\"Gate\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"networkMode\":\"ffffffff\""), std::string::npos) << line;
    // Every field other than the MAC, the name and the mode must be missing from the command.
    for (const char* absent : {"ipv4Address", "subnetMask", "gateway", "httpPort", "udpToolPort", "pppoe", "modelCode",
                               "authUser", "newMac"})
        EXPECT_EQ(line.find(absent), std::string::npos) << absent << " in " << line;
    // The mode stayed the same: the row shows the new name at the next take-in.
    EXPECT_TRUE(WaitUntil([&] { return Column(1).contains(QStringLiteral("Gate")); }, 1000));
    // Puts the simulated device's name back for the tests that follow.
    SelectRow(RowOf("10.77.0.12"));
    Control<QLineEdit>(1007)->setText(QStringLiteral("Cam-F"));
    Control<QPushButton>(1026)->click();
    EXPECT_TRUE(WaitUntil([&] { return Column(1).contains(QStringLiteral("Cam-F")); }, 1000));
}

// The scan's passes send from local port 3566 for their whole listening time, and so does Apply.
TEST_F(ScannerWindowTest, ApplyDuringAScanReachesTheDevice)
{
    // At Low speed the scan is still holding its sockets when Apply is pressed.
    WriteSetting(settings::kScanSpeed, 2);  // Low: a pass holds its sockets for seconds
    OpenWindow();
    ASSERT_TRUE(WaitUntil([&] { return m_window->scanning() && list()->rowCount() == kUdpDevices; }, kScanTimeoutMs));
    SelectRow(RowOf("10.77.0.12"));
    Control<QLineEdit>(1007)->setText(QStringLiteral("Gate-S"));
    Control<QPushButton>(1026)->click();
    EXPECT_TRUE(WaitUntil(
        [&] {
            // Exactly one matching line, so the command arrived once, neither lost nor repeated.
            return RecordLines({"\"kind\":\"set\"", "\"name\":\"Gate-S\""}) == 1;
        },
        3000))
        << "no set command arrived; status: " << Control<QLabel>(1032)->text().toStdString();
    // Apply leaves the running scan going.
    EXPECT_TRUE(m_window->scanning());
    ASSERT_TRUE(WaitUntil([&] { return Column(1).contains(QStringLiteral("Gate-S")); }, 1000));
    SelectRow(RowOf("10.77.0.12"));
    Control<QLineEdit>(1007)->setText(QStringLiteral("Cam-F"));
    Control<QPushButton>(1026)->click();
    // At least one, since the record can already hold a Cam-F set from an earlier test in the same
    // run.
    EXPECT_TRUE(WaitUntil([&] { return RecordLines({"\"kind\":\"set\"", "\"name\":\"Cam-F\""}) >= 1; }, 3000));
}

TEST_F(ScannerWindowTest, SwitchingDhcpToStaticShowsTheRefreshHint)
{
    OpenWindow();
    ASSERT_TRUE(WaitForScanEnd(kUdpDevices));
    const int row = RowOf("10.77.0.13");
    SelectRow(row);
    ASSERT_TRUE(Control<QRadioButton>(1060)->isChecked());
    // Choosing static enables the address edit.
    Control<QRadioButton>(1059)->click();
    EXPECT_TRUE(Control<QLineEdit>(1009)->isEnabled());
    ModalAnswer hint(AcceptMessageBox);
    Control<QPushButton>(1026)->click();
    // Apply runs off the window's thread: its message comes a moment after the click.
    ASSERT_TRUE(WaitUntil([&] { return hint.done(); }, 3000));
    EXPECT_EQ(hint.text(),
              QStringLiteral("Network settings have been changed.\nPlease refresh to update the information."));
    // After 700 ms the row still reads DHCP, because the list changes only after a refresh.
    QTest::qWait(700);
    EXPECT_EQ(list()->CellText(row, 6), QStringLiteral("DHCP"));
}

TEST_F(ScannerWindowTest, AStaticAddressChangeShowsInTheRowAtTheNextTickAndInTheDevice)
{
    OpenWindow();
    ASSERT_TRUE(WaitForScanEnd(kUdpDevices));
    SelectRow(RowOf("10.77.0.21"));
    Control<QLineEdit>(1009)->setText(QStringLiteral("10.77.0.60"));
    QElapsedTimer sinceApply;
    sinceApply.start();
    Control<QPushButton>(1026)->click();
    ASSERT_TRUE(WaitUntil([&] { return RowOf("10.77.0.60") >= 0; }, 1000));
    // The row moves within 800 ms of the click, without waiting for the device.
    EXPECT_LE(sinceApply.elapsed(), 800);
    // The old address's row is replaced, not kept beside the new one.
    EXPECT_LT(RowOf("10.77.0.21"), 0);
    ASSERT_TRUE(WaitUntil(
        [&] {
            // The simulator must report the new address as applied, once.
            return RecordLines({"\"ipv4Address\":\"10.77.0.60\"", "\"result\":\"applied\""}) == 1;
        },
        3000));
    SelectRow(RowOf("10.77.0.60"));
    Control<QLineEdit>(1009)->setText(QStringLiteral("10.77.0.21"));
    Control<QPushButton>(1026)->click();
    EXPECT_TRUE(WaitUntil([&] { return RowOf("10.77.0.21") >= 0; }, 1000));
}

// The Time Adjust button opens the dialog over the selection; the camera serves no clock, so
// "Update Fail !!" comes, and after the run the detail panel's edits are empty.
TEST_F(ScannerWindowTest, TimeAdjustFailsOnACameraWithoutAClockAndEmptiesThePanel)
{
    OpenWindow();
    ASSERT_TRUE(WaitForScanEnd(kUdpDevices));
    SelectRow(RowOf("10.77.0.12"));
    ASSERT_EQ(Control<QLineEdit>(1009)->text(), QStringLiteral("10.77.0.12"));
    auto* button = Control<QPushButton>(1030);
    ASSERT_TRUE(button->isVisible() && button->isEnabled());
    // Start in the dialog, take the failure's message box, then Exit; anything else open after
    // 20 s is closed so that the test ends.
    QString message;
    // Steps through the dialogs in order: 0 waits for the dialog and presses c1067, 1 reads and
    // accepts the failure box, 2 presses c1068 on the dialog once it is active again.
    int stage = 0;
    QElapsedTimer since;
    since.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // The main window is skipped, since it can be the active modal widget between the dialog's
        // steps.
        if (modal == nullptr || modal->objectName() == QStringLiteral("CTavrinDlg"))
            return;
        auto* box = qobject_cast<QMessageBox*>(modal);
        // After 20 s any modal window is closed instead, so that a stuck stage cannot hang the
        // test.
        if (since.elapsed() > 20000) {
            modal->close();
        } else if (stage == 0 && modal->objectName() == QStringLiteral("CTimeAdjustDlg")) {
            stage = 1;
            modal->findChild<QPushButton*>(QStringLiteral("c1067"))->click();
        } else if (stage == 1 && box != nullptr) {
            stage = 2;
            message = box->text();
            AcceptMessageBox(box);
        } else if (stage == 2 && modal->objectName() == QStringLiteral("CTimeAdjustDlg")) {
            stage = 3;
            modal->findChild<QPushButton*>(QStringLiteral("c1068"))->click();
        }
    });
    poll.start(10);
    // The click returns only once the dialog's event loop ends; the poll timer runs inside that
    // loop and its message box's loop.
    button->click();
    poll.stop();
    EXPECT_EQ(message, QStringLiteral("Update Fail !!"));
    // Every edit of the detail panel is empty after the run.
    for (int id : {1007, 1009, 1011, 1013, 1015, 1017, 1022, 1024, 1036, 1037})
        EXPECT_TRUE(Control<QLineEdit>(id)->text().isEmpty()) << id;
}

TEST_F(ScannerWindowTest, ExportWritesTheListAsUtf16WithAByteOrderMark)
{
    OpenWindow();
    ASSERT_TRUE(WaitForScanEnd(kUdpDevices));
    // The heading row and every data row end with a comma before CRLF; each row has nine cells.
    QString expected = QStringLiteral("#,Name,IP,Subnet Mask,Gateway,Port,Assignment,Mac Address,Model,\r\n");
    for (int row = 0; row < list()->rowCount(); ++row) {
        for (int column = 0; column < 9; ++column)
            expected += list()->CellText(row, column) + QLatin1Char(',');
        expected += QStringLiteral("\r\n");
    }
    // FF FE comes first, then each UTF-16 unit low byte first, so "#" (0x23) is written as 23 00.
    std::string bytes("\xFF\xFE", 2);
    for (QChar c : expected) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    const std::string path = (m_data.path() + "/devices.csv").toStdString();
    ASSERT_TRUE(m_window->ExportCsvTo(QString::fromStdString(path)));
    EXPECT_EQ(ReadFile(path), bytes);
    // The first row is Cam-C at .3, with port 80 and "Static IP".
    EXPECT_NE(expected.indexOf(QStringLiteral("\r\n1,Cam-C,10.77.0.3,255.255.255.0,10.77.0.254,80,Static IP,")), -1)
        << expected.toStdString();
}

TEST_F(ScannerWindowTest, TheExportDialogAddsCsvToANameTypedWithoutIt)
{
    OpenWindow();
    ASSERT_TRUE(WaitForScanEnd(kUdpDevices));
    const QString typed = m_data.path() + "/site1";
    ModalAnswer save([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(typed);
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, which adds the suffix
    });
    // The export menu action, found by its object name.
    QAction* exportCsv = m_window->findChild<QAction*>(QStringLiteral("m32772"));
    ASSERT_NE(exportCsv, nullptr);
    exportCsv->trigger();
    ASSERT_TRUE(save.done());
    EXPECT_TRUE(QFile::exists(typed + ".csv"));
    // Only the name with .csv is written.
    EXPECT_FALSE(QFile::exists(typed));
}

TEST_F(ScannerWindowTest, ThePppoePasswordIsMaskedUntilItsEyeIsClicked)
{
    OpenWindow();
    ASSERT_TRUE(WaitForScanEnd(kUdpDevices));
    SelectRow(RowOf("10.77.0.10"));
    auto* password = Control<QLineEdit>(1024);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // The eye is an action on the password edit; each trigger switches between masked and plain
    // echo.
    QAction* eye = password->findChild<QAction*>(QStringLiteral("pppoePasswordView"));
    ASSERT_NE(eye, nullptr);
    eye->trigger();
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    eye->trigger();
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
}

// A device whose HTTPS key changed: the transfer was refused, and the user is told once.
TEST_F(ScannerWindowTest, AChangedHttpsKeyIsShownOncePerDevice)
{
    OpenWindow();
    ASSERT_TRUE(WaitForScanEnd(kUdpDevices));
    ModalAnswer warning(AcceptMessageBox);
    // As a transfer's thread reports it.
    std::thread([] { InstallSettingsDeviceKeyStore().KeyChanged("10.77.0.10", 443); }).join();
    ASSERT_TRUE(WaitUntil([&] { return warning.done(); }, 2000));
    EXPECT_TRUE(warning.text().startsWith(QStringLiteral("10.77.0.10:443 shows another HTTPS key")))
        << warning.text().toStdString();
    ModalAnswer again(AcceptMessageBox);
    // A second report for the same address and port opens nothing within 300 ms.
    InstallSettingsDeviceKeyStore().KeyChanged("10.77.0.10", 443);
    QTest::qWait(300);
    EXPECT_FALSE(again.done());
}

// Two hosts put one device (one MAC) at two addresses: the row stays and carries a mark.
TEST_F(ScannerWindowTest, ADeviceClaimedAtAnotherAddressByAnotherHostIsMarked)
{
    OpenWindow();
    ASSERT_TRUE(WaitForScanEnd(kUdpDevices));
    DeviceRecord device{};
    device.flags = RecordFlag::kValid;
    std::strcpy(device.name, "Cam-Twice");
    const uint8_t mac[6] = {0x02, 0x77, 0x00, 0x00, 0x00, 0x42};
    std::memcpy(device.mac, mac, sizeof mac);
    // Both records carry the same MAC and mode and differ only in their address.
    std::memset(device.networkMode, 0xFF, 4);
    device.sourceKind = SourceKind::kUdpReply;
    device.modelCode = 107;
    DeviceRecord claim = device;
    const Ipv4 real{10, 77, 0, 42};
    const Ipv4 other{10, 77, 0, 66};
    std::memcpy(device.ipv4Address, real.data(), 4);
    std::memcpy(claim.ipv4Address, other.data(), 4);
    // Each record is pushed with the address it came from: the first from .42, the claim from .66.
    m_window->pendingRecords().Push(device, {real, std::nullopt});
    m_window->pendingRecords().Push(claim, {other, std::nullopt});
    ASSERT_TRUE(WaitUntil([&] { return RowOf("10.77.0.42") >= 0; }, 2000));
    // Gives the claim time to be taken in; it must add no row of its own.
    QTest::qWait(400);
    EXPECT_LT(RowOf("10.77.0.66"), 0);
    EXPECT_EQ(list()->RowMark(RowOf("10.77.0.42")),
              QStringLiteral("Also claimed at 10.77.0.66 by a reply from 10.77.0.66"));
    // A device that was claimed only once carries no mark.
    EXPECT_EQ(list()->RowMark(RowOf("10.77.0.10")), QString());
}

// A double click opens the device's page in the chosen browser: here a custom program that
// notes its arguments.
TEST_F(ScannerWindowTest, ADoubleClickOpensTheDevicePageInTheChosenBrowser)
{
    const QString noted = m_data.path() + "/browser-arguments";
    const QString browser = m_data.path() + "/browser";
    QFile script(browser);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\n").arg(noted).toUtf8());
    script.close();
    // Owner-only read, write and execute, so the window can start the script.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Browser id -1 takes the program named by the browser setting.
    WriteSetting(settings::kBrowserId, static_cast<uint32_t>(-1));
    WriteSetting(settings::kBrowser, browser.toStdU16String());
    OpenWindow();
    ASSERT_TRUE(WaitForScanEnd(kUdpDevices));
    const int row = RowOf("10.77.0.11");
    const QRect cell = list()->visualRect(list()->model()->index(row, 1));
    // A double click is a press, a release and a second press, as the view expects it.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(noted); }, 5000)) << "the browser was not started";
    // The page address is built from the row's address and HTTP port 8080.
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(noted.toStdString()) == "http://10.77.0.11:8080\n"; }, 2000))
        << ReadFile(noted.toStdString());
}

// A browser that cannot be started says which setting to make instead of doing nothing.
TEST_F(ScannerWindowTest, ADoubleClickWithoutABrowserSaysWhichSettingToMake)
{
    WriteSetting(settings::kBrowserId, static_cast<uint32_t>(-1));
    // A path that does not exist, so starting the browser fails.
    WriteSetting(settings::kBrowser, (m_data.path() + "/no-such-browser").toStdU16String());
    OpenWindow();
    ASSERT_TRUE(WaitForScanEnd(kUdpDevices));
    const QRect cell = list()->visualRect(list()->model()->index(RowOf("10.77.0.11"), 1));
    ModalAnswer message(AcceptMessageBox);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(WaitUntil([&] { return message.done(); }, 5000)) << "no message";
    // The message names the "Browser Setting" to make.
    EXPECT_TRUE(message.text().contains(QStringLiteral("Browser Setting"))) << message.text().toStdString();
}

// Not a check: with TAVRIN_SCREENSHOT set (tools/window-screenshot), saves a picture of the
// window after a scan, with the first row selected.
TEST_F(ScannerWindowTest, Screenshot)
{
    const char* path = std::getenv("TAVRIN_SCREENSHOT");
    if (path == nullptr)
        GTEST_SKIP() << "TAVRIN_SCREENSHOT names no file";
    // The number of rows to wait for before the picture, 1 when TAVRIN_SCREENSHOT_DEVICES is
    // unset.
    const int devices =
        std::getenv("TAVRIN_SCREENSHOT_DEVICES") ? std::atoi(std::getenv("TAVRIN_SCREENSHOT_DEVICES")) : 1;
    OpenWindow();
    // A fixed size gives pictures of the same dimensions.
    m_window->resize(1100, 640);
    ASSERT_TRUE(WaitForScanEnd(devices));
    SelectRow(0);
    QTest::qWait(100);
    ASSERT_TRUE(m_window->grab().save(QString::fromLocal8Bit(path), "PNG"));
}

// Runs one of our programs (named by an environment variable) and waits for it to end.
int RunProgram(const char* variable, const QStringList& arguments, int timeoutMs)
{
    // Returns -1 if the variable is unset, -2 if the program was killed after timeoutMs, -3 if it
    // crashed, and otherwise its exit code.
    const char* program = std::getenv(variable);
    if (program == nullptr)
        return -1;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QString::fromLocal8Bit(program), arguments);
    if (!process.waitForFinished(timeoutMs)) {
        // Killed and then waited for, so the process has ended before the QProcess object is
        // destroyed.
        process.kill();
        process.waitForFinished();
        return -2;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -3;
}

// The window as the scanner program runs it: listening for other programs' messages.
class ListeningWindowTest : public ScannerWindowTest {
protected:
    void Listen()
    {
        // Must follow OpenWindow, since the connections need m_window; the queued connections run
        // the handlers on the window's event loop.
        m_listener = std::make_unique<WindowMessageListener>();
        ASSERT_TRUE(m_listener->Start(ProductTitle()));
        QObject::connect(m_listener.get(), &WindowMessageListener::closeRequested, m_window.get(),
                         &CTavrinDlg::OnCloseRequest, Qt::QueuedConnection);
        QObject::connect(m_listener.get(), &WindowMessageListener::raiseRequested, m_window.get(),
                         &CTavrinDlg::RaiseToFront, Qt::QueuedConnection);
    }
    void TearDown() override
    {
        // The listener is destroyed before the base tears the window down.
        m_listener.reset();
        ScannerWindowTest::TearDown();
    }

    std::unique_ptr<WindowMessageListener> m_listener;
};

TEST_F(ListeningWindowTest, TheCloseRequestClosesTheWindowOnlyWithItsCallerId)
{
    // The caller id is 7, so a close request carrying 3 is ignored and one carrying 7 closes the
    // window as rejected.
    InitCallerId("/NVR  /CallerID=7");
    OpenWindow();
    Listen();
    const QString title = QString::fromStdU16String(ProductTitle());
    ASSERT_EQ(RunProgram("TAVRIN_CLI", {"message", "--to", title, "--code", "0x501", "--param", "3"}, 5000), 0);
    QTest::qWait(300);
    EXPECT_TRUE(m_window->isVisible());
    ASSERT_EQ(RunProgram("TAVRIN_CLI", {"message", "--to", title, "--code", "0x501", "--param", "7"}, 5000), 0);
    EXPECT_TRUE(WaitUntil([&] { return !m_window->isVisible(); }, 3000));
    EXPECT_EQ(m_window->result(), QDialog::Rejected);
}

TEST_F(ListeningWindowTest, ASecondStartRaisesTheFirstWindowAndEnds)
{
    // Holds the single-instance lock as a first start would, so the second process finds it taken.
    InstanceLock lock(InstanceLockPath(ProductTitle()));
    ASSERT_EQ(lock.Acquire(), InstanceLockStatus::Acquired);
    OpenWindow();
    Listen();
    // Minimised first, so that the raise can be seen.
    m_window->showMinimized();
    ASSERT_TRUE(WaitUntil([&] { return m_window->isMinimized(); }, 1000));
    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QString::fromLocal8Bit(std::getenv("TAVRIN_BIN")), {});
    // The second process ends by itself, without a window of its own.
    ASSERT_TRUE(WaitUntil([&] { return second.state() == QProcess::NotRunning; }, 10000)) << "second start still runs";
    // The second start exits with 0 after asking the first window to come up.
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(WaitUntil([&] { return !m_window->isMinimized() && m_window->isVisible(); }, 2000));
}

// The window with the maintenance tool: the listener also hands it the tool's messages.
class ToolWindowTest : public ListeningWindowTest {
protected:
    void OpenListening()
    {
        OpenWindow();
        Listen();
        // Also passes the tool's messages to the window, queued onto its event loop.
        QObject::connect(m_listener.get(), &WindowMessageListener::messageReceived, m_window.get(),
                         &CTavrinDlg::OnWindowMessage, Qt::QueuedConnection);
    }
    // By name: the first test moves Rec-One to 10.77.0.32.
    int RowNamed(const QString& name) const { return static_cast<int>(Column(1).indexOf(name)); }
    bool WaitForRecorders()
    {
        return WaitUntil([&] { return RowNamed("Rec-One") >= 0 && RowNamed("Rec-Mute") >= 0; }, kScanTimeoutMs);
    }
    void FillAccount()
    {
        // Checks box 1201 and enters Rec-One's account, admin / Kite5678.
        Control<QAbstractButton>(1201)->setChecked(true);
        Control<QLineEdit>(1301)->setText(QStringLiteral("admin"));
        Control<QLineEdit>(1303)->setText(QStringLiteral("Kite5678"));
    }
    // The tool counts as running while a window with its title exists.
    static bool ToolRuns() { return WindowExists(kToolWindowTitle); }
};

TEST_F(ToolWindowTest, AScanListsTheRecordersTheToolFindsAndApplyMovesOneThroughIt)
{
    OpenListening();
    ASSERT_TRUE(WaitForRecorders()) << Column(1).join(' ').toStdString();
    const int row = RowNamed("Rec-One");
    EXPECT_EQ(list()->CellText(row, 2), QStringLiteral("10.77.0.30"));
    // Rec-One's MAC and its model 9986, as the tool reports them.
    EXPECT_EQ(list()->CellText(row, 7), QStringLiteral("0a7a13500031"));
    EXPECT_EQ(list()->CellText(row, 8), QStringLiteral("9986"));
    ASSERT_TRUE(WaitUntil([&] { return !m_window->scanning(); }, kScanTimeoutMs));

    SelectRow(RowNamed("Rec-One"));
    Control<QLineEdit>(1009)->setText(QStringLiteral("10.77.0.32"));
    FillAccount();
    ModalAnswer result(AcceptMessageBox);
    Control<QPushButton>(1026)->click();
    ASSERT_TRUE(WaitUntil([&] { return result.done(); }, 15000)) << "no result from the tool";
    EXPECT_EQ(result.text(), QStringLiteral("Request Success"));
    // The simulator must receive exactly one set-config command with the new address.
    EXPECT_EQ(RecordLines({"\"kind\":\"set-config\"", "\"ipv4Address\":\"10.77.0.32\""}), 1);
    // The result closes the tool.
    EXPECT_TRUE(WaitUntil([] { return !ToolRuns(); }, 3000));
}

TEST_F(ToolWindowTest, ApplyToASilentRecorderNeverBlocksTheWindowAndClosingItEndsTheTool)
{
    OpenListening();
    ASSERT_TRUE(WaitForRecorders());
    ASSERT_TRUE(WaitUntil([&] { return !m_window->scanning(); }, kScanTimeoutMs));
    SelectRow(RowNamed("Rec-Mute"));
    FillAccount();
    // A timer that should fire every 5 ms measures how long the event loop is held.
    QElapsedTimer sinceTick;
    qint64 longestBlock = 0;
    QTimer tick;
    tick.setInterval(5);
    // restart gives the time since the previous tick, so the largest value is the longest time the
    // event loop was held.
    QObject::connect(&tick, &QTimer::timeout, [&] { longestBlock = std::max(longestBlock, sinceTick.restart()); });
    sinceTick.start();
    tick.start();
    Control<QPushButton>(1026)->click();
    ASSERT_TRUE(WaitUntil([] { return ToolRuns(); }, 3000)) << "the Apply did not reach the tool";
    // 1.5 s of waiting while the tool works on the silent recorder.
    QTest::qWait(1500);
    tick.stop();
    // No gap over 100 ms, so Apply did not hold the window's event loop.
    EXPECT_LT(longestBlock, 100);
    // Closing the window must also end the tool.
    m_window->reject();
    EXPECT_TRUE(WaitUntil([] { return !ToolRuns(); }, 3000)) << "morvel outlived the window";
}

TEST_F(ToolWindowTest, TheCloseRequestClosesTheToolEvenWhenItIsNotForThisWindow)
{
    OpenListening();
    ASSERT_TRUE(WaitForRecorders());
    ASSERT_TRUE(WaitUntil([&] { return !m_window->scanning(); }, kScanTimeoutMs));
    SelectRow(RowNamed("Rec-Mute"));
    FillAccount();
    // On a slow machine the tool's worker gives up on the silent recorder before the close
    // request lands, and its "Request Fail" box would wait for an answer.
    ModalAnswer lateResult(AcceptMessageBox);
    Control<QPushButton>(1026)->click();
    ASSERT_TRUE(WaitUntil([] { return ToolRuns(); }, 3000)) << "the Apply did not reach the tool";
    const QString title = QString::fromStdU16String(ProductTitle());
    // The request carries 3, which does not match this window's caller id, yet the tool must still
    // end while the window stays open.
    ASSERT_EQ(RunProgram("TAVRIN_CLI", {"message", "--to", title, "--code", "0x501", "--param", "3"}, 5000), 0);
    // The tool ends once its worker leaves the silent device, within the library's bound.
    EXPECT_TRUE(WaitUntil([] { return !ToolRuns(); }, 12000)) << "morvel still runs";
    EXPECT_TRUE(m_window->isVisible());
}

TEST_F(ToolWindowTest, CheckHandsBackTheSelectedRecorderOrSevenEmptyKeys)
{
    // A caller id makes the Check button show.
    InitCallerId("/NVR  /CallerID=7");
    OpenListening();
    EXPECT_TRUE(Control<QPushButton>(1087)->isVisible());
    EXPECT_EQ(Control<QPushButton>(1087)->text(), QStringLiteral("Check"));
    ASSERT_TRUE(WaitForRecorders());
    ASSERT_TRUE(WaitUntil([&] { return !m_window->scanning(); }, kScanTimeoutMs));
    const int row = RowNamed("Rec-One");
    const std::u16string address = list()->CellText(row, 2).toStdU16String();
    SelectRow(row);
    Control<QPushButton>(1087)->click();
    // Check accepts the window and writes the selected row into the select settings.
    EXPECT_EQ(m_window->result(), QDialog::Accepted);
    EXPECT_EQ(ReadSetting(settings::kSelectIp), address);
    EXPECT_EQ(ReadSetting(settings::kSelectName), u"Rec-One");
    EXPECT_EQ(ReadSetting(settings::kSelectModel), u"9986");
    EXPECT_EQ(ReadSetting(settings::kSelectPort), u"80");
    EXPECT_EQ(ReadSetting(settings::kSelectDataPort), u"7108");
    // The recorder shows no network page here: its ONVIF port reads as none (65535).
    EXPECT_EQ(ReadSetting(settings::kSelectOnvifPort), u"65535");

    // The listener is removed before the window, and then a fresh window is opened with no row
    // selected.
    m_listener.reset();
    m_window.reset();
    OpenListening();
    Control<QPushButton>(1087)->click();
    // With nothing selected, Check writes all seven keys as empty strings.
    for (const auto* key :
         {&settings::kSelectModel, &settings::kSelectPort, &settings::kSelectVideoPort, &settings::kSelectName,
          &settings::kSelectOnvifPort, &settings::kSelectDataPort, &settings::kSelectIp})
        EXPECT_EQ(ReadSetting(*key), u"") << key->value;
}

}  // namespace

int main(int argc, char** argv)
{
    // The window scans as soon as it opens: never on the machine's own network.
    if (CurrentLabNamespace().empty()) {
        // Exits with 2 outside a lab namespace, before any window can scan.
        std::fprintf(stderr, "scanner_window_tests: run it inside a tools/lab namespace (scanner_window_test.sh "
                             "does)\n");
        return 2;
    }
    // Offscreen is used unless a platform was already chosen.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
