#include "screen/CSelectProgramDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/LangString.h"

CSelectProgramDlg::CSelectProgramDlg(std::vector<DesktopWindowInfo> windows, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(LangQString("Select program"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(LangQString("Program name"), this));
    list_ = new QListWidget(this);
    list_->setObjectName(QString::number(kListId));
    list_->setIconSize(QSize(16, 16));
    list_->setMinimumWidth(kColumnWidth);
    for (const DesktopWindowInfo& w : windows) {
        auto* item = new QListWidgetItem(w.title, list_);
        item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(w.window));
        if (!w.icon.isNull()) item->setIcon(QIcon(QPixmap::fromImage(w.icon)));
    }
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* share = buttons->addButton(LangQString("Share"), QDialogButtonBox::AcceptRole);
    buttons->addButton(LangQString("Cancel"), QDialogButtonBox::RejectRole);
    share->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSelectProgramDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        list_->setCurrentItem(item);
        OnOK();
    });
}

void CSelectProgramDlg::OnOK() {
    QListWidgetItem* item = list_->currentItem();
    if (!item || !item->isSelected()) return;
    result_ = static_cast<DesktopWindow>(item->data(Qt::UserRole).toULongLong());
    accept();
}
