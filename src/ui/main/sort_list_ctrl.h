#pragma once
// The device list: a report-style list whose rows keep their own copies of the cell texts and
// a reference to the device they show, sorted by a click on a heading with the type-aware
// comparison (numbers, day-first dates, IPv4 addresses, then locale-aware text). Column 0 is
// the row number, rewritten after each sort.

#include <QStringList>
#include <QTableView>

#include <optional>
#include <vector>

#include "ui/main/sort_list_model.h"

class QStyledItemDelegate;

class CSortListCtrl : public QTableView {
    Q_OBJECT
public:
    explicit CSortListCtrl(QWidget* parent = nullptr);
    ~CSortListCtrl() override;

    // Columns from "title,width;title,width;..." (widths in pixels); a title starting with "#"
    // is right-aligned. False when the text declares no column.
    bool DeclareColumns(const QString& headings);
    // The column's cells are laid out left to right even when the list runs right to left: for
    // addresses, MACs and numbers.
    void KeepColumnLeftToRight(int column);
    int columnCount() const;
    QString HeadingText(int column) const;

    // Appends a row and returns its index, or -1 when texts is empty. userData refers to the
    // row's device (an index into the window's device store).
    int AppendRow(const QStringList& texts, std::optional<size_t> userData);
    // Appends the rows in one insertion; the first new row's index, or -1 when no column is
    // declared.
    int AppendRows(const std::vector<ListRow>& rows);
    void SetCellText(int row, int column, const QString& text);
    QString CellText(int row, int column) const;
    std::optional<size_t> GetUserData(int row) const;
    void SetUserData(int row, std::optional<size_t> userData);
    // The row showing userData, or -1.
    int RowOfUserData(size_t userData) const;
    int rowCount() const;
    // A warning the row carries (empty: none), shown beside the name and as its tooltip.
    void SetRowMark(int row, const QString& mark);
    QString RowMark(int row) const;
    // Removes every row.
    void ClearRows();

    // Sorts by column (see the class comment); ignored when sorting is off, for column 0 unless
    // sortFirstColumn, and for undeclared columns.
    void Sort(int column, bool ascending);
    int sortColumn() const { return m_sortColumn; }
    bool sortAscending() const { return m_sortAscending; }

    // Selected rows in ascending order, and the first of them (-1 with none).
    std::vector<int> SelectedRows() const;
    int FirstSelectedRow() const;

    bool sortable = true;
    bool sortLocked = false;
    bool sortFirstColumn = false;
    // Set while the list sorts, and by the window while it adds rows or clears the list; the
    // window ignores selection changes while it is set.
    bool busy = false;

signals:
    // A double click on a row (not on the empty area).
    void rowDoubleClicked(int row);
    // A click on a row.
    void rowClicked(int row);
    // The selection changed (not while busy).
    void selectionChangedByUser();
    // The user started dragging the selected rows.
    void dragStarted();

protected:
    // The owner builds and runs the drag of the selected devices itself.
    void startDrag(Qt::DropActions supportedActions) override;

    void changeEvent(QEvent* event) override;

private:
    void FitRowHeightToFont();
    void OnHeadingClicked(int column);
    void RenumberFirstColumn();

    SortListModel* m_model;
    QStyledItemDelegate* m_leftToRight = nullptr;
    int m_sortColumn = -1;
    bool m_sortAscending = true;
};
