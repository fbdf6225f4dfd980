// The main window with engines that send nothing and a clock that moves only when the test
// moves it: what the window lists and when its scan ends, without a lab.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "app/app_state.h"
#include "app/settings_store.h"
#include "discovery/scan_run.h"
#include "features/panel_ids.h"
#include "support/fake_scan_engines.h"
#include "support/runtime_folder_fixture.h"
#include "support/saved_environment.h"
#include "support/test_clocks.h"
#include "ui/main/sort_list_ctrl.h"
#include "ui/main/tavrin_dlg.h"
#include "ui/main/text_direction.h"

namespace {

// Waits in real time, handling the window's events, until done or the time is up.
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

DeviceRecord SearchAnswer(uint8_t last)
{
    DeviceRecord record{};
    record.flags = RecordFlag::kValid;
    record.sourceKind = SourceKind::kOnvif;
    std::strcpy(record.name, "Onvif");
    const uint8_t mac[6] = {0x0a, 0x7a, 0x10, 0x00, 0x00, last};
    std::memcpy(record.mac, mac, sizeof mac);
    const uint8_t address[4] = {10, 77, 0, last};
    std::memcpy(record.ipv4Address, address, 4);
    return record;
}

// An ONVIF scan at High speed (no tool search) in a data and runtime folder of the test's own.
class MainWindowTest : public RuntimeFolderTest {
protected:
    void SetUp() override
    {
        RuntimeFolderTest::SetUp();
        m_saved.Save({"TAVRIN_DATA_DIR"}, false);
        const std::string data = m_root + "/data/";
        std::filesystem::create_directories(data);
        setenv("TAVRIN_DATA_DIR", data.c_str(), 1);
        ASSERT_TRUE(WriteSetting(settings::kScanSpeed, static_cast<uint32_t>(ScanSpeed::High)));
        ASSERT_TRUE(WriteSetting(settings::kScanDevicesType, 2));  // ONVIF alone
        ASSERT_TRUE(WriteSetting(settings::kToolSearch, 0));
    }

    void TearDown() override
    {
        m_window.reset();
        // Back to English for the tests after this one, which open windows of their own.
        QApplication::setLayoutDirection(Qt::LeftToRight);
        WriteSetting(settings::kLanguage, 1);
        InitLanguage();
        DestroyTextTable();
        m_saved.Restore();
        RuntimeFolderTest::TearDown();
    }

    void OpenWindow()
    {
        m_window = std::make_unique<CTavrinDlg>(m_clock, m_engines.Factory());
        m_window->show();
    }

    // The search's answer, as long as the search is there to give it.
    bool SearchAnswers(uint8_t last)
    {
        if (m_engines.search->destroyed || !m_engines.search->sink)
            return false;
        const DeviceRecord record = SearchAnswer(last);
        m_engines.search->sink(&record, DISC_WSD_RECORD, {});
        return true;
    }

    bool Listed(const QString& address) const
    {
        CSortListCtrl* list = m_window->list();
        for (int row = 0; row < list->rowCount(); ++row) {
            if (list->CellText(row, 2) == address)
                return true;
        }
        return false;
    }

    FakeClock m_clock;
    FakeScanEngines m_engines;
    std::unique_ptr<CTavrinDlg> m_window;

private:
    SavedEnvironment m_saved;
};

// The scan ends when the run says so, as in tavrin-cli: the engines are done and the search
// has been quiet for its time. Here the scan's clock stands still, so however many of the
// window's ticks pass, an answer the search gives meanwhile is still listed.
TEST_F(MainWindowTest, ALateSearchAnswerWithinTheSearchsQuietTimeIsListed)
{
    OpenWindow();
    ASSERT_TRUE(WaitUntil([&] { return m_engines.search->started; }, 2000)) << "no scan after opening";
    m_engines.onvif->running = false;  // the probes are done at once
    ASSERT_TRUE(SearchAnswers(50));
    ASSERT_TRUE(WaitUntil([&] { return Listed(QStringLiteral("10.77.0.50")); }, 2000));

    // Longer than the three quiet ticks of a High-speed scan.
    EXPECT_FALSE(WaitUntil([&] { return !m_window->scanning(); }, 2500))
        << "the scan ended before the search was quiet";
    EXPECT_TRUE(SearchAnswers(51)) << "the search was released";
    m_clock.SleepMs(SearchQuietMs(static_cast<int32_t>(ScanSpeed::High)));
    ASSERT_TRUE(WaitUntil([&] { return !m_window->scanning(); }, 3000));
    EXPECT_TRUE(m_engines.search->destroyed);
    // The take-in goes on after the end, as for every late record.
    EXPECT_TRUE(WaitUntil([&] { return Listed(QStringLiteral("10.77.0.51")); }, 2000));
}

// Arabic and Persian lay the window out right to left; addresses, MACs and numbers still read
// left to right, in the panel and in the list, while names and texts follow the window.
TEST_F(MainWindowTest, RightToLeftLanguagesKeepAddressesLeftToRight)
{
    const std::pair<int, Qt::LayoutDirection> kDirections[] = {
        {1, Qt::LeftToRight}, {4, Qt::LeftToRight}, {17, Qt::RightToLeft}, {16, Qt::RightToLeft}};
    for (const auto& [code, direction] : kDirections) {
        ASSERT_TRUE(WriteSetting(settings::kLanguage, code));
        InitLanguage();
        ApplyLanguageDirection();
        EXPECT_EQ(QApplication::layoutDirection(), direction) << "language " << code;
    }

    OpenWindow();
    EXPECT_EQ(m_window->layoutDirection(), Qt::RightToLeft);
    const auto control = [&](int id) { return m_window->findChild<QWidget*>(QStringLiteral("c%1").arg(id)); };
    EXPECT_EQ(control(PanelId::kName)->layoutDirection(), Qt::RightToLeft);
    for (int id : {PanelId::kAddress, PanelId::kSubnetMask, PanelId::kGateway, PanelId::kHttpPort, PanelId::kMac,
                   PanelId::kHttpsPort})
        EXPECT_EQ(control(id)->layoutDirection(), Qt::LeftToRight) << "control " << id;
    CSortListCtrl* list = m_window->list();
    for (int column : {1, 6})  // name, assignment
        EXPECT_EQ(list->itemDelegateForColumn(column), nullptr) << list->HeadingText(column).toStdString();
    for (int column : {2, 3, 4, 5, 7})  // address, mask, gateway, port, MAC
        EXPECT_NE(list->itemDelegateForColumn(column), nullptr) << list->HeadingText(column).toStdString();
}

}  // namespace
