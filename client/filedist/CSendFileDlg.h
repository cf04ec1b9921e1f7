// The "Send file" dialog (413): the path of the file, Browse, Send and Stop, and the upload's
// progress. The upload itself is the FileUploader it is given; the dialog shows it and passes
// the user's commands on.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace filedist {

class FileUploader;

class CSendFileDlg : public QDialog {
  public:
    CSendFileDlg(FileUploader& uploader, int uploadLimitMb, QWidget* parent = nullptr);
    ~CSendFileDlg() override;

    // Prepares the dialog for showing: with mode 0 the path is emptied and the user picks the
    // file; with another mode the upload of presetPath starts at once.
    void Open(const std::string& presetPath);
    // Stores the path and starts the upload (the Send button).
    void SetPath(const std::string& path);
    void SetProgress(std::uint64_t sent, std::uint64_t size, int percent);

    QLineEdit* PathEdit() const { return pathEdit_; }
    QPushButton* SendButton() const { return send_; }
    QPushButton* StopButton() const { return stop_; }
    QProgressBar* ProgressBar() const { return bar_; }
    QLabel* ProgressText() const { return progressText_; }

    void reject() override;  // closing the dialog stops without a question

  private:
    void InstallEvents();
    void Browse();
    void OnStop();

    FileUploader& uploader_;
    QString baseTitle_;
    QLineEdit* pathEdit_ = nullptr;
    QPushButton* browse_ = nullptr;
    QPushButton* send_ = nullptr;
    QPushButton* stop_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* progressText_ = nullptr;
};

}  // namespace filedist
