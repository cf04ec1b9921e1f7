// The "Downloading file" dialog (276): the local name of the running download (or a status
// text) and its progress. The queue it shows is the DownloadQueue; the dialog only displays.
#pragma once

#include <QDialog>

#include <cstdint>

class QLabel;
class QProgressBar;

namespace filedist {

class CDownloadDlg : public QDialog {
  public:
    explicit CDownloadDlg(QWidget* parent = nullptr);

    void SetStatus(const QString& text);
    // total 0: the length is not known, the bar only shows that something arrives.
    void SetProgress(std::uint64_t received, std::uint64_t total);

    QLabel* StatusText() const { return status_; }
    QProgressBar* ProgressBar() const { return bar_; }

  private:
    QLabel* status_ = nullptr;
    QProgressBar* bar_ = nullptr;
};

}  // namespace filedist
