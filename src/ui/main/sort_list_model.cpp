/*
 * Holds the rows behind CSortListCtrl. Each row keeps one text per column, optional user data and
 * a mark; each column carries a title and right alignment when the title starts with '#'. Beside
 * the rows, a map from user data to row index is kept. When several rows carry the same value, the
 * map points at the lowest such row, and it is rebuilt after every sort. Appending, editing,
 * sorting and clearing each emit the matching model signals, so views and persistent indexes
 * follow the rows.
 */
#include "ui/main/sort_list_model.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>
#include <numeric>

namespace {

// The sign goes before the first column after the row number, the device's name.
constexpr int kMarkedColumn = 1;

}  // namespace

SortListModel::SortListModel(QObject* parent) : QAbstractTableModel(parent)
{
}

int SortListModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: any valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int SortListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

Qt::Alignment SortListModel::ColumnAlignment(int column) const
{
    const Qt::Alignment horizontal =
        m_columns[static_cast<size_t>(column)].rightAligned ? Qt::AlignRight : Qt::AlignLeft;
    return horizontal | Qt::AlignVCenter;
}

QVariant SortListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !ValidCell(index.row(), index.column()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case kSortRole:
        // The display role and the sort role return the same stored text.
        return m_rows[static_cast<size_t>(index.row())].texts[index.column()];
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(ColumnAlignment(index.column()));
    case Qt::ToolTipRole: {
        // A marked row shows its mark as the tooltip on every cell.
        const QString& mark = m_rows[static_cast<size_t>(index.row())].mark;
        return mark.isEmpty() ? QVariant() : QVariant(mark);
    }
    case Qt::DecorationRole:
        // The warning icon appears only in column 1, beside the name.
        if (index.column() == kMarkedColumn && !m_rows[static_cast<size_t>(index.row())].mark.isEmpty())
            return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        return {};
    default:
        return {};
    }
}

void SortListModel::SetRowMark(int row, const QString& mark)
{
    // Setting the same mark again emits nothing.
    if (!ValidRow(row) || m_rows[static_cast<size_t>(row)].mark == mark)
        return;
    m_rows[static_cast<size_t>(row)].mark = mark;
    // The whole row is announced because the tooltip shows on every cell.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1), {Qt::ToolTipRole, Qt::DecorationRole});
}

QString SortListModel::RowMark(int row) const
{
    return ValidRow(row) ? m_rows[static_cast<size_t>(row)].mark : QString();
}

QVariant SortListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[static_cast<size_t>(section)].title;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(ColumnAlignment(section));
    return {};
}

Qt::ItemFlags SortListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

void SortListModel::AppendColumn(const QString& title)
{
    const int column = columnCount();
    beginInsertColumns(QModelIndex(), column, column);
    // The title is kept with its '#' prefix; the prefix only switches the column to right
    // alignment.
    m_columns.push_back({title, title.startsWith(QLatin1Char('#'))});
    // Existing rows are padded, so every row keeps exactly one text per column.
    for (RowData& row : m_rows)
        row.texts.append(QString());
    endInsertColumns();
}

QString SortListModel::ColumnTitle(int column) const
{
    if (column < 0 || column >= columnCount())
        return {};
    return m_columns[static_cast<size_t>(column)].title;
}

int SortListModel::AppendRow(const QStringList& texts, std::optional<size_t> userData)
{
    return AppendRows({ListRow{texts, userData}});
}

int SortListModel::AppendRows(const std::vector<ListRow>& rows)
{
    const int first = rowCount();
    // An empty input returns the current row count rather than -1.
    if (rows.empty())
        return first;
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    for (const ListRow& row : rows) {
        // Texts are cut or padded to the column count. For example, with 3 columns, {"1","cam"}
        // becomes {"1","cam",""}.
        RowData data{row.texts.mid(0, columnCount()), row.userData, {}};
        while (data.texts.size() < columnCount())
            data.texts.append(QString());
        if (row.userData)
            m_rowOfUserData.emplace(*row.userData, static_cast<int>(m_rows.size()));
        m_rows.push_back(std::move(data));
    }
    endInsertRows();
    return first;
}

