#pragma once
// The rows behind CSortListCtrl: each row keeps its own copy of every cell text and the
// reference to the device it shows. Display and sort roles both give the stored text, so the
// list's comparison sees exactly what the user sees.

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

// One row to append: its cell texts and the device it shows.
struct ListRow {
    QStringList texts;
    std::optional<size_t> userData;
};

class SortListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The raw cell text, for sorting.
    static constexpr int kSortRole = Qt::UserRole;

    explicit SortListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // A title starting with "#" makes the column right-aligned.
    void AppendColumn(const QString& title);
    QString ColumnTitle(int column) const;

    // texts beyond the declared columns are dropped, missing ones are empty. Returns the new
    // row's index.
    int AppendRow(const QStringList& texts, std::optional<size_t> userData);
    // Appends the rows in one insertion, so views lay out once; returns the first new row's
    // index.
    int AppendRows(const std::vector<ListRow>& rows);
    void SetCellText(int row, int column, const QString& text);
    QString CellText(int row, int column) const;
    std::optional<size_t> UserData(int row) const;
    void SetUserData(int row, std::optional<size_t> userData);
    int RowOfUserData(size_t userData) const;
    // A warning the row carries (empty: none): shown as a warning sign before the name and as
    // the tooltip of every cell; cell texts, sorting and export stay as they are.
    void SetRowMark(int row, const QString& mark);
    QString RowMark(int row) const;
    void Clear();

    // Negative when a sorts before b.
    using CellCompare = std::function<int(int rowA, int rowB)>;
    // Reorders the rows stably by compare; views and their selections follow the rows.
    void SortRows(const CellCompare& compare);
    // Column 0 of every row becomes its 1-based position.
    void RenumberFirstColumn();

private:
    struct RowData {
        QStringList texts;
        std::optional<size_t> userData;
        QString mark;
    };
    struct Column {
        QString title;
        bool rightAligned;
    };

    bool ValidRow(int row) const { return row >= 0 && static_cast<size_t>(row) < m_rows.size(); }
    bool ValidCell(int row, int column) const { return ValidRow(row) && column >= 0 && column < columnCount(); }
    Qt::Alignment ColumnAlignment(int column) const;
    void ForgetUserDataOfRow(int row);
    void RebuildUserDataIndex();

    std::vector<Column> m_columns;
    std::vector<RowData> m_rows;
    // userData -> the first row showing it; keeps RowOfUserData constant-time on long lists.
    std::unordered_map<size_t, int> m_rowOfUserData;
};
