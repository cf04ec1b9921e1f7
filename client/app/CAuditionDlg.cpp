#include "app/CAuditionDlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

#include "app/ClientApp.h"
#include "base/FixedText.h"
#include "config/CSysParam.h"
#include "media/CVoiceTalkWnd.h"
#include "platform/DialogService.h"
#include "protocol/AuditionMessages.h"
#include "shell/LangString.h"

namespace {

// The codec list's entries, codec 0 to 4.
constexpr const char* kCodecNames[audition::kCodecCount] = {
    "G723.1 6.4kbps", "G723 24kbps", "G721 32kbps", "G723 40kbps", "PCM  176kbps"};
constexpr COLORREF kOwnMeterColour = 0x0000C864;    // RGB(100, 200, 0)
constexpr COLORREF kOtherMeterColour = 0x0000FF00;  // RGB(0, 255, 0)
constexpr int kMeterHeight = 10;

QPushButton* Button(const char* text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(LangQString(text), parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

CAuditionDlg::CAuditionDlg(CSysParam& param, bool teacherSide, DWORD partner,
                           AuditionServices services, QWidget* parent)
    : QDialog(parent),
      param_(param),
      teacher_(teacherSide),
      partner_(partner),
      services_(std::move(services)) {
    setObjectName("AuditionDialog");
    setWindowTitle(LangQString("Audition"));
    setModal(false);
    auto* row = new QHBoxLayout(this);

    auto* left = new QVBoxLayout;
    conversation_ = new QTextEdit(this);
    conversation_->setObjectName("Conversation");  // 1000
    conversation_->setReadOnly(true);
    conversation_->setMinimumSize(300, 180);
    input_ = new QLineEdit(this);
    input_->setObjectName("Input");  // 1267
    input_->installEventFilter(this);
    left->addWidget(conversation_, 1);
    left->addWidget(input_);
    // The meter frames: the other party's (1270) above the own (1271).
    other_ = new CVoiceTalkWnd(nullptr, this);
    other_->setObjectName("OtherMeter");
    other_->SetHorizontal(true);
    other_->SetMeterColour(kOtherMeterColour);
    other_->setFixedHeight(kMeterHeight);
    own_ = new CVoiceTalkWnd(services_.talkHost, this);
    own_->setObjectName("OwnMeter");
    own_->SetHorizontal(true);
    own_->SetMeterColour(kOwnMeterColour);
    own_->setFixedHeight(kMeterHeight);
    left->addWidget(other_);
    left->addWidget(own_);
    row->addLayout(left, 1);

    rightSide_ = new QWidget(this);
    auto* right = new QVBoxLayout(rightSide_);
    right->setContentsMargins(0, 0, 0, 0);
    right->addWidget(new QLabel(LangQString("Remote voice compressor:"), rightSide_));
    codecs_ = new QComboBox(rightSide_);
    codecs_->setObjectName("CodecList");  // 1040
    for (const char* name : kCodecNames)
        codecs_->addItem(QString::fromUtf8(name));
    codecs_->setEnabled(false);
    right->addWidget(codecs_);
    devices_ = new QComboBox(rightSide_);
    devices_->setObjectName("DeviceList");  // 1274
    right->addWidget(devices_);
    remoteSet_ = Button("Remote set", "RemoteSet", rightSide_);           // 1272
    playVolume_ = Button("Play volum", "PlayVolume", rightSide_);         // 1268
    recordVolume_ = Button("Select record", "SelectRecord", rightSide_);  // 1269
    ok_ = Button("OK", "OK", rightSide_);                                 // 2
    for (QPushButton* b : {remoteSet_, playVolume_, recordVolume_})
        right->addWidget(b);
    right->addStretch(1);
    right->addWidget(ok_);
    row->addWidget(rightSide_);
    connect(remoteSet_, &QPushButton::clicked, this, [this] { OnRemoteSet(); });
    connect(playVolume_, &QPushButton::clicked, this, [this] { OnVolume(false); });
    connect(recordVolume_, &QPushButton::clicked, this, [this] { OnVolume(true); });
    connect(ok_, &QPushButton::clicked, this, [this] { reject(); });
}

CAuditionDlg::~CAuditionDlg() {
    // Whatever way the dialog goes, its meters stop being fed and its talk ends.
    if (services_.meters) services_.meters(nullptr, nullptr, 0);
    if (own_) own_->StopTalk();
}

std::vector<BYTE> CAuditionDlg::OwnSetup() const {
    std::vector<std::string> names{LangString("Default device")};
    if (services_.deviceNames)
        for (std::string& n : services_.deviceNames())
            names.push_back(std::move(n));
    return audition::BuildSetup(static_cast<BYTE>(param_.m_nVoiceCompressStyle),
                                static_cast<BYTE>(param_.m_nWaveRecordDevice), names);
}

void CAuditionDlg::Start() {
    wentThrough_ = true;
    if (services_.send) services_.send(audition::kSubStart, OwnSetup());
    if (teacher_) {
        setWindowTitle(LangQString("Waiting for student ready..."));
        remoteSet_->setEnabled(false);
        codecs_->setEnabled(false);
    } else {
        // The student sees the conversation only: the teacher's controls are out of sight.
        rightSide_->hide();
        own_->StartPeerTalk(partner_);
        other_->SetActive();
    }
    ShowMeters(true);
    show();
    if (!teacher_) {
        adjustSize();
        const QRect box = conversation_->geometry();
        resize(box.right() + kStudentRightMargin + 1, height());
    }
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    raise();
}

void CAuditionDlg::ShowMeters(bool shown) {
    if (services_.meters)
        services_.meters(shown ? own_ : nullptr, shown ? other_ : nullptr, shown ? partner_ : 0);
}

void CAuditionDlg::OnAuditionMessage(BYTE sub, const BYTE* body, int length) {
    if (finished_ || sub > audition::kLastSub) return;
    switch (sub) {
        case audition::kSubStart:
            if (teacher_) OnStart(body, length);
            return;
        case audition::kSubEnd:
            if (teacher_) {
                wentThrough_ = false;
                LangMessageBox(this, "The student is speaking with another!", "Information",
                               MB_OK | MB_ICONINFORMATION);
            }
            Finish(false);
            return;
        case audition::kSubPlayVolume:
        case audition::kSubRecordVolume:
            // Only the teacher opens the student's volume controls.
            if (!teacher_ && services_.openVolume)
                services_.openVolume(sub == audition::kSubRecordVolume);
            return;
        case audition::kSubRemoteSet:
            if (!teacher_) OnRemoteSettings(body, length);
            return;
        case audition::kSubText:
            if (const auto line = audition::ParseText(body, length))
                AppendText(QString::fromUtf8(line->data(), static_cast<int>(line->size())));
            return;
        default:
            return;
    }
}

void CAuditionDlg::OnStart(const BYTE* body, int length) {
    const auto setup = audition::ParseSetup(body, length);
    if (!setup) return;
    if (!own_->OwnsTalk()) own_->StartPeerTalk(partner_);
    other_->SetActive();
    remoteSet_->setEnabled(true);
    codecs_->setEnabled(true);
    if (setup->codec < audition::kCodecCount) codecs_->setCurrentIndex(setup->codec);
    setWindowTitle(LangQString("Audition"));
    devices_->clear();
    if (setup->names.empty()) return;
    for (const std::string& n : setup->names)
        devices_->addItem(QString::fromUtf8(n.data(), static_cast<int>(n.size())));
    if (setup->device < setup->names.size()) devices_->setCurrentIndex(setup->device);
}

void CAuditionDlg::OnRemoteSettings(const BYTE* body, int length) {
    const auto set = audition::ParseRemoteSet(body, length);
    if (!set) return;
    const std::vector<std::string> names =
        services_.deviceNames ? services_.deviceNames() : std::vector<std::string>{};
    // Device n is wave-in device n - 1; one beyond the list changes nothing at all.
    if (set->device > names.size()) return;
    bool changed = false;
    if (set->codec != param_.m_nVoiceCompressStyle) {
        param_.m_nVoiceCompressStyle = set->codec;
        AppendText(LangQString("The voice compressor set:") +
                   QString::fromUtf8(kCodecNames[set->codec]) + "\r\n");
        changed = true;
    }
    if (set->device != param_.m_nWaveRecordDevice) {
        param_.m_nWaveRecordDevice = set->device;
        const QString name = set->device == 0 ? LangQString("Default device")
                                              : QString::fromStdString(names[set->device - 1]);
        AppendText(LangQString("The voice record device:") + name + "\r\n");
        changed = true;
    }
    if (!changed) return;
    if (services_.settingsChanged) services_.settingsChanged();
    RestartTalk();
}

void CAuditionDlg::RestartTalk() {
    own_->StopTalk();
    own_->StartPeerTalk(partner_);
}

void CAuditionDlg::AppendText(const QString& text) {
    QString body = conversation_->toPlainText();
    QString add = text;
    add.remove('\r');
    if (add.endsWith('\n')) add.chop(1);
    QStringList lines = body.isEmpty() ? QStringList{} : body.split('\n');
    lines.push_back(add);
    while (lines.size() > kMaxLines)
        lines.pop_front();
    conversation_->setPlainText(lines.join('\n'));
    conversation_->moveCursor(QTextCursor::End);
    if (services_.lineAdded) services_.lineAdded(add);
}

QString CAuditionDlg::Conversation() const {
    return conversation_->toPlainText();
}

int CAuditionDlg::LineCount() const {
    const QString text = conversation_->toPlainText();
    return text.isEmpty() ? 0 : static_cast<int>(text.count('\n')) + 1;
}

void CAuditionDlg::SendLine() {
    const std::string line = audition::FormatLine(
        std::string(FixedTextView(param_.m_Me.displayName)), input_->text().toStdString());
    if (line.empty()) return;
    AppendText(QString::fromStdString(line));
    input_->clear();
    if (services_.send) services_.send(audition::kSubText, audition::BuildText(line));
}

void CAuditionDlg::OnRemoteSet() {
    if (!teacher_ || !services_.send) return;
    const int codec = std::max(codecs_->currentIndex(), 0);
    const int device = std::max(devices_->currentIndex(), 0);
    services_.send(audition::kSubRemoteSet,
                   audition::BuildRemoteSet(static_cast<BYTE>(codec), static_cast<BYTE>(device)));
}

void CAuditionDlg::OnVolume(bool recording) {
    if (services_.send)
        services_.send(recording ? audition::kSubRecordVolume : audition::kSubPlayVolume, {});
    if (services_.openVolume) services_.openVolume(recording);
}

void CAuditionDlg::Finish(bool ask) {
    if (finished_) return;
    finished_ = true;
    ShowMeters(false);
    own_->StopTalk();
    other_->ResetLevel();
    hide();
    bool letSpeak = false;
    if (teacher_) {
        if (services_.send) services_.send(audition::kSubEnd, {});
        letSpeak = ask && wentThrough_ &&
                   LangMessageBox(parentWidget(),
                                  "Audition completed, Would you like to broadcast his voice?",
                                  "Information", MB_YESNO | MB_ICONQUESTION) == IDYES;
    }
    if (services_.finished) services_.finished(letSpeak);
}

void CAuditionDlg::closeEvent(QCloseEvent* event) {
    // The student's dialog stays until the teacher ends the audition.
    event->ignore();
    if (teacher_) Finish(true);
}

void CAuditionDlg::reject() {
    if (teacher_) Finish(true);
}

void CAuditionDlg::accept() {}

void CAuditionDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return;  // swallowed
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        SendLine();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CAuditionDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == input_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            SendLine();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
