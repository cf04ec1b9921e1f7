#include "tools/CCommandEditDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "platform/DialogService.h"
#include "shell/LangString.h"

namespace {

const char* const kRunModeTexts[] = {"Show normal", "Show minimized", "Show maximized",
                                     "Show hide"};

QWidget* WithButton(QWidget* parent, QLineEdit* edit, QPushButton* button) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit);
    layout->addWidget(button);
    return row;
}

}  // namespace

CCommandEditDlg::CCommandEditDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Add/modify command"));
    auto* form = new QFormLayout(this);
    name_ = new QLineEdit(this);
    file_ = new QLineEdit(this);
    parameters_ = new QLineEdit(this);
    folder_ = new QLineEdit(this);
    runMode_ = new QComboBox(this);
    for (const char* text : kRunModeTexts)
        runMode_->addItem(LangQString(text));
    auto* browseFile = new QPushButton(QStringLiteral("..."), this);
    auto* browseFolder = new QPushButton(QStringLiteral("..."), this);
    connect(browseFile, &QPushButton::clicked, this, &CCommandEditDlg::OnBrowseFile);
    connect(browseFolder, &QPushButton::clicked, this, &CCommandEditDlg::OnBrowseFolder);
    form->addRow(QStringLiteral("Command name"), name_);
    form->addRow(QStringLiteral("Execute file"), WithButton(this, file_, browseFile));
    form->addRow(QStringLiteral("Run mode"), runMode_);
    form->addRow(QStringLiteral("Parameters"), parameters_);
    form->addRow(QStringLiteral("Work directory"), WithButton(this, folder_, browseFolder));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CCommandEditDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CCommandEditDlg::reject);
    form->addRow(buttons);
    LangTranslateOnOpen(this);
}

void CCommandEditDlg::SetCommand(const CRemoteCommand& command) {
    name_->setText(QString::fromStdString(command.name));
    file_->setText(QString::fromStdString(command.file));
    parameters_->setText(QString::fromStdString(command.parameters));
    folder_->setText(QString::fromStdString(command.folder));
    runMode_->setCurrentIndex(command.runMode < runMode_->count() ? command.runMode : 0);
}

CRemoteCommand CCommandEditDlg::Command() const {
    CRemoteCommand c;
    c.name = name_->text().toStdString();
    c.file = file_->text().toStdString();
    c.parameters = parameters_->text().toStdString();
    c.folder = folder_->text().toStdString();
    c.runMode = static_cast<std::uint16_t>(std::max(0, runMode_->currentIndex()));
    return c;
}

void CCommandEditDlg::OnBrowseFile() {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::kOpen;
    request.initialPath = QFileInfo(file_->text()).path();
    request.filter = QStringLiteral(
        "Executable files (*.exe)|*.exe|Documents (*.doc;*.txt)|*.doc;*.txt|Bitmaps "
        "(*.bmp)|*.bmp|Sounds (*.wav)|*.wav|Music (*.mid)|*.mid|HTML files "
        "(*.htm;*.html)|*.htm;*.html|All files (*.*)|*.*||");
    const QStringList chosen = DialogService::Current().AskFiles(this, request);
    if (!chosen.isEmpty()) file_->setText(chosen.front());
}

void CCommandEditDlg::OnBrowseFolder() {
    const QString folder = DialogService::Current().GetExistingDirectory(
        this, LangQString("Select directory"), folder_->text());
    if (!folder.isEmpty()) folder_->setText(folder);
}

void CCommandEditDlg::accept() {
    if (name_->text().isEmpty()) {
        LangMessageBox(this, "Please input the name of the command!", "Information",
                       MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (file_->text().isEmpty()) {
        LangMessageBox(this, "Please input the execute file name!", "Information",
                       MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The message carries each text in 256 bytes with its terminator.
    for (QLineEdit* edit : {name_, file_, parameters_, folder_}) {
        if (edit->text().toUtf8().size() > kMaxTextBytes) {
            LangMessageBox(this, "The text is too long!", "Information",
                           MB_OK | MB_ICONINFORMATION);
            edit->setFocus();
            return;
        }
    }
    QDialog::accept();
}
