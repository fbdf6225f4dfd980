/*
 * A report-style table view over a SortListModel. Columns are declared from a heading string, and
 * the row, cell, mark and user-data calls are forwarded to the model. A heading click sorts by
 * that column: Sort caches the column's cells as UTF-8, hands the model a comparison over the
 * original row indices, and rewrites the numbers in column 0 afterwards unless that column may
 * itself be sorted. The public busy flag, raised during sorts by BusyScope, keeps
 * selectionChangedByUser quiet while rows move under the selection. Row height follows the font,
 * and a drag is only announced by a signal.
 */
#include "ui/main/sort_list_ctrl.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyledItemDelegate>

#include <set>
#include <string_view>

#include "features/cell_compare.h"
#include "ui/main/sort_list_model.h"

namespace {

const QColor kRowTextColour(24, 24, 24);
const QColor kRowBackColour(Qt::white);
constexpr int kRowPadding = 6;

// The leading decimal digits of text, as the heading parse reads a width; 0 without any.
int LeadingNumber(const QString& text)
{
    // Stops at the first non-digit or once the value passes 100000, which keeps it within int
    // range. For example, "120px" gives 120, "abc" gives 0, and "1234567" stops after 123456.
    int value = 0;
    for (const QChar c : text) {
        if (!c.isDigit() || value > 100000)
            break;
        value = value * 10 + c.digitValue();
    }
    return value;
}

int TextCompare(const QString& a, const QString& b)
{
    const int result = QString::localeAwareCompare(a, b);
    // Reduces the locale comparison to -1, 0 or 1.
    return (result > 0) - (result < 0);
}

// Restores the busy flag on every way out of a sort.
class BusyScope {
public:
    // The previous value is restored rather than false. With nested scopes, such as a heading
    // click that then calls Sort, busy stays set until the outer scope ends, and a busy flag set
    // by the window survives the sort.
    explicit BusyScope(bool& flag) : m_flag(flag), m_previous(flag) { m_flag = true; }
    ~BusyScope() { m_flag = m_previous; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& m_flag;
    bool m_previous;
};

// Lays a cell out left to right whatever the list's direction.
class LeftToRightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // This is set after the base fills the option, so it overrides the list's own direction.
        option->direction = Qt::LeftToRight;
    }
};

}  // namespace

CSortListCtrl::CSortListCtrl(QWidget* parent) : QTableView(parent), m_model(new SortListModel(this))
{
    setObjectName(QStringLiteral("c1001"));
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setShowGrid(false);
    setWordWrap(false);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);

    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FitRowHeightToFont();
    QHeaderView* header = horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // Rows keep the dark text on the highlight too, as the list has always drawn them.
    QPalette colours = palette();
    // Both the active and inactive groups are set, so the colours hold when the window loses
    // focus.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Text, kRowTextColour);
        colours.setColor(group, QPalette::HighlightedText, kRowTextColour);
        colours.setColor(group, QPalette::Base, kRowBackColour);
    }
    setPalette(colours);

    connect(header, &QHeaderView::sectionClicked, this, &CSortListCtrl::OnHeadingClicked);
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { emit rowDoubleClicked(index.row()); });
    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { emit rowClicked(index.row()); });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Selection changes during a sort, or while the window holds busy, are not forwarded.
        if (!busy)
            emit selectionChangedByUser();
    });
}

CSortListCtrl::~CSortListCtrl() = default;

bool CSortListCtrl::DeclareColumns(const QString& headings)
{
    qsizetype position = 0;
    // For example, "Name,120;IP,90" first gives "Name" at width 120. Parsing resumes after the ';'
    // and gives "IP" at width 90, where the missing ';' ends the loop.
    while (position < headings.size()) {
        const qsizetype comma = headings.indexOf(QLatin1Char(','), position);
        // A segment with no comma, such as trailing text, ends the parse; the columns declared so
        // far stay.
        if (comma < 0)
            break;
        const QString title = headings.mid(position, comma - position);
        const qsizetype semicolon = headings.indexOf(QLatin1Char(';'), comma + 1);
        const qsizetype widthEnd = semicolon < 0 ? headings.size() : semicolon;
        // The width text runs up to the ';' or the end. Text that does not start with a digit
        // gives width 0.
        const int width = LeadingNumber(headings.mid(comma + 1, widthEnd - comma - 1));
        m_model->AppendColumn(title);
        setColumnWidth(m_model->columnCount() - 1, width);
        if (semicolon < 0)
            break;
        position = semicolon + 1;
    }
    // True if any column exists, including columns declared by earlier calls.
    return m_model->columnCount() > 0;
}

void CSortListCtrl::KeepColumnLeftToRight(int column)
{
    if (m_leftToRight == nullptr)
        m_leftToRight = new LeftToRightDelegate(this);
    setItemDelegateForColumn(column, m_leftToRight);
}

