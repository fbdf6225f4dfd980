// The device list: heading clicks sort with the typed comparison, column 0 is renumbered, and
// selection and device references follow their rows.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>

#include <set>
#include <string>
#include <vector>

#include "ui/main/sort_list_ctrl.h"

namespace {

// Column indices follow the order of the entries declared in SetUp: number, name, address, port.
constexpr int kNumberColumn = 0;
constexpr int kNameColumn = 1;
constexpr int kAddressColumn = 2;
constexpr int kPortColumn = 3;

class SortListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The four entries here are the columns the constants above index. ASSERT_TRUE stops the
        // test if the declaration is refused.
        ASSERT_TRUE(m_list.DeclareColumns(QStringLiteral("#,30;Name,110;IP,100;Port,60")));
        m_list.resize(400, 300);
        // Showing the list gives the header and viewport their laid-out geometry, which
        // ClickHeading and DoubleClick turn into click positions.
        m_list.show();
    }

    // Rows numbered as the window numbers them; row i refers to device i.
    void AddRows(const std::vector<std::vector<QString>>& rows)
    {
        for (const auto& cells : rows) {
            // Each row gets the next number and device index number - 1. For example, with two
            // rows present, the third row gets text "3" and device 2. AppendRow must return the
            // new row's index, and that equals the device index because rows are appended at the
            // end.
            const int number = m_list.rowCount() + 1;
            QStringList texts{QString::number(number)};
            for (const QString& cell : cells)
                texts.append(cell);
            // An ASSERT inside this void helper returns only from AddRows, not from the calling
            // test.
            ASSERT_EQ(m_list.AppendRow(texts, static_cast<size_t>(number - 1)), number - 1);
        }
    }

    void ClickHeading(int column)
    {
        QHeaderView* header = m_list.horizontalHeader();
        // Clicks the middle of the section at half the header's height. sectionViewportPosition
        // already accounts for horizontal scrolling.
        const QPoint centre(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
    }

    // As the system delivers it: a click, then the double-click event and its release.
    void DoubleClick(QPoint position)
    {
        QTest::mouseClick(m_list.viewport(), Qt::LeftButton, {}, position);
        QTest::mouseDClick(m_list.viewport(), Qt::LeftButton, {}, position);
        QTest::mouseRelease(m_list.viewport(), Qt::LeftButton, {}, position);
    }

    // Texts are converted to std::string so a failed EXPECT_EQ against a string vector prints both
    // columns readably.
    std::vector<std::string> Column(int column) const
    {
        std::vector<std::string> texts;
        for (int row = 0; row < m_list.rowCount(); ++row)
            texts.push_back(m_list.CellText(row, column).toStdString());
        return texts;
    }

    CSortListCtrl m_list;
};

// Whatever the sort, column 0 must read 1, 2, 3 from the top for three rows.
const std::vector<std::string> kOneTwoThree{"1", "2", "3"};

TEST_F(SortListTest, AddressHeadingSortsAscendingThenDescendingAndRenumbers)
{
    AddRows({{"cam-a", "192.168.1.20", "80"}, {"cam-b", "10.0.0.7", "80"}, {"cam-c", "192.168.1.3", "80"}});

    ClickHeading(kAddressColumn);
    EXPECT_EQ(Column(kAddressColumn), (std::vector<std::string>{"10.0.0.7", "192.168.1.3", "192.168.1.20"}));
    EXPECT_EQ(Column(kNumberColumn), kOneTwoThree);
    EXPECT_TRUE(m_list.sortAscending());
    EXPECT_EQ(m_list.RowOfUserData(0), 2);
    EXPECT_EQ(m_list.RowOfUserData(1), 0);

    // A second click on the same heading reverses the direction. Descending gives devices 0, 2, 1,
    // so device 2 sits on row 1 and row 2 holds device 1.
    ClickHeading(kAddressColumn);
    EXPECT_EQ(Column(kAddressColumn), (std::vector<std::string>{"192.168.1.20", "192.168.1.3", "10.0.0.7"}));
    EXPECT_EQ(Column(kNumberColumn), kOneTwoThree);
    EXPECT_FALSE(m_list.sortAscending());
    EXPECT_EQ(m_list.RowOfUserData(0), 0);
    EXPECT_EQ(m_list.RowOfUserData(2), 1);
    EXPECT_EQ(m_list.GetUserData(2), std::optional<size_t>(1));
    EXPECT_FALSE(m_list.busy);
}

