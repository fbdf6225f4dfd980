#include <gtest/gtest.h>

#include <QWidget>

#include <map>
#include <memory>
#include <vector>

#include "ui/main/dialog_layout.h"

namespace {

// The four groups of the main window follow a resize of the client area by (dx, dy).
class ResizeGroupsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.resize(DialogUnitsToPixels(MainDialogUnits()));
        for (const ControlPlace& place : MainDialogControls()) {
            auto* control = new QWidget(&m_window);
            control->setGeometry(DialogUnitsToPixels(place.dialogUnits));
            m_controls[place.id] = control;
        }
        m_groups.Record(m_window.size(), m_controls);
        for (const auto& [id, control] : m_controls)
            m_before[id] = control->geometry();
    }
    QRect Now(int id) const { return m_controls.at(id)->geometry(); }
    QRect Before(int id) const { return m_before.at(id); }

    QWidget m_window;
    std::map<int, QWidget*> m_controls;
    std::map<int, QRect> m_before;
    ResizeGroups m_groups;
};

TEST_F(ResizeGroupsTest, EachGroupMovesOrGrowsItsOwnWay)
{
    const int dx = 120;
    const int dy = 70;
    m_groups.Apply(m_window.size() + QSize(dx, dy));
    // Stretch: the list and its frame grow.
    EXPECT_EQ(Now(1001), Before(1001).adjusted(0, 0, dx, dy));
    EXPECT_EQ(Now(1000), Before(1000).adjusted(0, 0, dx, dy));
    // Bottom: moved down; its frame also wider.
    EXPECT_EQ(Now(1003), Before(1003).translated(0, dy).adjusted(0, 0, dx, 0));
    EXPECT_EQ(Now(1032), Before(1032).translated(0, dy));
    // Right: moved right; its frame also taller.
    EXPECT_EQ(Now(1004), Before(1004).translated(dx, 0).adjusted(0, 0, 0, dy));
    EXPECT_EQ(Now(1026), Before(1026).translated(dx, 0));
    // Corner: moved right and down.
    EXPECT_EQ(Now(1005), Before(1005).translated(dx, dy));
    EXPECT_EQ(Now(1428), Before(1428).translated(dx, dy));
}

TEST_F(ResizeGroupsTest, AZeroSizeIsIgnoredAndTheInitialSizeRestoresTheLayout)
{
    m_groups.Apply(m_window.size() + QSize(200, 100));
    m_groups.Apply(QSize(0, 300));
    EXPECT_EQ(Now(1026), Before(1026).translated(200, 0));
    m_groups.Apply(m_window.size());
    for (const auto& [id, rect] : m_before)
        EXPECT_EQ(Now(id), rect) << id;
}

}  // namespace
