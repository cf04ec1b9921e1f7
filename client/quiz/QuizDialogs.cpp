#include "quiz/QuizDialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/DialogService.h"
#include "quiz/QuizAsk.h"
#include "quiz/QuizControlTab.h"
#include "quiz/QuizFiles.h"
#include "shell/LangString.h"

namespace quiz {
namespace {

constexpr char kVoteFilter[] = "Vote Files (*.vot)|*.vot||";

QString Letter(int i) {
    return QString(QChar('A' + i));
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QString AskFile(QWidget* owner, FileDialogRequest::Kind kind, const char* filter,
                const char* suffix) {
    FileDialogRequest request;
    request.kind = kind;
    request.filter = LangQString(filter);
    request.defaultSuffix = QString::fromLatin1(suffix);
    const QStringList files = DialogService::Current().AskFiles(owner, request);
    return files.isEmpty() ? QString() : files.front();
}

}  // namespace

// ---- the teacher's dialog ----

CQuizTeacherDlg::CQuizTeacherDlg(const QuizServices& services, QWidget* parent)
    : QDialog(parent), services_(services) {
    setWindowTitle(QStringLiteral("Quiz"));
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    layout->addWidget(tabs_);

    auto* page = new QWidget(tabs_);
    auto* grid = new QGridLayout(page);
    question_ = new QPlainTextEdit(page);
    question_->setMaximumHeight(80);
    grid->addWidget(new QLabel(QStringLiteral("Question:"), page), 0, 0);
    grid->addWidget(question_, 0, 1, 1, 2);
    for (int i = 0; i < kChoices; ++i) {
        keys_[static_cast<std::size_t>(i)] = new QCheckBox(Letter(i) + ':', page);
        choices_[static_cast<std::size_t>(i)] = new QLineEdit(page);
        choices_[static_cast<std::size_t>(i)]->setMaxLength(static_cast<int>(kMaxChoiceChars));
        choices_[static_cast<std::size_t>(i)]->setObjectName(QStringLiteral("choice") + Letter(i));
        grid->addWidget(keys_[static_cast<std::size_t>(i)], i + 1, 0);
        grid->addWidget(choices_[static_cast<std::size_t>(i)], i + 1, 1, 1, 2);
        connect(keys_[static_cast<std::size_t>(i)], &QCheckBox::toggled, this,
                [this, i](bool on) { TickKey(i, on); });
    }
    flag_ = new QCheckBox(QStringLiteral("Secret vote"), page);
    single_ = new QComboBox(page);
    single_->addItem(QStringLiteral("Muti-choice"));
    single_->addItem(QStringLiteral("Single-choice"));
    connect(single_, &QComboBox::currentIndexChanged, this, [this](int i) { SetSingle(i == 1); });
    grid->addWidget(flag_, 6, 0);
    grid->addWidget(single_, 6, 1);
    auto* files = new QHBoxLayout;
    auto* open = new QPushButton(QStringLiteral("Open"), page);
    auto* save = new QPushButton(QStringLiteral("Save"), page);
    files->addWidget(open);
    files->addWidget(save);
    grid->addLayout(files, 7, 0, 1, 3);
    connect(open, &QPushButton::clicked, this, &CQuizTeacherDlg::OpenVote);
    connect(save, &QPushButton::clicked, this, &CQuizTeacherDlg::SaveVote);
    tabs_->addTab(page, QStringLiteral("Question"));

    const QuizControlTab control = AddQuizControlTab(tabs_, QStringLiteral("Show result"));
    list_ = control.list;
    start_ = control.start;
    stop_ = control.stop;
    result_ = control.result;
    list_->setColumnWidth(kColStudent, 100);
    list_->setColumnWidth(kColStatus, 80);
    list_->setColumnWidth(kColResult, 100);
    connect(start_, &QPushButton::clicked, this, &CQuizTeacherDlg::Start);
    connect(stop_, &QPushButton::clicked, this, &CQuizTeacherDlg::Stop);
    connect(result_, &QPushButton::clicked, this, &CQuizTeacherDlg::ShowResult);
    LangTranslateWindow(this, TRUE);
}

void CQuizTeacherDlg::SetStudents(const std::vector<DWORD>& ids) {
    ids_.clear();
    masks_.clear();
    for (DWORD id : ids) {
        if (id == services_.myId || std::find(ids_.begin(), ids_.end(), id) != ids_.end()) continue;
        ids_.push_back(id);
        masks_.push_back(0);
    }
    Fill();
}

void CQuizTeacherDlg::Fill() {
    list_->clear();
    for (DWORD id : ids_) {
        const auto name = services_.memberName ? services_.memberName(id) : std::nullopt;
        if (!name) continue;
        auto* item = new QTreeWidgetItem(list_);
        item->setText(kColStudent, Q(*name));
        item->setData(kColStudent, Qt::UserRole, static_cast<qulonglong>(id));
    }
}

void CQuizTeacherDlg::ShowTab(int index) {
    tabs_->setCurrentIndex(index);
}

QTreeWidgetItem* CQuizTeacherDlg::Row(DWORD id) const {
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        if (item->data(kColStudent, Qt::UserRole).toULongLong() == id) return item;
    }
    return nullptr;
}

QuizContent CQuizTeacherDlg::Content() const {
    QuizContent c;
    c.question = question_->toPlainText().left(static_cast<int>(kMaxQuestionChars)).toStdString();
    for (int i = 0; i < kChoices; ++i) {
        const auto k = static_cast<std::size_t>(i);
        c.choices[k] = choices_[k]->text().toStdString();
        if (keys_[k]->isChecked()) c.key |= static_cast<BYTE>(1u << i);
    }
    c.flag = flag_->isChecked() ? 1 : 0;
    c.single = single_->currentIndex() == 1 ? 1 : 0;
    return c;
}

void CQuizTeacherDlg::SetContent(const QuizContent& c) {
    question_->setPlainText(Q(c.question));
    single_->setCurrentIndex(c.single ? 1 : 0);
    for (int i = 0; i < kChoices; ++i) {
        const auto k = static_cast<std::size_t>(i);
        choices_[k]->setText(Q(c.choices[k]));
        const QSignalBlocker block(keys_[k]);
        keys_[k]->setChecked(c.key & (1u << i));
    }
    flag_->setChecked(c.flag != 0);
}

void CQuizTeacherDlg::SetSingle(bool single) {
    if (single_->currentIndex() != (single ? 1 : 0)) single_->setCurrentIndex(single ? 1 : 0);
    if (!single) return;
    bool kept = false;
    for (QCheckBox* key : keys_) {
        const QSignalBlocker block(key);
        if (key->isChecked() && !kept)
            kept = true;
        else
            key->setChecked(false);
    }
}

void CQuizTeacherDlg::TickKey(int letter, bool on) {
    const auto k = static_cast<std::size_t>(letter);
    {
        const QSignalBlocker block(keys_[k]);
        keys_[k]->setChecked(on);
    }
    if (!on || single_->currentIndex() != 1) return;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (i == k) continue;
        const QSignalBlocker block(keys_[i]);
        keys_[i]->setChecked(false);
    }
}

