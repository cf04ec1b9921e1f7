#include "quiz/TestPaperDialogs.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include "platform/DialogService.h"
#include "quiz/QuizAsk.h"
#include "quiz/QuizControlTab.h"
#include "quiz/QuizGrid.h"
#include "shell/LangString.h"
#include "shell/ToolBarResource.h"

namespace quiz {
namespace {

constexpr char kPaperFilter[] = "Class quiz files(*.kqz)|*.kqz||";
constexpr int kEditorColumns = 6;  // A-E and the delete mark
constexpr int kSheetColumns = 5;
// A paper file is bounded: 200 questions and a document within the upload limit.
constexpr std::uintmax_t kHeadBytes = 1024;

QString AskFile(QWidget* owner, FileDialogRequest::Kind kind, const QString& filter,
                const char* suffix) {
    FileDialogRequest request;
    request.kind = kind;
    request.filter = filter;
    request.defaultSuffix = QString::fromLatin1(suffix);
    const QStringList files = DialogService::Current().AskFiles(owner, request);
    return files.isEmpty() ? QString() : files.front();
}

std::uintmax_t PaperLimit(const QuizServices& s) {
    return kHeadBytes + 2 * kMaxPaperQuestions +
           static_cast<std::uintmax_t>(std::max(s.uploadLimitMb, 1)) * 1048576u;
}

// A paper file read whole (at most 200 questions kept); nothing, after telling the user, when
// it cannot be read or is not a paper (that message under formatCaption).
std::optional<PaperRead> ReadPaperOrTell(QWidget* owner, const QString& path,
                                         const QuizServices& services, const char* formatCaption) {
    const auto bytes = ReadWholeFile(path.toStdString(), PaperLimit(services));
    if (!bytes) {
        Tell(owner, "Failed to open the file!", "Error");
        return std::nullopt;
    }
    PaperRead read = ReadPaperBytes(*bytes);
    if (read.error != FileError::kNone) {
        Tell(owner, "Unknown format of the file!", formatCaption);
        return std::nullopt;
    }
    if (read.paper.words.size() > kMaxPaperQuestions) read.paper.words.resize(kMaxPaperQuestions);
    return read;
}

}  // namespace

// ---- settings ----

CTestPaperSettingDlg::CTestPaperSettingDlg(int questions, int score, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Test paper setting"));
    auto* form = new QFormLayout(this);
    questions_ = new QSpinBox(this);
    questions_->setRange(0, 100000);
    score_ = new QSpinBox(this);
    score_->setRange(0, 255);
    form->addRow(QStringLiteral("Question numbers:"), questions_);
    form->addRow(QStringLiteral("Question scores:"), score_);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    form->addRow(buttons);
    connect(ok, &QPushButton::clicked, this, &CTestPaperSettingDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    SetValues(questions, score);
    LangTranslateWindow(this, TRUE);
}

int CTestPaperSettingDlg::Questions() const {
    return questions_->value();
}
int CTestPaperSettingDlg::Score() const {
    return score_->value();
}
void CTestPaperSettingDlg::SetValues(int questions, int score) {
    questions_->setValue(questions);
    score_->setValue(score);
}

void CTestPaperSettingDlg::accept() {
    // More questions than an answer may carry could never be scored.
    if (Questions() > static_cast<int>(kMaxPaperQuestions)) {
        LangMessageBox(this,
                       LangSprintf("The number of questions can not be more than %d!",
                                   static_cast<int>(kMaxPaperQuestions)),
                       kInfo, MB_OK | MB_ICONINFORMATION);
        return;
    }
    QDialog::accept();
}

// ---- the teacher's editor ----

namespace {
// The editor's tool bar and its buttons' command ids.
constexpr UINT kToolBarResourceId = 208;
constexpr UINT kIdNew = 1205;
constexpr UINT kIdOpen = 1204;
constexpr UINT kIdSave = 1073;
constexpr UINT kIdDelete = 1206;
constexpr UINT kIdSetting = 1212;
constexpr UINT kIdViewPaper = 1203;
}  // namespace

CQuizDlg::CQuizDlg(const QuizServices& services, QWidget* parent)
    : QDialog(parent), services_(services) {
    setWindowTitle(QStringLiteral("Quiz"));
    auto* layout = new QVBoxLayout(this);
    // The program's tool bar of pictures; without its resources, buttons with their names.
    auto* tools = new QToolBar(this);
    const bool pictures = CreateToolBarFromResource(this, tools, kToolBarResourceId, 0, 0, 0);
    auto add = [&](UINT id, const char* text, std::function<void()> run) {
        QAction* a = pictures ? FindToolBarButton(tools, id) : nullptr;
        if (!a) a = tools->addAction(LangQString(text));
        a->setToolTip(LangQString(text));
        connect(a, &QAction::triggered, this, std::move(run));
    };
    add(kIdNew, "New", [this] { New(); });
    add(kIdOpen, "Open", [this] { Open(); });
    add(kIdSave, "Save", [this] { Save(); });
    add(kIdDelete, "Delete", [this] { DeleteMarked(); });
    add(kIdSetting, "Setting", [this] { Setting(); });
    add(kIdViewPaper, "View test paper", [this] { ViewPaper(); });
    layout->addWidget(tools);

    tabs_ = new QTabWidget(this);
    layout->addWidget(tabs_);
    auto* page = new QWidget(tabs_);
    auto* pl = new QVBoxLayout(page);
    title_ = new QLineEdit(page);
    title_->setMaxLength(static_cast<int>(kTitleField - 1));
    connect(title_, &QLineEdit::textEdited, this, [this] { modified_ = true; });
    pl->addWidget(title_);
    auto* heads = new QHBoxLayout;
    heads->addSpacing(30);
    for (const char* h : {"A", "B", "C", "D", "E", "Delete"})
        heads->addWidget(new QLabel(QString::fromLatin1(h), page), 1);
    pl->addLayout(heads);
    grid_ = new QuizGrid(kEditorColumns, paper_.words, page);
    grid_->SetOnToggled([this] { modified_ = true; });
    pl->addWidget(grid_, 1);
    auto* row = new QHBoxLayout;
    prev_ = new QPushButton(QStringLiteral("Prev page"), page);
    next_ = new QPushButton(QStringLiteral("Next page"), page);
    minutes_ = new QSpinBox(page);
    minutes_->setRange(0, 100000);
    minutes_->setValue(10);
    connect(prev_, &QPushButton::clicked, this, &CQuizDlg::PrevPage);
    connect(next_, &QPushButton::clicked, this, &CQuizDlg::NextPage);
    connect(minutes_, &QSpinBox::valueChanged, this, [this] { modified_ = true; });
    row->addWidget(prev_);
    row->addWidget(next_);
    row->addStretch(1);
    row->addWidget(new QLabel(QStringLiteral("Time"), page));
    row->addWidget(minutes_);
    row->addWidget(new QLabel(QStringLiteral("Min"), page));
    pl->addLayout(row);
    tabs_->addTab(page, QStringLiteral("Answer paper"));

    const QuizControlTab control = AddQuizControlTab(tabs_, QStringLiteral("Save result"));
    list_ = control.list;
    start_ = control.start;
    stop_ = control.stop;
    connect(start_, &QPushButton::clicked, this, &CQuizDlg::Start);
    connect(stop_, &QPushButton::clicked, this, &CQuizDlg::Stop);
    connect(control.result, &QPushButton::clicked, this, &CQuizDlg::SaveResult);
    ShowPage(0);
    startMs_ = services_.nowMs ? services_.nowMs() : 0;
    modified_ = false;
    LangTranslateWindow(this, TRUE);
}

void CQuizDlg::SetStudents(const std::vector<DWORD>& ids) {
    list_->clear();
    results_.clear();
    for (DWORD id : ids) {
        if (id == services_.myId) continue;
        const auto name = services_.memberName ? services_.memberName(id) : std::nullopt;
        if (!name || Row(id)) continue;
        auto* item = new QTreeWidgetItem(list_);
        item->setText(kColStudent, QString::fromStdString(*name));
        item->setData(kColStudent, Qt::UserRole, static_cast<qulonglong>(id));
        results_.push_back({id, {}, 0});
    }
}

QTreeWidgetItem* CQuizDlg::Row(DWORD id) const {
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (list_->topLevelItem(i)->data(kColStudent, Qt::UserRole).toULongLong() == id)
            return list_->topLevelItem(i);
    return nullptr;
}

int CQuizDlg::PageStart() const {
    return grid_->PageStart();
}
bool CQuizDlg::PrevEnabled() const {
    return prev_->isEnabled();
}
bool CQuizDlg::NextEnabled() const {
    return next_->isEnabled();
}

void CQuizDlg::ShowPage(int start) {
    ShowGridPage(grid_, static_cast<int>(paper_.words.size()), start, prev_, next_);
}

void CQuizDlg::PrevPage() {
    ShowPage(grid_->PageStart() - QuizGrid::kRowsPerPage);
}
void CQuizDlg::NextPage() {
    ShowPage(grid_->PageStart() + QuizGrid::kRowsPerPage);
}

void CQuizDlg::Toggle(int index, int column) {
    grid_->Toggle(index, column);
}

void CQuizDlg::SetTitle(const QString& title) {
    title_->setText(title);
    modified_ = true;
}
void CQuizDlg::SetMinutes(int minutes) {
    minutes_->setValue(minutes);
}

void CQuizDlg::AttachDocument(const std::filesystem::path& path) {
    documentPath_ = path;
    paper_.documentName = path.filename().string();
    paper_.hasDocument = true;
    modified_ = true;
}

bool CQuizDlg::AskSave() {
    if (modified_ && Ask(this, "The file has been modified,save it?") == IDYES) return Save();
    return true;
}

void CQuizDlg::New() {
    AskSave();
    paper_ = TestPaper{};
    documentPath_.clear();
    path_.clear();
    ShowPage(0);
    Setting();
}

void CQuizDlg::Open() {
    const QString path =
        AskFile(this, FileDialogRequest::Kind::kOpen, LangQString(kPaperFilter), "kqz");
    if (!path.isEmpty()) OpenPath(path);
}

bool CQuizDlg::OpenPath(const QString& path) {
    std::optional<PaperRead> read = ReadPaperOrTell(this, path, services_, "Error");
    if (!read) return false;
    paper_ = std::move(read->paper);
    // The editor keeps the document where it is read from: beside the received files.
    documentPath_.clear();
    if (paper_.hasDocument) {
        if (const auto saved = SaveDocument(services_.receiveDir, paper_))
            documentPath_ = *saved;
        else
            paper_.hasDocument = false;
        paper_.document.clear();
    }
    path_ = path;
    title_->setText(QString::fromStdString(paper_.title));
    minutes_->setValue(static_cast<int>(std::min<DWORD>(paper_.minutes, 100000)));
    ShowPage(0);
    modified_ = false;
    return true;
}

TestPaper CQuizDlg::PaperForSave() const {
    TestPaper p = paper_;
    p.title = title_->text().toStdString();
    p.minutes = static_cast<DWORD>(minutes_->value());
    p.document.clear();
    if (p.hasDocument) {
        if (auto bytes = ReadWholeFile(documentPath_, PaperLimit(services_)))
            p.document = std::move(*bytes);
    }
    return p;
}

bool CQuizDlg::Save() {
    if (paper_.words.empty()) {
        Tell(this, "Can not save a empty quiz file!");
        return false;
    }
    QString path = path_;
    if (path.isEmpty())
        path = AskFile(this, FileDialogRequest::Kind::kSave, LangQString(kPaperFilter), "kqz");
    if (path.isEmpty()) {
        Tell(this, "The file name can not be empty!");
        return false;
    }
    return SaveTo(path);
}

bool CQuizDlg::SaveTo(const QString& path) {
    if (!WriteWholeFile(path.toStdString(), WritePaperBytes(PaperForSave()))) {
        Tell(this, "Failed to open the file!", "Error");
        return false;
    }
    path_ = path;
    modified_ = false;
    return true;
}

void CQuizDlg::DeleteMarked() {
    auto& w = paper_.words;
    const auto before = w.size();
    w.erase(std::remove_if(w.begin(), w.end(), [](WORD x) { return (x & kDeleteMark) != 0; }),
            w.end());
    if (w.size() != before) modified_ = true;
    ShowPage(grid_->PageStart());
}

void CQuizDlg::Setting() {
    CTestPaperSettingDlg dlg(static_cast<int>(paper_.words.size()), score_, this);
    if (dlg.exec() != QDialog::Accepted) return;
    ApplySetting(dlg.Questions(), dlg.Score());
}

void CQuizDlg::ApplySetting(int questions, int score) {
    questions = std::clamp(questions, 0, static_cast<int>(kMaxPaperQuestions));
    score_ = std::clamp(score, 0, 255);
    paper_.words.resize(static_cast<std::size_t>(questions), 0);
    for (WORD& w : paper_.words)
        w = static_cast<WORD>((w & 0xFF) | (score_ << 8));
    modified_ = true;
    ShowPage(grid_->PageStart());
}

void CQuizDlg::ViewPaper() {
    if (paper_.hasDocument) {
        if (services_.openWithShell) services_.openWithShell(documentPath_.string());
        return;
    }
    if (Ask(this,
            "You have not specify the answer sheet for the test paper,would like to specify "
            "now?") != IDYES)
        return;
    const QString path = AskFile(this, FileDialogRequest::Kind::kOpen, QString(), "");
    if (path.isEmpty()) return;
    const std::uintmax_t limit = static_cast<std::uintmax_t>(services_.uploadLimitMb) * 1048576u;
    if (static_cast<std::uintmax_t>(QFileInfo(path).size()) > limit) {
        LangMessageBox(this,
                       LangSprintf("The size of the file you send is too big! please send the "
                                   "file litter than %dM.",
                                   services_.uploadLimitMb),
                       kInfo, MB_OK | MB_ICONINFORMATION);
        return;
    }
    AttachDocument(path.toStdString());
}

void CQuizDlg::Start() {
    if (paper_.words.empty()) return Tell(this, "The test paper is empty!");
    if (modified_ && Ask(this, "The file has been modified,save it?") == IDYES && !Save()) return;
    if (path_.isEmpty() && !Save()) return;
    for (ResultRecord& r : results_) {
        r.answers.clear();
        r.score = 0;
    }
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        for (int c = kColStatus; c <= kColTime; ++c)
            list_->topLevelItem(i)->setText(c, QString());
    // Answers may come while the paper is still being distributed.
    testing_ = true;
    startMs_ = services_.nowMs ? services_.nowMs() : 0;
    if (services_.distributePaper) services_.distributePaper(path_.toStdString());
    stop_->setEnabled(true);
}

void CQuizDlg::Stop() {
    if (Ask(this, "Would you like to stop the test!") != IDYES) return;
    services_.Send(BuildQuizStop(services_.myId));
    testing_ = false;
    start_->setEnabled(true);
    stop_->setEnabled(false);
}

bool CQuizDlg::UpdateResult(const TeacherAnswer& answer) {
    // Once the test is stopped the students were told they waived: a sheet that comes after
    // (sent before the stop reached its student, or by a late timer) no longer counts.
    if (!answer.test || !testing_) return false;
    auto it = std::find_if(results_.begin(), results_.end(),
                           [&](const ResultRecord& r) { return r.id == answer.studentId; });
    QTreeWidgetItem* row = Row(answer.studentId);
    if (it == results_.end() || !row) return false;
    const std::size_t n = std::min(answer.words.size(), paper_.words.size());
    it->answers.assign(answer.words.begin(), answer.words.begin() + static_cast<long>(n));
    it->score = ScoreAnswers(paper_.words, it->answers);
    row->setText(kColStatus, LangQString(answer.words.empty() ? "Waive" : "Complete"));
    row->setText(kColResult, QString::number(it->score));
    const std::int64_t now = services_.nowMs ? services_.nowMs() : 0;
    row->setText(kColTime, QString::fromStdString(ElapsedText(now - startMs_)));
    return true;
}

void CQuizDlg::SaveResult() {
    std::vector<TestResultEntry> entries;
    for (const ResultRecord& r : results_)
        entries.push_back({r.id, r.score});
    services_.Send(BuildTestResult(services_.classroomId, entries));
}

// ---- the answer sheet ----

CAnswerSheetDlg::CAnswerSheetDlg(const QuizServices& services, QWidget* parent)
    : QDialog(parent), services_(services) {
    setWindowTitle(QStringLiteral("Answer sheet"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto* layout = new QVBoxLayout(this);
    title_ = new QLineEdit(this);
    title_->setReadOnly(true);
    layout->addWidget(title_);
    auto* heads = new QHBoxLayout;
    heads->addSpacing(30);
    for (const char* h : {"A", "B", "C", "D", "E"})
        heads->addWidget(new QLabel(QString::fromLatin1(h), this), 1);
    layout->addLayout(heads);
    grid_ = new QuizGrid(kSheetColumns, answers_, this);
    layout->addWidget(grid_, 1);
    auto* row = new QHBoxLayout;
    prev_ = new QPushButton(QStringLiteral("Prev page"), this);
    next_ = new QPushButton(QStringLiteral("Next page"), this);
    submit_ = new QPushButton(QStringLiteral("Submit"), this);
    remaining_ = new QLineEdit(this);
    remaining_->setReadOnly(true);
    row->addWidget(prev_);
    row->addWidget(next_);
    row->addWidget(remaining_);
    row->addWidget(submit_);
    layout->addLayout(row);
    connect(prev_, &QPushButton::clicked, this, &CAnswerSheetDlg::PrevPage);
    connect(next_, &QPushButton::clicked, this, &CAnswerSheetDlg::NextPage);
    connect(submit_, &QPushButton::clicked, this, &CAnswerSheetDlg::Submit);
    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &CAnswerSheetDlg::Tick);
    timer_->start();
    ShowPage(0);
    LangTranslateWindow(this, TRUE);
}

bool CAnswerSheetDlg::LoadPaper(const QString& path) {
    std::optional<PaperRead> read = ReadPaperOrTell(this, path, services_, "Informatioin");
    if (!read) return false;
    title_->setText(QString::fromStdString(read->paper.title));
    keys_ = read->paper.words;
    answers_.assign(keys_.size(), 0);
    minutes_ = static_cast<int>(std::min<DWORD>(read->paper.minutes, 100000));
    if (read->paper.hasDocument) {
        const auto saved = SaveDocument(services_.receiveDir, read->paper);
        if (saved && services_.openWithShell) services_.openWithShell(saved->string());
    }
    ShowPage(0);
    UpdateRemaining();
    return true;
}

void CAnswerSheetDlg::ShowPage(int start) {
    ShowGridPage(grid_, static_cast<int>(answers_.size()), start, prev_, next_);
}

void CAnswerSheetDlg::PrevPage() {
    ShowPage(grid_->PageStart() - QuizGrid::kRowsPerPage);
}
void CAnswerSheetDlg::NextPage() {
    ShowPage(grid_->PageStart() + QuizGrid::kRowsPerPage);
}
void CAnswerSheetDlg::Toggle(int index, int letter) {
    if (!submitted_) grid_->Toggle(index, letter);
}

QString CAnswerSheetDlg::RemainingText() const {
    return remaining_->text();
}
bool CAnswerSheetDlg::TimerRunning() const {
    return timer_->isActive();
}

void CAnswerSheetDlg::UpdateRemaining() {
    remaining_->setText(QString::fromStdString(CountdownText(minutes_ * 60 - elapsed_)));
}

void CAnswerSheetDlg::Tick() {
    if (submitted_) return;
    ++elapsed_;
    if (elapsed_ >= minutes_ * 60) {
        SendAnswers();
        timer_->stop();
        submit_->setEnabled(false);
        grid_->SetEnabledForInput(false);
        UpdateRemaining();
        Tell(this, "Time out to answer the papaer!");
        return;
    }
    UpdateRemaining();
}

void CAnswerSheetDlg::SendAnswers() {
    if (submitted_ || answers_.empty()) return;
    timer_->stop();
    const DWORD teacher = services_.teacherId ? services_.teacherId() : teacherId_;
    services_.Send(BuildTestAnswer(services_.myId, teacher, answers_));
    submitted_ = true;
}

void CAnswerSheetDlg::Submit() {
    if (submitted_) return;
    if (Ask(this,
            "You will can not modify the test paper after you submit it, would you like to "
            "submit?") != IDYES)
        return;
    SendAnswers();
    submit_->setEnabled(false);
    grid_->SetEnabledForInput(false);
}

void CAnswerSheetDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    reject();
}

void CAnswerSheetDlg::reject() {
    // While the program closes the sheet goes without asking and submits nothing (as when the
    // frame hides it at its close).
    if (!submitted_ && DialogService::ProgramClosing()) {
        timer_->stop();
        QDialog::reject();
        return;
    }
    if (!submitted_) {
        if (Ask(this, "You have not submit the answer,would like to submit it?") != IDYES) return;
        SendAnswers();
    }
    submitted_ = true;
    timer_->stop();
    QDialog::reject();
}

void CAnswerSheetDlg::OnTestStopped(WORD subCode, std::span<const BYTE> /*body*/) {
    if (subCode != kSubCodeStop) return;
    timer_->stop();
    if (!submitted_) {
        submitted_ = true;
        QDialog::reject();
        Tell(parentWidget(), "Test is finished , you have be treated as waiver!");
        return;
    }
    QDialog::reject();
}

}  // namespace quiz
