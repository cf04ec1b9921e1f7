// The "Receiving file" dialog (199): one pushed file's name and progress. Cancel gives up the
// file: the dialog hides and its owner ends the transfer.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace filedist {

class CRecvFileDlg : public QDialog {
  public:
    // cancelEnabled: only a plain file may be given up.
    CRecvFileDlg(const QString& name, std::uint64_t size, bool cancelEnabled,
                 QWidget* parent = nullptr);

    // Called (after the dialog hid) when the member gives the file up.
    void SetCancelHandler(std::function<void()> cancelled) { cancelled_ = std::move(cancelled); }
    // Offset of the last piece written and the size.
    void SetProgress(std::uint64_t offset, std::uint64_t size);

    QProgressBar* ProgressBar() const { return bar_; }
    QLabel* ProgressText() const { return progressText_; }
    QPushButton* CancelButton() const { return cancel_; }

  private:
    QProgressBar* bar_ = nullptr;
    QLabel* progressText_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::function<void()> cancelled_;
};

}  // namespace filedist