void CQuizTeacherDlg::Start() {
    const QuizContent c = Content();
    if (c.question.empty()) return Tell(this, "Please input the content of the paper!");
    services_.Send(BuildQuizStart(services_.myId, c));
    start_->setEnabled(false);
    stop_->setEnabled(true);
    result_->setEnabled(false);
    testing_ = true;
    // The last quiz's answers are not this one's.
    std::fill(masks_.begin(), masks_.end(), 0);
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        list_->topLevelItem(i)->setText(kColStatus, LangQString("Answering"));
        list_->topLevelItem(i)->setText(kColResult, QString());
        list_->topLevelItem(i)->setText(kColTime, QString());
    }
    startMs_ = services_.nowMs ? services_.nowMs() : 0;
}

bool CQuizTeacherDlg::OnAnswer(const TeacherAnswer& answer) {
    // After the stop the students' windows closed as waived: an answer that crossed the stop
    // does not count.
    if (answer.test || !testing_) return false;
    QTreeWidgetItem* row = Row(answer.studentId);
    const auto it = std::find(ids_.begin(), ids_.end(), answer.studentId);
    if (!row || it == ids_.end()) return false;
    masks_[static_cast<std::size_t>(it - ids_.begin())] = answer.mask;
    if (answer.mask == 0) {
        row->setText(kColStatus, LangQString("Waive"));
        return true;
    }
    row->setText(kColStatus, LangQString("Complete"));
    row->setText(kColResult, Q(MaskLetters(answer.mask)));
    const std::int64_t now = services_.nowMs ? services_.nowMs() : 0;
    row->setText(kColTime, Q(ElapsedText(now - startMs_)));
    return true;
}

