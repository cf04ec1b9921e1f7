#include "discussion/CChatDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>

#include "base/FixedText.h"
#include "discussion/ChatText.h"
#include "discussion/DiscussionMessages.h"
#include "discussion/DiscussionSender.h"
#include "shell/LangString.h"

namespace {

constexpr int kToLabelWidth = 24;
constexpr int kToListWidth = 110;
constexpr int kSayLabelWidth = 30;
constexpr int kSysCheckWidth = 78;

QPlainTextEdit* MakeDisplay(QWidget* parent) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setReadOnly(true);
    edit->setMaximumBlockCount(CChatDlg::kMaxDisplayLines);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    return edit;
}

void AppendTo(QPlainTextEdit* edit, const QString& line) {
    edit->appendPlainText(line);
    edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
}

QString NameOf(const USER_RECORD& member) {
    return discussion::PeerText(FixedTextView(member.displayName));
}

}  // namespace

CChatDlg::CChatDlg(const DiscussionEnvironment& env, DiscussionSender* sender, QWidget* parent)
    : QWidget(parent), env_(env), sender_(sender) {
    display_ = MakeDisplay(this);
    system_ = MakeDisplay(this);
    system_->hide();
    toLabel_ = new QLabel(QStringLiteral("To:"), this);
    to_ = new QComboBox(this);
    to_->setProperty(kLangKeepItemsProperty, true);
    sayLabel_ = new QLabel(QStringLiteral("Say:"), this);
    say_ = new QComboBox(this);
    say_->setEditable(true);
    say_->setInsertPolicy(QComboBox::NoInsert);
    say_->setProperty(kLangKeepItemsProperty, true);
    say_->lineEdit()->setMaxLength(4 * discussion::kMaxTypedChars);
    say_->lineEdit()->installEventFilter(this);
    installEventFilter(this);
    sysCheck_ = new QCheckBox(QStringLiteral("SysMessage"), this);
    connect(sysCheck_, &QCheckBox::clicked, this, [this](bool on) { ShowSystemPane(on); });
    systemTimer_ = new QTimer(this);
    systemTimer_->setSingleShot(true);
    systemTimer_->setInterval(kSystemPaneMs);
    connect(systemTimer_, &QTimer::timeout, this, &CChatDlg::OnSystemTimer);
    to_->addItem(LangQString("All member"), QVariant());
    LangTranslateWindow(this, TRUE);
    LayoutControls();
}

CChatDlg::~CChatDlg() = default;

void CChatDlg::FillMembers() {
    to_->clear();
    to_->addItem(LangQString("All member"), QVariant());
    if (env_.members) {
        const DWORD myId = env_.MyId();
        auto lock = env_.members->Lock();
        for (int i = 0; i < env_.members->GetSize(); ++i) {
            const USER_RECORD* member = env_.members->GetAt(i);
            if (!member || member->id == myId) continue;
            to_->addItem(NameOf(*member), QVariant::fromValue<quint32>(member->id));
        }
    }
    to_->setCurrentIndex(0);
}

void CChatDlg::ClearMembers() {
    to_->clear();
    display_->clear();
    ClearInput();
}

void CChatDlg::AddMember(const USER_RECORD& member) {
    if (member.id == env_.MyId()) return;
    for (int i = 1; i < to_->count(); ++i)
        if (to_->itemData(i).toUInt() == member.id) {
            to_->setItemText(i, NameOf(member));
            return;
        }
    to_->addItem(NameOf(member), QVariant::fromValue<quint32>(member.id));
}

void CChatDlg::RemoveMember(DWORD memberId) {
    for (int i = to_->count() - 1; i >= 1; --i)
        if (to_->itemData(i).isValid() && to_->itemData(i).toUInt() == memberId) to_->removeItem(i);
}

void CChatDlg::AddLine(DWORD /*senderId*/, const QString& text) {
    AppendTo(display_, text);
}

bool CChatDlg::AddPeerLine(DWORD senderId, std::string_view line) {
    // The line's own break ends it; any other break inside is made a blank.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    QString text = discussion::PeerText(line);
    if (senderId != kReplayedSenderId) {
        const auto member = env_.FindMember(senderId);
        if (!member) return false;
        // The sender writes his own name; a line that does not start with the name the
        // classroom knows him by gets that name in front, so no one speaks as another.
        const QString name = NameOf(*member);
        const bool named = !name.isEmpty() && (text.startsWith(name + QLatin1Char(':')) ||
                                               text.startsWith(name + QLatin1String(" ==> ")));
        if (!named) text = name + QLatin1String(": ") + text;
    }
    AddLine(senderId, text);
    return true;
}

void CChatDlg::AddSysLine(const QString& text) {
    QString line = text;
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    AppendTo(system_, line);
    systemTimer_->start();
    ShowSystemPane(true);
}

void CChatDlg::ClearDiscussion() {
    display_->clear();
}

void CChatDlg::ClearInput() {
    say_->setEditText(QString());
}

void CChatDlg::SetSystemPaneInterval(int ms) {
    systemTimer_->setInterval(ms);
}

