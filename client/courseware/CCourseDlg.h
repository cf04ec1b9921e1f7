// The course dialog ("Course"): a course's name, source kind (remote web site, local file,
// electronic whiteboard, online test) and source, with Browse for a file of the kind and, for
// the member in charge, Upload: the local file is packed (an Office document converted to HTML
// first, a web page optionally with further files picked beside it, anything else alone),
// uploaded to the classroom server, and the course becomes a web course at the uploaded
// address.
//
// Conversion and packing run on a worker thread while the dialog stays responsive; Cancel
// ends a running conversion. The upload itself is the file distribution's modal send.
#pragma once

#include <QDialog>
#include <QString>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/BaseTypes.h"

class COfficeConverter;
class QAbstractButton;
class QButtonGroup;
class QLineEdit;
class QPushButton;
class QRadioButton;

struct CourseDlgServices {
    bool inCharge = false;
    std::string receiveDir;  // packages and conversion folders
    std::string courseUrl;   // the server's course folder address
    std::string loginName;
    // An upload runs now (the send dialog is busy).
    std::function<bool()> uploadRunning;
    // The modal upload with a file mode (1 a file, 3 a package); true when the server holds
    // the file, and then *uploadName is its name below the course address.
    std::function<bool(BYTE mode, const std::string& path, std::string* uploadName)> upload;
};

class CCourseDlg : public QDialog {
  public:
    static constexpr int kTemplateId = 403;
    static constexpr BYTE kModeFile = 1;
    static constexpr BYTE kModePackage = 3;

    explicit CCourseDlg(CourseDlgServices services, QWidget* parent = nullptr);
    ~CCourseDlg() override;

    // Set before exec; read after it returned QDialog::Accepted.
    QString m_strSource;
    QString m_strName;
    int m_nType = 0;

    void OnInitDialog();
    int exec() override;
    void accept() override;
    void reject() override;
    void OnTypeClicked(int type);
    void OnBrowse();
    void OnUpload();

    // The converter used for Office documents (tests give one with their own program).
    void SetConverter(std::unique_ptr<COfficeConverter> converter);

    QPushButton* BrowseButton() const { return browse_; }
    QPushButton* UploadButton() const { return upload_; }
    QLineEdit* SourceEdit() const { return source_; }
    QLineEdit* NameEdit() const { return name_; }
    QRadioButton* TypeButton(int type) const;
    bool IsWorking() const { return working_; }

  private:
    void UpdateData(bool fromControls);
    void EnableForType(int type);
    // Runs work on a worker thread, the dialog's events turning meanwhile.
    void RunOffThread(const std::function<void()>& work);
    // Each returns the package path, or an empty path on failure; file is replaced as the
    // Parts' packing replaces it (the converted page, the entry name).
    std::filesystem::path ConvertAndPack(std::string& file);
    std::filesystem::path PackWithSelection(const std::string& htmlFile);
    std::filesystem::path PackSingleFile(std::string& file);

    CourseDlgServices services_;
    std::unique_ptr<COfficeConverter> converter_;
    QLineEdit* source_;
    QLineEdit* name_;
    QButtonGroup* types_;
    QPushButton* browse_;
    QPushButton* upload_;
    QPushButton* ok_;
    QPushButton* cancel_;
    bool working_ = false;
};
