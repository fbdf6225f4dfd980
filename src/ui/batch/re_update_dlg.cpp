/*
 * Lists each failed device by its address text, each row with a check box checked from the start.
 * Update accepts and Cancel rejects the dialog. Kept reads the rows' check states in order and
 * returns the matching devices.
 */
#include "ui/batch/re_update_dlg.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "batch/batch_run.h"
#include "discovery/store/device_row_text.h"
#include "ui/main/ui_text.h"

namespace {

constexpr int kListId = 1427;

}  // namespace

CReUpdateDlg::CReUpdateDlg(std::vector<DeviceRecord> failed, QWidget* parent)
    : QDialog(parent), m_failed(std::move(failed))
{
    setObjectName(QStringLiteral("CReUpdateDlg"));
    setWindowTitle(TavrinText("ReUpdate_Title", u"Update Failed List"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("c%1").arg(kListId));
    // Rows are added in m_failed's order, so row i stands for m_failed[i]. Kept depends on that
    // pairing.
    for (const DeviceRecord& device : m_failed) {
        auto* row = new QListWidgetItem(QString::fromStdString(AddressText(device)), m_list);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Checked);
    }
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* update = buttons->addButton(TavrinText("Update", u"Update"), QDialogButtonBox::AcceptRole);
    // The names c1 and c2 follow the same "c<id>" scheme the other controls use.
    update->setObjectName(QStringLiteral("c1"));
    QPushButton* cancel = buttons->addButton(TavrinText("IDS_CANCEL", u"Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("c2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
}

std::vector<DeviceRecord> CReUpdateDlg::Kept() const
{
    // One flag per row, in row order; KeepChecked matches these flags to m_failed by position.
    std::vector<bool> checked;
    for (int row = 0; row < m_list->count(); ++row)
        checked.push_back(m_list->item(row)->checkState() == Qt::Checked);
    return KeepChecked(m_failed, checked);
}