void CQuizTeacherDlg::Stop() {
    if (Ask(this, "Would you like to stop the test!") != IDYES) return;
    services_.Send(BuildQuizStop(services_.myId));
    start_->setEnabled(true);
    result_->setEnabled(true);
    stop_->setEnabled(false);
    testing_ = false;
}

bool CQuizTeacherDlg::CloseAsked() {
    // While the program closes nobody is asked: the running test is stopped for the class.
    if (testing_ && !DialogService::ProgramClosing() &&
        Ask(this, "Would you like to stop the test!") != IDYES)
        return false;
    // The stop goes only for a running quiz: the class's answer sheets end on a stop, and
    // closing an idle window must not close them as waived.
    if (testing_) services_.Send(BuildQuizStop(services_.myId));
    testing_ = false;
    start_->setEnabled(true);
    stop_->setEnabled(false);
    result_->setEnabled(true);
    return true;
}

void CQuizTeacherDlg::closeEvent(QCloseEvent* event) {
    if (CloseAsked())
        event->accept();
    else
        event->ignore();
}

void CQuizTeacherDlg::reject() {
    if (CloseAsked()) QDialog::reject();
}

void CQuizTeacherDlg::ShowResult() {
    if (ids_.empty()) return Tell(this, "There are not enough student to start the test!");
    CQuizResultDlg dlg(this);
    dlg.content = Content();
    dlg.SetAnswers(ids_, masks_);
    dlg.Prepare(services_);
    dlg.exec();
}

void CQuizTeacherDlg::SaveVote() {
    const QuizContent c = Content();
    if (c.question.empty()) return Tell(this, "Please input the content of the paper!");
    if (std::all_of(c.choices.begin(), c.choices.end(), [](const auto& s) { return s.empty(); }))
        return Tell(this, "Please input the selection!");
    const QString path = AskFile(this, FileDialogRequest::Kind::kSave, kVoteFilter, "vot");
    // As with a test paper, a save dialog left without a name says so.
    if (path.isEmpty()) return Tell(this, "The file name can not be empty!");
    if (!WriteWholeFile(path.toStdString(), WriteVoteBytes(c)))
        Tell(this, "Failed to open the file!", "Error");
}

void CQuizTeacherDlg::OpenVote() {
    const QString path = AskFile(this, FileDialogRequest::Kind::kOpen, kVoteFilter, "vot");
    if (path.isEmpty()) return;
    const auto bytes = ReadWholeFile(path.toStdString(), kMaxVoteFileBytes);
    if (!bytes) return Tell(this, "Failed to open the file!", "Error");
    const auto vote = ReadVoteBytes(*bytes);
    if (!vote) return Tell(this, "Unknown format of the file!", "Informatioin");
    SetContent(*vote);
}

// ---- the student's window ----

