// "Video setting" (dialog 231): a live preview of the camera at the cast size, the device's
// size and, when the opener asks for the format or source details, one row per adjustable
// control of the device (a slider, a box to tick or a list of choices, changed on the device at
// once, and "Default"), "Reset" to open the device again and "Cancel". While it runs, the own
// camera cannot open (one capture at a time).
#pragma once

#include <QDialog>
#include <QImage>
#include <memory>
#include <mutex>

class CVideoCapture;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QGridLayout;
class QWidget;

class CVideoSettingDlg : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kIdReset = 1;
    static constexpr int kIdCancel = 2;
    static constexpr int kIdPreview = 1236;

    CVideoSettingDlg(int width, int height, int driver, QWidget* parent = nullptr);
    ~CVideoSettingDlg() override;

    // Requests of the opener: the device's format and source details shown.
    bool m_bFormatDlg = false;
    bool m_bSourceDlg = false;

    // Opens the preview; false (Reset disabled, the error shown) when the device cannot open.
    bool OpenPreview();
    void OnReset();
    bool PreviewOpen() const;
    // The open capture (null when the preview is not open).
    CVideoCapture* Capture() const { return capture_.get(); }
    // Makes the rows of the device's controls again from what the device reports.
    void ShowControls();

  private:
    void ShowPicture();

    int width_;
    int height_;
    int driver_;
    std::unique_ptr<CVideoCapture> capture_;
    QLabel* preview_ = nullptr;
    QPlainTextEdit* controls_ = nullptr;
    QPushButton* reset_ = nullptr;
    QWidget* rows_ = nullptr;
    QGridLayout* rowsLayout_ = nullptr;
    std::mutex lock_;
    QImage frame_;
};
