// The "Receiving file" dialog (199): one pushed file's name and progress. Cancel only hides
// it; the file goes on arriving.
#pragma once

#include <QDialog>

#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

namespace filedist {

class CRecvFileDlg : public QDialog {
  public:
    // cancelEnabled: only a plain file may be hidden.
    CRecvFileDlg(const QString& name, std::uint64_t size, bool cancelEnabled,
                 QWidget* parent = nullptr);

    // Offset of the last piece written and the size.
    void SetProgress(std::uint64_t offset, std::uint64_t size);

    QProgressBar* ProgressBar() const { return bar_; }
    QLabel* ProgressText() const { return progressText_; }
    QPushButton* CancelButton() const { return cancel_; }

  private:
    QProgressBar* bar_ = nullptr;
    QLabel* progressText_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace filedist