CQuizStudentDlg::CQuizStudentDlg(const QuizServices& services, QWidget* parent)
    : QDialog(parent), services_(services) {
    setWindowTitle(QStringLiteral("Quiz"));
    auto* layout = new QVBoxLayout(this);
    question_ = new QLabel(this);
    question_->setTextFormat(Qt::PlainText);
    question_->setWordWrap(true);
    layout->addWidget(question_);
    for (int i = 0; i < kChoices; ++i) {
        const auto k = static_cast<std::size_t>(i);
        auto* row = new QHBoxLayout;
        ticks_[k] = new QCheckBox(Letter(i) + ':', this);
        choiceLabels_[k] = new QLabel(this);
        choiceLabels_[k]->setTextFormat(Qt::PlainText);
        ticks_[k]->setEnabled(false);
        row->addWidget(ticks_[k]);
        row->addWidget(choiceLabels_[k], 1);
        layout->addLayout(row);
        connect(ticks_[k], &QCheckBox::toggled, this, [this, i](bool on) { TickAnswer(i, on); });
    }
    auto* options = new QHBoxLayout;
    flag_ = new QCheckBox(QStringLiteral("Secret vote"), this);
    flag_->setEnabled(false);
    single_ = new QComboBox(this);
    single_->addItem(QStringLiteral("Muti-choice"));
    single_->addItem(QStringLiteral("Single-choice"));
    single_->setEnabled(false);
    options->addWidget(flag_);
    options->addWidget(single_);
    layout->addLayout(options);
    auto* correctRow = new QHBoxLayout;
    correctRow->addWidget(new QLabel(QStringLiteral("Correct answer:"), this));
    correct_ = new QLabel(this);
    correctRow->addWidget(correct_, 1);
    layout->addLayout(correctRow);
    auto* buttons = new QHBoxLayout;
    submit_ = new QPushButton(QStringLiteral("Submit"), this);
    waive_ = new QPushButton(QStringLiteral("Waive"), this);
    buttons->addWidget(submit_);
    buttons->addWidget(waive_);
    layout->addLayout(buttons);
    connect(submit_, &QPushButton::clicked, this, &CQuizStudentDlg::Submit);
    connect(waive_, &QPushButton::clicked, this, &CQuizStudentDlg::Waive);
    LangTranslateWindow(this, TRUE);
}

void CQuizStudentDlg::OnQuizMessage(WORD subCode, std::span<const BYTE> body) {
    if (subCode == kSubCodeData) {
        const auto start = ParseQuizStart(body);
        if (!start) return;
        teacherId_ = start->teacherId;
        content_ = start->content;
        question_->setText(Q(content_.question));
        for (int i = 0; i < kChoices; ++i) {
            const auto k = static_cast<std::size_t>(i);
            choiceLabels_[k]->setText(Q(content_.choices[k]));
            const QSignalBlocker block(ticks_[k]);
            ticks_[k]->setChecked(false);
            ticks_[k]->setEnabled(!content_.choices[k].empty());
        }
        flag_->setChecked(content_.flag != 0);
        single_->setCurrentIndex(content_.single ? 1 : 0);
        correct_->clear();
        submit_->setEnabled(true);
        waive_->setEnabled(true);
        answered_ = false;
        return;
    }
    if (subCode != kSubCodeStop) return;
    if (!answered_) {
        answered_ = true;
        hide();
        Tell(parentWidget(), "Test is finished , you have be treated as waiver!");
        return;
    }
    hide();
}

void CQuizStudentDlg::TickAnswer(int letter, bool on) {
    const auto k = static_cast<std::size_t>(letter);
    {
        const QSignalBlocker block(ticks_[k]);
        ticks_[k]->setChecked(on);
    }
    if (!on || !content_.single) return;
    for (std::size_t i = 0; i < ticks_.size(); ++i) {
        if (i == k) continue;
        const QSignalBlocker block(ticks_[i]);
        ticks_[i]->setChecked(false);
    }
}

BYTE CQuizStudentDlg::TickedMask() const {
    BYTE mask = 0;
    for (int i = 0; i < kChoices; ++i)
        if (ticks_[static_cast<std::size_t>(i)]->isChecked()) mask |= static_cast<BYTE>(1u << i);
    return mask;
}

QString CQuizStudentDlg::CorrectText() const {
    return correct_->text();
}

bool CQuizStudentDlg::TickEnabled(int letter) const {
    return ticks_[static_cast<std::size_t>(letter)]->isEnabled();
}

void CQuizStudentDlg::Lock() {
    for (QCheckBox* t : ticks_)
        t->setEnabled(false);
    submit_->setEnabled(false);
    waive_->setEnabled(false);
}

void CQuizStudentDlg::SendAnswer(BYTE mask) {
    services_.Send(BuildQuizAnswer(services_.myId, teacherId_, mask));
    answered_ = true;
}