int CSortListCtrl::columnCount() const
{
    return m_model->columnCount();
}

QString CSortListCtrl::HeadingText(int column) const
{
    return m_model->ColumnTitle(column);
}

int CSortListCtrl::AppendRow(const QStringList& texts, std::optional<size_t> userData)
{
    // Rejected before reaching the model: an empty row, or any row while no column is declared.
    if (texts.isEmpty() || m_model->columnCount() == 0)
        return -1;
    return m_model->AppendRow(texts, userData);
}

int CSortListCtrl::AppendRows(const std::vector<ListRow>& rows)
{
    if (m_model->columnCount() == 0)
        return -1;
    return m_model->AppendRows(rows);
}

void CSortListCtrl::SetCellText(int row, int column, const QString& text)
{
    m_model->SetCellText(row, column, text);
}

void CSortListCtrl::SetRowMark(int row, const QString& mark)
{
    m_model->SetRowMark(row, mark);
}

QString CSortListCtrl::RowMark(int row) const
{
    return m_model->RowMark(row);
}

QString CSortListCtrl::CellText(int row, int column) const
{
    return m_model->CellText(row, column);
}

std::optional<size_t> CSortListCtrl::GetUserData(int row) const
{
    return m_model->UserData(row);
}

void CSortListCtrl::SetUserData(int row, std::optional<size_t> userData)
{
    m_model->SetUserData(row, userData);
}

int CSortListCtrl::RowOfUserData(size_t userData) const
{
    return m_model->RowOfUserData(userData);
}

int CSortListCtrl::rowCount() const
{
    return m_model->rowCount();
}

void CSortListCtrl::ClearRows()
{
    m_model->Clear();
}

void CSortListCtrl::OnHeadingClicked(int column)
{
    if (!sortable || sortLocked)
        return;
    BusyScope sorting(busy);
    setUpdatesEnabled(false);
    // A new column sorts ascending. A second click on the same column flips the order: ascending
    // becomes descending, and descending becomes ascending again.
    Sort(column, column != m_sortColumn || !m_sortAscending);
    setUpdatesEnabled(true);
}

void CSortListCtrl::Sort(int column, bool ascending)
{
    // sortLocked is checked only for heading clicks, so a direct call still sorts while it is set.
    if (!sortable || (column == 0 && !sortFirstColumn) || column < 0 || column >= columnCount())
        return;
    BusyScope sorting(busy);
    m_sortColumn = column;
    m_sortAscending = ascending;

    // The comparison reads UTF-8; convert each cell once rather than on every comparison.
    std::vector<QByteArray> utf8(static_cast<size_t>(rowCount()));
    // The cache is indexed by row as it stands before the sort. This holds because the model
    // compares original indices and moves rows only after the order is settled.
    for (int row = 0; row < rowCount(); ++row)
        utf8[static_cast<size_t>(row)] = m_model->CellText(row, column).toUtf8();

    m_model->SortRows([&](int rowA, int rowB) {
        // Descending order swaps the arguments. Because the model sorts stably, rows that compare
        // equal keep their relative order either way.
        if (!ascending)
            std::swap(rowA, rowB);
        const QByteArray& a = utf8[static_cast<size_t>(rowA)];
        const QByteArray& b = utf8[static_cast<size_t>(rowB)];
        const std::optional<int> typed =
            CompareTypedCells(std::string_view(a.constData(), static_cast<size_t>(a.size())),
                              std::string_view(b.constData(), static_cast<size_t>(b.size())));
        if (typed)
            return *typed;
        // When the typed comparison has no answer, the text fallback reads the cells again as
        // QString for the locale-aware compare.
        return TextCompare(m_model->CellText(rowA, column), m_model->CellText(rowB, column));
    });
    // When column 0 is not sortable it holds row numbers, which must be rewritten to match the new
    // order.
    if (!sortFirstColumn)
        RenumberFirstColumn();
}

void CSortListCtrl::RenumberFirstColumn()
{
    m_model->RenumberFirstColumn();
}

std::vector<int> CSortListCtrl::SelectedRows() const
{
    // The set merges overlapping ranges and yields the rows in ascending order.
    std::set<int> rows;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.insert(row);
    }
    return {rows.begin(), rows.end()};
}

int CSortListCtrl::FirstSelectedRow() const
{
    const std::vector<int> rows = SelectedRows();
    return rows.empty() ? -1 : rows.front();
}

void CSortListCtrl::startDrag(Qt::DropActions /*supportedActions*/)
{
    // The base is not called, so Qt builds no drag of its own.
    emit dragStarted();
}

void CSortListCtrl::FitRowHeightToFont()
{
    // One line of text with a little air, as a report list draws its rows.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + kRowPadding);
}

void CSortListCtrl::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    // Row height is recomputed whenever the font changes.
    if (event->type() == QEvent::FontChange)
        FitRowHeightToFont();
}
