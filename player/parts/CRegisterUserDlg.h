// The "Register user" dialog: the classroom server's registration page in an embedded
// browser, opened at the address the setting dialog built.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class BrowserControl;

class CRegisterUserDlg : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogId = 150;
    static constexpr int kBrowserId = 1027;
    using BrowserFactory = std::function<std::unique_ptr<BrowserControl>(QWidget* parent)>;

    // The browser comes from factory (tests give a stand-in), else the WebEngine browser.
    explicit CRegisterUserDlg(const QString& url, QWidget* parent = nullptr,
                              BrowserFactory factory = {});
    ~CRegisterUserDlg() override;
    BrowserControl* Browser() const { return browser_.get(); }
    const QString& Url() const { return url_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    std::unique_ptr<BrowserControl> browser_;
    QString url_;
    bool navigated_ = false;
};