void CQuizStudentDlg::Submit() {
    if (answered_) return;
    const BYTE mask = TickedMask();
    if (mask == 0 &&
        Ask(this, "You have not finished the test paper,would like to waive!") != IDYES)
        return;
    if (Ask(this,
            "You will can not modify the test paper after you submit it, would you like to "
            "submit?") != IDYES)
        return;
    Lock();
    SendAnswer(mask);
    correct_->setText(Q(MaskLetters(content_.key)));
}

void CQuizStudentDlg::Waive() {
    if (answered_) return;
    if (Ask(this, "Would like to waive?") != IDYES) return;
    Lock();
    SendAnswer(0);
}

void CQuizStudentDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    reject();
}

void CQuizStudentDlg::reject() {
    // While the program closes the window goes without asking, and without answering for the
    // member.
    if (!answered_ && DialogService::ProgramClosing()) {
        hide();
        return;
    }
    if (!answered_) {
        if (Ask(this, "You have not finished the test paper,would like to waive!") != IDYES) return;
        Lock();
        SendAnswer(0);
    }
    answered_ = true;
    hide();
}

// ---- the result dialog ----

CQuizResultDlg::CQuizResultDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("The test result"));
    auto* layout = new QGridLayout(this);
    for (int i = 0; i < kChoices; ++i) {
        const auto k = static_cast<std::size_t>(i);
        labels_[k] = new QLabel(this);
        labels_[k]->setTextFormat(Qt::PlainText);
        bars_[k] = new QProgressBar(this);
        bars_[k]->setTextVisible(false);
        texts_[k] = new QLabel(this);
        layout->addWidget(new QLabel(Letter(i) + ':', this), i, 0);
        layout->addWidget(labels_[k], i, 1);
        layout->addWidget(bars_[k], i, 2);
        layout->addWidget(texts_[k], i, 3);
    }
    auto* save = new QPushButton(QStringLiteral("Save"), this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    layout->addWidget(save, kChoices, 2);
    layout->addWidget(ok, kChoices, 3);
    connect(save, &QPushButton::clicked, this, &CQuizResultDlg::Save);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    LangTranslateWindow(this, TRUE);
}

void CQuizResultDlg::SetAnswers(const std::vector<DWORD>& ids, const std::vector<DWORD>& masks) {
    ids_ = ids;
    masks_ = masks;
}

void CQuizResultDlg::Prepare(const QuizServices& services) {
    services_ = &services;
    counts_ = CountAnswers(masks_);
    for (int i = 0; i < kChoices; ++i) {
        const auto k = static_cast<std::size_t>(i);
        labels_[k]->setText(Q(content.choices[k]));
        bars_[k]->setRange(0, std::max(counts_.total, 1));
        bars_[k]->setValue(counts_.letters[k]);
        texts_[k]->setText(Q(CountText(counts_.letters[k], counts_.total)));
    }
}

QString CQuizResultDlg::RowText(int letter) const {
    return texts_[static_cast<std::size_t>(letter)]->text();
}

bool CQuizResultDlg::SaveReport(const QString& path) {
    std::vector<ReportRow> rows;
    for (std::size_t i = 0; i < ids_.size() && i < masks_.size(); ++i) {
        const auto name =
            services_ && services_->memberName ? services_->memberName(ids_[i]) : std::nullopt;
        if (name) rows.push_back({*name, masks_[i]});
    }
    const std::string date =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd  HH:mm")).toStdString();
    const std::string text = VoteReport(date, content, counts_, rows);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        LangMessageBox(this, LangSprintf("Open file %s error!", path.toUtf8().constData()), "Error",
                       MB_OK | MB_ICONERROR);
        return false;
    }
    file.write(text.data(), static_cast<qint64>(text.size()));
    return true;
}

void CQuizResultDlg::Save() {
    const QString path =
        AskFile(this, FileDialogRequest::Kind::kSave, "Txt files(*.txt)|*.txt||", "txt");
    if (!path.isEmpty()) SaveReport(path);
}

}  // namespace quiz
