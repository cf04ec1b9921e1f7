#include "player/parts/CClassListDlg.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "base/FixedText.h"
#include "platform/DialogService.h"
#include "shell/LangString.h"

CClassListDlg::CClassListDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("ClassListDlg");
    setWindowTitle("Select class");
    auto* layout = new QVBoxLayout(this);
    list_ = new QTreeWidget(this);
    list_->setObjectName("ClassList");
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHeaderLabels({"Classroom name", "Teacher name"});
    // At least the given width, and wide enough for the (translated) titles.
    for (int c = 0; c < 2; ++c)
        list_->setColumnWidth(
            c, std::max(kColumnWidth, list_->header()->fontMetrics().horizontalAdvance(
                                          list_->headerItem()->text(c)) +
                                          kColumnPadding));
    // The rows are the announced names, not texts of the program.
    list_->setProperty(kLangKeepItemsProperty, true);
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("OK");
    buttons->button(QDialogButtonBox::Cancel)->setText("Cancel");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CClassListDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
    LangTranslateOnOpen(this);
    resize(320, 240);
}

void CClassListDlg::Fill(const std::vector<live::PLAYER_CLASS_ENTRY>& classes) {
    DWORD selectedId = 0;
    bool hadSelection = false;
    if (QTreeWidgetItem* current = list_->currentItem(); current && current->isSelected()) {
        const int row = list_->indexOfTopLevelItem(current);
        if (row >= 0 && row < static_cast<int>(classes_.size())) {
            selectedId = classes_[static_cast<std::size_t>(row)].classId;
            hadSelection = true;
        }
    }
    classes_ = classes;
    list_->clear();
    for (const live::PLAYER_CLASS_ENTRY& e : classes_) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(
            0, QString::fromUtf8(FixedTextView(e.classroomName).data(),
                                 static_cast<qsizetype>(FixedTextView(e.classroomName).size())));
        item->setText(
            1, QString::fromUtf8(FixedTextView(e.teacherName).data(),
                                 static_cast<qsizetype>(FixedTextView(e.teacherName).size())));
        if (hadSelection && e.classId == selectedId) {
            list_->setCurrentItem(item);
            item->setSelected(true);
        }
    }
}

void CClassListDlg::accept() {
    QTreeWidgetItem* current = list_->currentItem();
    const int row = current && current->isSelected() ? list_->indexOfTopLevelItem(current) : -1;
    if (row < 0 || row >= static_cast<int>(classes_.size())) {
        LangMessageBox(this, "Please select a classroom!", "Information",
                       MB_OK | MB_ICONINFORMATION);
        return;
    }
    chosen_ = classes_[static_cast<std::size_t>(row)];
    QDialog::accept();
}
