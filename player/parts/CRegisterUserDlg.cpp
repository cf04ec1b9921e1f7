#include "player/parts/CRegisterUserDlg.h"

#include <QVBoxLayout>

#include "courseware/BrowserControl.h"
#include "shell/LangString.h"

CRegisterUserDlg::CRegisterUserDlg(const QString& url, QWidget* parent, BrowserFactory factory)
    : QDialog(parent), url_(url) {
    setObjectName("RegisterUserDlg");
    setWindowTitle("Register user");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    browser_ = factory ? factory(this) : MakeWebEngineBrowser(this);
    if (browser_ && browser_->Widget()) layout->addWidget(browser_->Widget());
    resize(640, 480);
}

CRegisterUserDlg::~CRegisterUserDlg() = default;

void CRegisterUserDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (navigated_) return;
    navigated_ = true;
    LangTranslateWindow(this, TRUE);
    if (browser_) browser_->Navigate(url_, QString());
}
