#include "panes/CFindDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "panes/CMemberListCtrl.h"
#include "platform/DialogService.h"
#include "shell/LangString.h"

CFindDlg::CFindDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Find"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Input the name :"), this));
    edit_ = new QLineEdit(this);
    edit_->setProperty("controlId", kEditId);
    row->addWidget(edit_, 1);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* findNext = new QPushButton(QStringLiteral("Find next"), this);
    findNext->setDefault(true);
    findNext->setAutoDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(findNext);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(findNext, &QPushButton::clicked, this, &CFindDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setModal(false);
}

void CFindDlg::Open() {
    next_ = 0;
    LangTranslateWindow(this, TRUE);
    LangSetWindowText(this, searchMembers_ ? "Find class member" : "Find course");
    if (parentWidget() != nullptr) {
        adjustSize();
        move(parentWidget()->mapToGlobal(parentWidget()->rect().center()) - rect().center());
    }
    show();
}

std::string CFindDlg::ReadText() {
    std::string text = edit_->text().toStdString();
    if (text.size() > static_cast<std::size_t>(kMaxSearchBytes)) text.resize(kMaxSearchBytes);
    if (text != lastText_) next_ = 0;
    lastText_ = text;
    return text;
}

void CFindDlg::OnOK() {
    const std::string text = ReadText();
    if (searchMembers_) {
        FindMember(text);
    } else {
        FindCourse(text);
    }
}

void CFindDlg::FindMember(const std::string& text) {
    if (!list_) return;
    list_->clearSelection();
    const QString needle = QString::fromStdString(text).toLower();
    const int rows = list_->count();
    bool found = false;
    for (int row = next_; row < rows; ++row) {
        if (list_->item(row)->text().toLower().contains(needle)) {
            list_->item(row)->setSelected(true);
            list_->setCurrentRow(row, QItemSelectionModel::Current);
            list_->setFocus();
            next_ = row + 1;
            found = true;
            break;
        }
    }
    if (!found && next_ == 0)
        LangMessageBox(this, "Can not find anything!", "Information", MB_OK | MB_ICONINFORMATION);
    if (next_ >= rows) next_ = 0;
}

void CFindDlg::FindCourse(const std::string& text) {
    if (findCourse_ && findCourse_(text) && tree_) tree_->setFocus();
}