void SortListModel::SetCellText(int row, int column, const QString& text)
{
    if (!ValidCell(row, column))
        return;
    m_rows[static_cast<size_t>(row)].texts[column] = text;
    const QModelIndex cell = index(row, column);
    emit dataChanged(cell, cell, {Qt::DisplayRole, kSortRole});
}

QString SortListModel::CellText(int row, int column) const
{
    if (!ValidCell(row, column))
        return {};
    return m_rows[static_cast<size_t>(row)].texts[column];
}

std::optional<size_t> SortListModel::UserData(int row) const
{
    if (!ValidRow(row))
        return std::nullopt;
    return m_rows[static_cast<size_t>(row)].userData;
}

void SortListModel::SetUserData(int row, std::optional<size_t> userData)
{
    if (!ValidRow(row))
        return;
    ForgetUserDataOfRow(row);
    m_rows[static_cast<size_t>(row)].userData = userData;
    if (userData) {
        auto [entry, inserted] = m_rowOfUserData.emplace(*userData, row);
        // For a duplicate value, the lower of the two rows keeps the entry.
        if (!inserted && row < entry->second)
            entry->second = row;
    }
}

void SortListModel::ForgetUserDataOfRow(int row)
{
    const std::optional<size_t> old = m_rows[static_cast<size_t>(row)].userData;
    if (!old)
        return;
    const auto entry = m_rowOfUserData.find(*old);
    // If the map points at another row, that row keeps the entry and nothing changes.
    if (entry == m_rowOfUserData.end() || entry->second != row)
        return;
    m_rowOfUserData.erase(entry);
    // Another row may show the same device; it takes over the entry.
    for (size_t other = 0; other < m_rows.size(); ++other) {
        if (static_cast<int>(other) != row && m_rows[other].userData == old) {
            m_rowOfUserData.emplace(*old, static_cast<int>(other));
            return;
        }
    }
}

int SortListModel::RowOfUserData(size_t userData) const
{
    const auto entry = m_rowOfUserData.find(userData);
    return entry == m_rowOfUserData.end() ? -1 : entry->second;
}

void SortListModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    m_rowOfUserData.clear();
    endResetModel();
}

void SortListModel::RebuildUserDataIndex()
{
    m_rowOfUserData.clear();
    for (size_t row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row].userData)
            m_rowOfUserData.emplace(*m_rows[row].userData, static_cast<int>(row));
    }
}

void SortListModel::SortRows(const CellCompare& compare)
{
    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    // The comparison receives original row indices, because the rows are moved only after this.
    // The stable sort keeps equal rows in their current order.
    std::stable_sort(order.begin(), order.end(), [&compare](int a, int b) { return compare(a, b) < 0; });

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(order.size());
    std::vector<RowData> sorted;
    sorted.reserve(m_rows.size());
    for (size_t position = 0; position < order.size(); ++position) {
        // For example, order [2,0,1] gives newRowOf [1,2,0]: old row 2 moves to 0, row 0 to 1, and
        // row 1 to 2.
        newRowOf[static_cast<size_t>(order[position])] = static_cast<int>(position);
        sorted.push_back(std::move(m_rows[static_cast<size_t>(order[position])]));
    }
    m_rows = std::move(sorted);
    // Every position may have changed, so the index is rebuilt, again keeping the lowest row for
    // each value.
    RebuildUserDataIndex();

    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before)
        after.append(index(newRowOf[static_cast<size_t>(old.row())], old.column()));
    // Persistent indexes, such as a view's selection and current index, move with their rows to
    // the new positions.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void SortListModel::RenumberFirstColumn()
{
    if (columnCount() == 0 || m_rows.empty())
        return;
    for (size_t row = 0; row < m_rows.size(); ++row)
        m_rows[row].texts[0] = QString::number(row + 1);
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DisplayRole, kSortRole});
}