TEST_F(SortListTest, ColumnsSortByTheirKind)
{
    struct Case {
        const char* what;
        int column;
        std::vector<QString> cells;
        std::vector<std::string> ascending;
    };
    // Numbers: as text the order would be "10", "8080", "9", but by value it is 9, 10, 8080.
    // Names: by character code, 'D' < 'P' < 'S'.
    const std::vector<Case> cases{
        {"numbers by value", kPortColumn, {"10", "9", "8080"}, {"9", "10", "8080"}},
        {"text as text", kNameColumn, {"Static IP", "DHCP", "PPPOE"}, {"DHCP", "PPPOE", "Static IP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts empty. The filler cells are the same in every row, so only the column
        // under test decides the order.
        m_list.ClearRows();
        for (const QString& cell : c.cells) {
            QStringList texts{QStringLiteral("0"), QStringLiteral("name"), QStringLiteral("10.0.0.1"),
                              QStringLiteral("80")};
            texts[c.column] = cell;
            m_list.AppendRow(texts, std::nullopt);
        }
        // Sort is called directly here, without a heading click.
        m_list.Sort(c.column, true);
        EXPECT_EQ(Column(c.column), c.ascending);
    }
}

TEST_F(SortListTest, NumberHeadingAndLockedListDoNotSort)
{
    AddRows({{"b", "10.0.0.2", "80"}, {"a", "10.0.0.1", "80"}, {"c", "10.0.0.3", "80"}});
    const std::vector<std::string> names{"b", "a", "c"};

    ClickHeading(kNumberColumn);
    EXPECT_EQ(Column(kNameColumn), names);
    EXPECT_EQ(Column(kNumberColumn), kOneTwoThree);
    // Clicking the number heading leaves the order alone and records no sort column (-1).
    EXPECT_EQ(m_list.sortColumn(), -1);

    // sortLocked blocks heading clicks. Further down, sortable false blocks both clicks and direct
    // Sort calls.
    m_list.sortLocked = true;
    ClickHeading(kNameColumn);
    EXPECT_EQ(Column(kNameColumn), names);

    m_list.sortLocked = false;
    m_list.sortable = false;
    ClickHeading(kNameColumn);
    m_list.Sort(kNameColumn, true);
    EXPECT_EQ(Column(kNameColumn), names);

    // A column that was never declared is ignored.
    m_list.sortable = true;
    // Column 9 is beyond the four declared.
    m_list.Sort(9, true);
    EXPECT_EQ(Column(kNameColumn), names);
}

TEST_F(SortListTest, SelectionFollowsRowsWithoutSelectionNotice)
{
    AddRows({{"d", "10.0.0.4", "80"}, {"b", "10.0.0.2", "80"}, {"c", "10.0.0.3", "80"}, {"a", "10.0.0.1", "80"}});
    QItemSelectionModel* selection = m_list.selectionModel();
    // Devices are selected through RowOfUserData. Before any sort, device 0 is row 0 and device 2
    // is row 2.
    for (const size_t device : {0u, 2u})
        selection->select(m_list.model()->index(m_list.RowOfUserData(device), 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(m_list.SelectedRows(), (std::vector<int>{0, 2}));

    QSignalSpy notices(&m_list, &CSortListCtrl::selectionChangedByUser);
    // Sorting by name gives a, b, c, d, which are devices 3, 1, 2, 0. The selected devices 2 and 0
    // therefore move to rows 2 and 3, and the first selected row becomes 2.
    ClickHeading(kNameColumn);

    std::set<size_t> selectedDevices;
    for (const int row : m_list.SelectedRows())
        selectedDevices.insert(m_list.GetUserData(row).value());
    EXPECT_EQ(selectedDevices, (std::set<size_t>{0, 2}));
    EXPECT_EQ(m_list.SelectedRows(), (std::vector<int>{2, 3}));
    EXPECT_EQ(m_list.FirstSelectedRow(), 2);
    // A selection that moves because of a sort must not emit selectionChangedByUser.
    EXPECT_EQ(notices.count(), 0);
}

TEST_F(SortListTest, DoubleClickReportsOnlyRows)
{
    AddRows({{"a", "10.0.0.1", "80"}});
    QSignalSpy doubleClicks(&m_list, &CSortListCtrl::rowDoubleClicked);
    const QRect firstRow = m_list.visualRect(m_list.model()->index(0, kNameColumn));

    DoubleClick(firstRow.center());
    // The list is 300 high, so y = 250 lies below the single row on no item. That double-click
    // must not be reported.
    DoubleClick(QPoint(firstRow.center().x(), 250));

    ASSERT_EQ(doubleClicks.count(), 1);
    // The signal's first argument is the row that was double-clicked.
    EXPECT_EQ(doubleClicks.at(0).at(0).toInt(), 0);
}

TEST_F(SortListTest, RowsKeepTheirTextsAndNumberColumnIsRightAligned)
{
    // An empty text list is refused with -1.
    EXPECT_EQ(m_list.AppendRow({}, std::nullopt), -1);
    // Two texts for four columns: the missing cells read as empty strings. The device reference 7
    // is stored regardless of the "1" in the number text.
    EXPECT_EQ(m_list.AppendRow({QStringLiteral("1"), QStringLiteral("only a name")}, 7u), 0);
    EXPECT_EQ(m_list.CellText(0, kAddressColumn), QString());
    m_list.SetCellText(0, kAddressColumn, QStringLiteral("10.0.0.9"));
    // SetCellText also stores the text under Qt::UserRole.
    EXPECT_EQ(m_list.model()->index(0, kAddressColumn).data(Qt::UserRole).toString(), QStringLiteral("10.0.0.9"));
    EXPECT_EQ(m_list.RowOfUserData(7), 0);
    EXPECT_EQ(m_list.GetUserData(1), std::nullopt);

    const auto alignment = [this](int column) {
        // The mask drops the vertical flags, so only the horizontal alignment is compared.
        return m_list.model()->index(0, column).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
               Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(alignment(kNumberColumn), Qt::AlignRight);
    EXPECT_EQ(alignment(kNameColumn), Qt::AlignLeft);

    m_list.ClearRows();
    EXPECT_EQ(m_list.rowCount(), 0);
    // ClearRows also drops the device references.
    EXPECT_EQ(m_list.RowOfUserData(7), -1);
}

}  // namespace
