#include "app/CPSConfig.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/CDlgPPClass.h"
#include "app/CPAssiManager.h"
#include "app/CPPFormat.h"
#include "app/CPPSound.h"
#include "app/SettingsPage.h"
#include "platform/DialogService.h"
#include "protocol/UserRecord.h"
#include "shell/LangString.h"

CPSConfig::CPSConfig(SystemSettings& values, const SheetOptions& options, QWidget* parent)
    : QDialog(parent), values_(values) {
    setWindowTitle("System setting");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    // Every caption stays in sight: the sheet is as wide as its tabs.
    tabs_->setUsesScrollButtons(false);
    layout->addWidget(tabs_);
    format_ = new CPPFormat(tabs_);
    AddPage(format_, "Compress");
    device_ = new CPPDevice(options.devices, tabs_);
    AddPage(device_, "Multimedia device");
    class_ = new CDlgPPClass(options.teacherSide, tabs_);
    AddPage(class_, "Classroom setting");
    sound_ = new CPPSound(tabs_);
    AddPage(sound_, "Sound");
    if (options.role == kRoleTeacher) {
        assistant_ = new CPAssiManager(tabs_);
        AddPage(assistant_, "Assistant mangager");
    }
    attrib_ = new CPPAttrib(options.password, tabs_);
    AddPage(attrib_, "Personal attribute");

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The first page is shown at once; the others when the user turns to them.
    pages_.front()->Load(values_);
    pages_.front()->SetLoaded();
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { OnPageChanged(index); });
    LangTranslateOnOpen(this);
}

void CPSConfig::AddPage(SettingsPage* page, const char* caption) {
    page->setObjectName(caption);
    pages_.push_back(page);
    tabs_->addTab(page, caption);
}

int CPSConfig::PageCount() const {
    return tabs_->count();
}

SettingsPage* CPSConfig::Page(const QString& caption) const {
    for (SettingsPage* p : pages_)
        if (p->objectName() == caption) return p;
    return nullptr;
}

bool CPSConfig::Refuse(int index, QWidget* field, const QString& message) {
    {
        const QSignalBlocker quiet(tabs_);
        tabs_->setCurrentIndex(index);
    }
    current_ = index;
    DialogService::Current().MessageBox(this, message, LangQString("System setting"),
                                        MB_OK | MB_ICONEXCLAMATION);
    if (field) {
        field->setFocus(Qt::OtherFocusReason);
        if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
    }
    return false;
}

void CPSConfig::OnPageChanged(int index) {
    if (index < 0 || index >= static_cast<int>(pages_.size())) return;
    SettingsPage* left = pages_[static_cast<std::size_t>(current_)];
    QWidget* bad = nullptr;
    QString message;
    if (left->Loaded() && !left->Exchange(values_, &bad, &message)) {
        Refuse(current_, bad, message);
        return;
    }
    current_ = index;
    SettingsPage* shown = pages_[static_cast<std::size_t>(index)];
    if (!shown->Loaded()) {
        shown->Load(values_);
        shown->SetLoaded();
    }
}

void CPSConfig::OnOK() {
    // The page in front is checked first, as the user sees it; then every page shown.
    std::vector<int> order{current_};
    for (int i = 0; i < static_cast<int>(pages_.size()); ++i)
        if (i != current_) order.push_back(i);
    SystemSettings taken = values_;
    for (int i : order) {
        SettingsPage* page = pages_[static_cast<std::size_t>(i)];
        if (!page->Loaded()) continue;
        QWidget* bad = nullptr;
        QString message;
        if (!page->Exchange(taken, &bad, &message)) {
            Refuse(i, bad, message);
            return;
        }
    }
    for (SettingsPage* page : pages_)
        if (page->Loaded()) page->OnOK(taken);
    values_ = taken;
    accept();
}
