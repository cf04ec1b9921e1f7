#include "courseware/CCourseDlg.h"

#include <QButtonGroup>
#include <QCursor>
#include <QEventLoop>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <system_error>
#include <thread>

#include "courseware/CCourseList.h"
#include "courseware/CDirectoryDlg.h"
#include "courseware/COfficeConverter.h"
#include "courseware/CSelectFilesDlg.h"
#include "courseware/CoursePacker.h"
#include "platform/DialogService.h"
#include "protocol/SafeFileName.h"
#include "shell/LangString.h"

namespace fs = std::filesystem;

namespace {

struct TypeEntry {
    int type;
    int id;
    const char* text;
};
// In template order.
constexpr TypeEntry kTypes[] = {{0, 1161, "Remote web site"},
                                {1, 1165, "Local file"},
                                {2, 1160, "Electronic whiteboard"},
                                {3, 1163, "Online test"}};

constexpr char kLocalFilter[] =
    "Doc files (*.doc,*.ppt,*.xls,*.txt)|*.doc;*.ppt;*.xls; *.txt|Bmp files (*.gif,*.jpg)|"
    "*.gif;*.jpg|Sound files (*.wav)|*.wav|Video files (*.swf)|*.swf|HTML文件 (*.htm,*.html)|"
    "*.htm; *.html|Record course(*.kvc)|*.kvc|All files (*.*)|*.*||";

class WaitCursor {
  public:
    WaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

std::string Std(const QString& text) {
    return text.toStdString();
}

}  // namespace

CCourseDlg::CCourseDlg(CourseDlgServices services, QWidget* parent)
    : QDialog(parent),
      services_(std::move(services)),
      converter_(std::make_unique<COfficeConverter>()) {
    setWindowTitle(QStringLiteral("Course"));
    auto* layout = new QVBoxLayout(this);
    name_ = AddNameRow(this, layout);
    auto* kinds = new QGroupBox(this);
    auto* kindRow = new QHBoxLayout(kinds);
    types_ = new QButtonGroup(this);
    for (const TypeEntry& t : kTypes) {
        auto* radio = new QRadioButton(QString::fromUtf8(t.text), kinds);
        radio->setObjectName(QString::number(t.id));
        types_->addButton(radio, t.type);
        kindRow->addWidget(radio);
    }
    layout->addWidget(kinds);
    auto* sourceRow = new QHBoxLayout;
    source_ = new QLineEdit(this);
    source_->setObjectName(QStringLiteral("1162"));
    browse_ = new QPushButton(QStringLiteral("Browse..."), this);
    sourceRow->addWidget(new QLabel(QStringLiteral("Source:"), this));
    sourceRow->addWidget(source_, 1);
    sourceRow->addWidget(browse_);
    layout->addLayout(sourceRow);
    auto* buttons = new QHBoxLayout;
    upload_ = new QPushButton(QStringLiteral("Upload"), this);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    ok_->setDefault(true);
    buttons->addWidget(upload_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(types_, &QButtonGroup::idClicked, this, &CCourseDlg::OnTypeClicked);
    connect(browse_, &QPushButton::clicked, this, &CCourseDlg::OnBrowse);
    connect(upload_, &QPushButton::clicked, this, &CCourseDlg::OnUpload);
    connect(ok_, &QPushButton::clicked, this, &CCourseDlg::accept);
    connect(cancel_, &QPushButton::clicked, this, &CCourseDlg::reject);
    resize(520, sizeHint().height());
}

CCourseDlg::~CCourseDlg() = default;

void CCourseDlg::SetConverter(std::unique_ptr<COfficeConverter> converter) {
    converter_ = std::move(converter);
}

QRadioButton* CCourseDlg::TypeButton(int type) const {
    return qobject_cast<QRadioButton*>(types_->button(type));
}

void CCourseDlg::UpdateData(bool fromControls) {
    if (fromControls) {
        m_strSource = source_->text();
        m_strName = name_->text();
        m_nType = types_->checkedId() < 0 ? 0 : types_->checkedId();
    } else {
        source_->setText(m_strSource);
        name_->setText(m_strName);
        if (QAbstractButton* b = types_->button(m_nType)) b->setChecked(true);
    }
}

void CCourseDlg::EnableForType(int type) {
    browse_->setEnabled(type != 0);
    upload_->setEnabled(type != 0 && services_.inCharge);
}

void CCourseDlg::OnInitDialog() {
    UpdateData(false);
    EnableForType(m_nType);
    LangTranslateWindow(this, TRUE);
}

int CCourseDlg::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CCourseDlg::OnTypeClicked(int type) {
    EnableForType(type);
}

void CCourseDlg::OnBrowse() {
    UpdateData(true);
    QString filter;
    if (m_nType == 1)
        filter = QString::fromUtf8(kLocalFilter);
    else if (m_nType == 2)
        filter = LangQString("Whiteboard files(*.gwb)|*.gwb||");
    else if (m_nType == 3)
        filter = LangQString("Quiz files(*.quz)|*.quz||");
    else
        return;
    const QString folder = QFileInfo(m_strSource).absolutePath();
    const QString chosen = DialogService::Current().GetOpenFileName(
        this, QString(), m_strSource.isEmpty() ? QString() : folder, filter);
    if (chosen.isEmpty()) return;
    m_strSource = chosen;
    source_->setText(m_strSource);
}

void CCourseDlg::accept() {
    if (working_) return;
    UpdateData(true);
    m_strName = m_strName.trimmed();
    if (m_strName.isEmpty()) {
        LangMessageBox(this, "The name can not be empty!", "Information", MB_ICONINFORMATION);
        return;
    }
    name_->setText(m_strName);
    QDialog::accept();
}

void CCourseDlg::reject() {
    // A running conversion is ended first; the dialog closes once its worker has returned.
    if (working_) {
        if (converter_) converter_->Cancel();
        return;
    }
    QDialog::reject();
}

void CCourseDlg::RunOffThread(const std::function<void()>& work) {
    working_ = true;
    browse_->setEnabled(false);
    upload_->setEnabled(false);
    ok_->setEnabled(false);
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    if (!done) loop.exec();
    worker.join();
    // A quit posted after the loop ended is dropped with the loop.
    ok_->setEnabled(true);
    working_ = false;
}

fs::path CCourseDlg::ConvertAndPack(std::string& file) {
    const QString caption = windowTitle();
    WaitCursor wait;
    LangSetWindowText(this, "Converting file......");
    const std::string title = fs::path(Std(m_strSource)).stem().string();
    const fs::path receiveDir = services_.receiveDir;
    const std::int64_t n = course_pack::NewPackageNumber();
    const fs::path work = receiveDir / std::to_string(n);
    const fs::path package = course_pack::PackagePath(receiveDir, n);
    const fs::path target = work / (MakeSafeFileName(title) + ".htm");
    const QString source = m_strSource;
    bool converted = false;
    bool packed = false;
    std::error_code ec;
    fs::create_directories(work, ec);
    RunOffThread([&] {
        converted = !ec && converter_ &&
                    converter_->Convert(source, QString::fromStdString(target.string()));
    });
    if (!converted) {
        setWindowTitle(caption);
        fs::remove_all(work, ec);
        LangMessageBox(this, "Failed to convert the file!", "Error", MB_ICONERROR);
        return {};
    }
    file = target.string();
    LangSetWindowText(this, "Packing file......");
    RunOffThread([&] { packed = course_pack::PackFolder(work, package); });
    fs::remove_all(work, ec);
    setWindowTitle(caption);
    return packed ? package : fs::path();
}

fs::path CCourseDlg::PackWithSelection(const std::string& htmlFile) {
    CSelectFilesDlg select(this);
    const fs::path root = fs::path(htmlFile).parent_path();
    select.m_strFolder = QString::fromStdString(root.string());
    if (select.exec() != QDialog::Accepted || select.m_SelPaths.isEmpty()) return {};
    std::vector<course_pack::Selection> selected;
    for (int i = 0; i < select.m_SelPaths.size(); ++i)
        selected.push_back({fs::path(Std(select.m_SelPaths[i])),
                            i < static_cast<int>(select.m_SelKinds.size()) &&
                                select.m_SelKinds[static_cast<std::size_t>(i)] == 1});
    const bool children = select.m_bIncludeChild;
    const fs::path folder = Std(select.m_strFolder);
    WaitCursor wait;
    const std::int64_t n = course_pack::NewPackageNumber();
    const fs::path package = course_pack::PackagePath(services_.receiveDir, n);
    const QString caption = windowTitle();
    LangSetWindowText(this, "Packing file......");
    bool packed = false;
    RunOffThread([&] {
        packed = course_pack::PackWithSelection(htmlFile, folder, selected, children, package);
    });
    setWindowTitle(caption);
    return packed ? package : fs::path();
}

fs::path CCourseDlg::PackSingleFile(std::string& file) {
    WaitCursor wait;
    const QString caption = windowTitle();
    const std::int64_t n = course_pack::NewPackageNumber();
    const fs::path package = course_pack::PackagePath(services_.receiveDir, n);
    LangSetWindowText(this, "Packing file......");
    std::string entry;
    bool packed = false;
    const fs::path source = file;
    RunOffThread([&] { packed = course_pack::PackSingleFile(source, package, &entry); });
    setWindowTitle(caption);
    if (!packed) return {};
    file = entry;
    return package;
}

void CCourseDlg::OnUpload() {
    if (working_) return;
    UpdateData(true);
    // The path keeps its letter case (names differ by case here); the kind tests ignore it.
    const std::string source = Std(m_strSource);
    std::string named = source;  // N: the name the address ends with
    std::string toSend = source;
    fs::path package;
    bool packed = false;
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) {
        LangMessageBox(this, "Failed to pack the file!", "Error", MB_ICONERROR);
        return;
    }
    if (course_pack::IsOfficeFile(source)) {
        LangMessageBox(this,
                       "The office file will convert to html file before send to it the server.",
                       "Information", MB_ICONINFORMATION);
        package = ConvertAndPack(named);
        if (package.empty()) {
            LangMessageBox(this, "Failed to pack the file!", "Error", MB_ICONERROR);
            return;
        }
        packed = true;
    } else if (course_pack::IsWebFile(source)) {
        if (LangMessageBox(
                this,
                "The file you'll send is a html file,Would you like to add some additional files?",
                "Information", MB_YESNO | MB_ICONINFORMATION) == IDYES) {
            package = PackWithSelection(source);
            if (!package.empty()) {
                packed = true;
            } else if (LangMessageBox(this,
                                      "Failed to pack, Would you like to send the html file only?",
                                      "Information", MB_YESNO | MB_ICONINFORMATION) != IDYES) {
                return;
            }
        }
    }
    if (!packed) {
        package = PackSingleFile(named);
        if (!package.empty()) {
            packed = true;
        } else if (LangMessageBox(this, "Failed to pack,Would you like to send the file directly?",
                                  "Information", MB_YESNO | MB_ICONINFORMATION) != IDYES) {
            return;
        }
    }
    if (packed) toSend = package.string();
    if (services_.uploadRunning && services_.uploadRunning()) {
        LangMessageBox(this, "You are sending another file,Please send later!", "Information",
                       MB_ICONINFORMATION);
        if (packed) fs::remove(package, ec);
        return;
    }
    std::string uploadName;
    const bool sent = services_.upload &&
                      services_.upload(packed ? kModePackage : kModeFile, toSend, &uploadName);
    if (!sent) {
        if (packed) fs::remove(package, ec);
        return;
    }
    std::optional<std::string> address;
    if (packed) {
        address = course_pack::UploadAddress(services_.courseUrl, services_.loginName, toSend,
                                             fs::path(named).filename().string());
    } else {
        // A file sent as it is stays under the name the server stored it by.
        std::string stored = uploadName;
        for (char& c : stored)
            if (c == '\\') c = '/';
        address = services_.courseUrl + stored;
        if (address->size() > course_pack::kMaxAddressLength) address.reset();
    }
    if (!address) {
        LangMessageBox(this, "The address of the uploaded course is too long!", "Error",
                       MB_ICONERROR);
        return;
    }
    m_strSource = QString::fromStdString(*address);
    m_nType = 0;
    UpdateData(false);
    browse_->setEnabled(false);
    upload_->setEnabled(false);
}
