#include "courseware/CSelectFilesDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/DialogService.h"
#include "shell/LangString.h"

namespace {

constexpr int kRowRole = Qt::UserRole;

}  // namespace

CSelectFilesDlg::CSelectFilesDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CSelectFilesDlg"));
    setWindowTitle(LangQString("Select files and directories"));

    folderEdit_ = new QLineEdit(this);
    browse_ = new QPushButton(LangQString("Browse..."), this);
    up_ = new QToolButton(this);
    up_->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    up_->setIconSize(QSize(16, 15));
    list_ = new QTreeWidget(this);
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setIconSize(QSize(16, 16));
    startEdit_ = new QLineEdit(this);
    includeChild_ = new QCheckBox(LangQString("Include child directory"), this);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(LangQString("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(LangQString("Cancel"), QDialogButtonBox::RejectRole);

    auto* top = new QHBoxLayout;
    top->addWidget(folderEdit_, 1);
    top->addWidget(browse_);
    top->addWidget(up_);
    auto* start = new QHBoxLayout;
    start->addWidget(new QLabel(LangQString("Start page:"), this));
    start->addWidget(startEdit_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(list_, 1);
    layout->addLayout(start);
    layout->addWidget(includeChild_);
    layout->addWidget(buttons);
    resize(420, 360);

    connect(browse_, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(up_, &QToolButton::clicked, this, [this] { OnUpOneLevel(); });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        if (item) OnRowDoubleClicked(item->data(0, kRowRole).toInt());
    });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CSelectFilesDlg::UpdateData(bool fromControls) {
    if (fromControls) {
        m_strFolder = folderEdit_->text();
        m_strStartFile = startEdit_->text();
        m_bIncludeChild = includeChild_->isChecked();
    } else {
        folderEdit_->setText(m_strFolder);
        startEdit_->setText(m_strStartFile);
        includeChild_->setChecked(m_bIncludeChild);
    }
}

void CSelectFilesDlg::OnInitDialog() {
    UpdateData(false);
    FillFileList(m_strFolder);
}

int CSelectFilesDlg::exec() {
    OnInitDialog();
    return QDialog::exec();
}

bool CSelectFilesDlg::FillFileList(const QString& folder) {
    if (!model_.Fill(folder.toStdString())) return false;
    list_->clear();
    QFileIconProvider icons;
    const auto& rows = model_.Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, QString::fromStdString(rows[i].name));
        item->setIcon(0, rows[i].kind == kFileRowFolder
                             ? icons.icon(QFileIconProvider::Folder)
                             : icons.icon(QFileInfo(QString::fromStdString(rows[i].path))));
        item->setData(0, kRowRole, static_cast<int>(i));
    }
    return true;
}

void CSelectFilesDlg::OnBrowse() {
    UpdateData(true);
    const QString chosen = DialogService::Current().GetExistingDirectory(
        this, LangQString("Select directory"), m_strFolder);
    if (chosen.isEmpty()) return;
    if (!FillFileList(chosen)) return;
    m_strFolder = chosen;
    UpdateData(false);
}

void CSelectFilesDlg::OnUpOneLevel() {
    UpdateData(true);
    const QString parent = QString::fromStdString(ParentFolder(m_strFolder.toStdString()));
    if (!FillFileList(parent)) return;
    m_strFolder = parent;
    UpdateData(false);
}

void CSelectFilesDlg::OnRowDoubleClicked(int row) {
    const auto& rows = model_.Rows();
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return;
    UpdateData(true);
    const FileRow& r = rows[static_cast<std::size_t>(row)];
    m_strFolder = QString::fromStdString(r.kind == kFileRowFolder ? r.path : FolderPart(r.path));
    UpdateData(false);
}

void CSelectFilesDlg::OnOK() {
    m_SelPaths.clear();
    m_SelKinds.clear();
    std::vector<int> selected;
    for (QTreeWidgetItem* item : list_->selectedItems())
        selected.push_back(item->data(0, kRowRole).toInt());
    std::sort(selected.begin(), selected.end());
    const auto& rows = model_.Rows();
    for (int row : selected) {
        if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) continue;
        m_SelPaths.append(QString::fromStdString(rows[static_cast<std::size_t>(row)].path));
        m_SelKinds.push_back(rows[static_cast<std::size_t>(row)].kind);
    }
    UpdateData(true);
    accept();
}