bool CChatDlg::SendInput() {
    const QString text = discussion::TrimTyped(say_->currentText(), discussion::kMaxTypedChars);
    if (text.isEmpty()) return false;
    AddToHistory(text);

    const USER_RECORD me = env_.Me();
    const QString myName = NameOf(me);
    discussion::RelayTarget target = discussion::RelayTarget::WholeClass();
    QString line;
    const int chosen = to_->currentIndex();
    if (chosen < 0) return false;
    if (chosen == 0) {
        line = QStringLiteral("%1: %2\r\n").arg(myName, text);
    } else {
        if (!to_->itemData(chosen).isValid()) return false;
        const auto member = env_.FindMember(to_->itemData(chosen).toUInt());
        if (!member || FixedTextView(member->loginName).empty()) return false;
        line = QStringLiteral("%1 ==> %2: %3\r\n").arg(myName, NameOf(*member), text);
        target = discussion::RelayTarget::Member(member->id);
    }

    QString shown = line;
    shown.chop(2);
    AddLine(me.id, shown);
    ClearInput();

    const QByteArray bytes = line.toUtf8();
    const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (sender_) {
        const auto message = discussion::BuildChatLine(sender_->MyId(), target, view);
        sender_->SendToServer(message);
    }
    if (tap_) {
        std::vector<BYTE> record(bytes.begin(), bytes.end());
        record.push_back(0);
        tap_(record);
    }
    return true;
}

void CChatDlg::AddToHistory(const QString& text) {
    const int same = say_->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (same >= 0) say_->removeItem(same);
    say_->addItem(text);
    while (say_->count() > kHistorySize)
        say_->removeItem(0);
}

QStringList CChatDlg::History() const {
    QStringList list;
    for (int i = 0; i < say_->count(); ++i)
        list << say_->itemText(i);
    return list;
}

QString CChatDlg::DiscussionText() const {
    return display_->toPlainText();
}

QString CChatDlg::SystemText() const {
    return system_->toPlainText();
}

bool CChatDlg::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == say_->lineEdit() || watched == this) &&
        discussion::TakeInputKey(event, [this] { SendInput(); }))
        return true;
    return QWidget::eventFilter(watched, event);
}

void CChatDlg::OnSystemTimer() {
    if (!sysCheck_->isChecked()) ShowSystemPane(false);
}

void CChatDlg::ShowSystemPane(bool show) {
    systemShown_ = show;
    system_->setVisible(show);
    LayoutControls();
}

void CChatDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutControls();
}

// The bottom row's controls as wide and high as their texts and the font need (a
// translation or a larger font must not cut them); the display takes what is left above.
// The recipient list is as wide as its first entry ("All member", translated) needs; member
// names longer than that show cut.
int CChatDlg::ToListWidth() const {
    const QString first = to_->count() > 0 ? to_->itemText(0) : LangQString("All member");
    QStyleOptionComboBox opt;
    opt.initFrom(to_);
    opt.editable = to_->isEditable();
    const QFontMetrics fm = to_->fontMetrics();
    const QSize content(fm.horizontalAdvance(first) + 4, fm.height());
    return std::max(
        kToListWidth,
        to_->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, content, to_).width());
}

int CChatDlg::BottomRowHeight() const {
    return std::max({kBottomRowHeight, to_->sizeHint().height(), say_->sizeHint().height(),
                     sysCheck_->sizeHint().height()});
}

QSize CChatDlg::sizeHint() const {
    const QSize least = minimumSizeHint();
    return {least.width(), least.height() + (kShownLines - 2) * fontMetrics().lineSpacing()};
}

QSize CChatDlg::minimumSizeHint() const {
    // The row and two lines of the display.
    const int lines = 2 * fontMetrics().lineSpacing() + 2 * display_->frameWidth() + 4;
    const int width = std::max(kToLabelWidth, toLabel_->sizeHint().width() + 4) + ToListWidth() +
                      std::max(kSayLabelWidth, sayLabel_->sizeHint().width() + 4) + 60 +
                      std::max(kSysCheckWidth, sysCheck_->sizeHint().width() + 4);
    return {width, BottomRowHeight() + lines};
}

void CChatDlg::LayoutControls() {
    const int cx = width();
    const int cy = height();
    const int row = BottomRowHeight();
    const int top = std::max(0, cy - row);
    if (systemShown_) {
        const int sysWidth = cx * 2 / 5;
        display_->setGeometry(0, 0, cx - sysWidth, top);
        system_->setGeometry(cx - sysWidth, 0, sysWidth, top);
    } else {
        display_->setGeometry(0, 0, cx, top);
    }
    const int toLabelWidth = std::max(kToLabelWidth, toLabel_->sizeHint().width() + 4);
    const int sayLabelWidth = std::max(kSayLabelWidth, sayLabel_->sizeHint().width() + 4);
    const int checkWidth = std::max(kSysCheckWidth, sysCheck_->sizeHint().width() + 4);
    int x = 0;
    toLabel_->setGeometry(x, top, toLabelWidth, row);
    x += toLabelWidth;
    const int toListWidth = ToListWidth();
    to_->setGeometry(x, top, toListWidth, row);
    x += toListWidth;
    sayLabel_->setGeometry(x, top, sayLabelWidth, row);
    x += sayLabelWidth;
    const int checkLeft = std::max(x, cx - checkWidth);
    say_->setGeometry(x, top, std::max(0, checkLeft - 2 - x), row);
    sysCheck_->setGeometry(checkLeft, top, checkWidth, row);
}
