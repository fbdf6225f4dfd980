// The batch dialogs' shared frame: selection count, Start, the 500 ms timer's one summary,
// the Update Failed List and its re-run of the checked devices only.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "gui_test_support.h"
#include "support/fake_device_http.h"
#include "support/test_clocks.h"
#include "ui/batch/re_update_dlg.h"
#include "ui/batch/zeph_default_dlg.h"

namespace {

DeviceRecord Recorder(uint8_t last)
{
    DeviceRecord device{};
    device.ipv4Address[0] = 10;
    device.ipv4Address[1] = 77;
    device.ipv4Address[3] = last;
    device.mac[5] = last;
    device.httpPort = 80;
    device.modelCode = 9992;
    return device;
}

template <typename Condition> bool WaitFor(Condition condition, int maxMs = 5000)
{
    for (int waited = 0; waited < maxMs && !condition(); waited += 20)
        QTest::qWait(20);
    return condition();
}

TEST(BatchDialogTest, OpensWithTheSelectionCountOrNoSelection)
{
    FakeDeviceHttp http;
    CSetZEPHDefaultDlg none({}, http, FastClock());
    none.show();
    QTest::qWait(600);
    EXPECT_FALSE(Control<QPushButton>(&none, 1)->isEnabled());
    EXPECT_EQ(Control<QLabel>(&none, 1422)->text(), QStringLiteral("No Select Item"));
    EXPECT_EQ(Control<QLineEdit>(&none, 1417)->text(), QStringLiteral("admin"));
    EXPECT_EQ(Control<QLineEdit>(&none, 1418)->echoMode(), QLineEdit::Password);
    Control<QPushButton>(&none, 1474)->click();
    EXPECT_EQ(Control<QLineEdit>(&none, 1418)->echoMode(), QLineEdit::Normal);

    CSetZEPHDefaultDlg two({Recorder(2), Recorder(3)}, http, FastClock());
    EXPECT_EQ(Control<QLabel>(&two, 1422)->text(), QStringLiteral("Select 2 Items to Update..."));
}

// Both recorders fail; the Update Failed List shows both checked; with the second unchecked,
// "Update" runs the first alone (two more posts); the second offer is cancelled.
TEST(BatchDialogTest, FailedDevicesAreOfferedAgainAndOnlyTheCheckedOnesRun)
{
    FakeDeviceHttp http;
    http.replyText = "HTTP/1.1 500 Internal Server Error\r\n\r\n";
    CSetZEPHDefaultDlg dialog({Recorder(2), Recorder(3)}, http, FastClock());
    dialog.show();
    int offers = 0;
    QStringList firstRows;
    std::function<void(QWidget*)> answer = [&](QWidget* modal) {
        auto* list = Control<QListWidget>(modal, 1427);
        ASSERT_NE(list, nullptr);
        ++offers;
        if (offers == 1) {
            for (int row = 0; row < list->count(); ++row) {
                firstRows << list->item(row)->text();
                EXPECT_EQ(list->item(row)->checkState(), Qt::Checked);
            }
            list->item(1)->setCheckState(Qt::Unchecked);
            WhenModalOpens(answer);
            Control<QPushButton>(modal, 1)->click();
        } else {
            EXPECT_EQ(list->count(), 1);
            Control<QPushButton>(modal, 2)->click();
        }
    };
    WhenModalOpens(answer);
    Control<QPushButton>(&dialog, 1)->click();
    ASSERT_TRUE(WaitFor([&] { return offers == 2; }));
    EXPECT_EQ(firstRows, (QStringList{QStringLiteral("10.77.0.2"), QStringLiteral("10.77.0.3")}));
    const auto noted = http.Requests();
    ASSERT_EQ(noted.size(), 6u);
    EXPECT_EQ(noted[4].request.host, "10.77.0.2");
    EXPECT_EQ(noted[5].request.host, "10.77.0.2");
    EXPECT_TRUE(dialog.devices().empty());
}

}  // namespace
