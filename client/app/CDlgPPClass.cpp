#include "app/CDlgPPClass.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "config/ClassParameters.h"
#include "config/SystemSettings.h"
#include "platform/DialogService.h"
#include "shell/LangString.h"

namespace {

// Kick-out values and picture sizes have no range of their own on the page; these keep them
// to what the program can use.
constexpr int kKickoutMax = 100000;
constexpr int kPasteMin = 1;
constexpr int kPasteMax = ClassParameters::kMaxPasteDimension;
constexpr int kNumberFieldWidth = 64;

QLineEdit* NumberEdit(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setMaximumWidth(kNumberFieldWidth);
    return e;
}

void SetNumber(QLineEdit* e, int value, int low, int high) {
    e->setText(QString::number(std::clamp(value, low, high)));
}

QCheckBox* Check(const char* text, QWidget* parent) {
    return new QCheckBox(QString::fromUtf8(text), parent);
}

QLabel* Buddy(const char* text, QWidget* field, QWidget* parent) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setBuddy(field);
    return l;
}

}  // namespace

QString CDlgPPClass::BandwidthText(int kbps) {
    if (kbps == 0) return LangQString("No limited");
    // Units are shown as they are in every language.
    if (kbps >= kBytesPerKb)
        return QString::asprintf("%.2fMbps", static_cast<double>(kbps) / 1024.0);
    return QString::asprintf("%dKbps", kbps);
}

CDlgPPClass::CDlgPPClass(bool teacherSide, QWidget* parent)
    : SettingsPage(parent), teacherSide_(teacherSide) {
    auto* page = new QVBoxLayout(this);

    // Class setting
    auto* cls = new QGroupBox("Class setting", this);
    auto* cg = new QGridLayout(cls);
    limited_ = Check("Image limited", cls);
    width_ = NumberEdit(cls);
    height_ = NumberEdit(cls);
    proportional_ = Check("Proportional", cls);
    auto* size = new QHBoxLayout;
    size->addWidget(limited_);
    size->addWidget(width_);
    size->addWidget(Buddy("×", height_, cls));
    size->addWidget(height_);
    size->addWidget(new QLabel("Pixel", cls));
    size->addWidget(proportional_);
    size->addStretch(1);
    width_->setAccessibleName("Picture width");
    height_->setAccessibleName("Picture height");
    cg->addLayout(size, 0, 0, 1, 3);
    stopVideo_ = Check("Stop cast video while cast screen", cls);
    cg->addWidget(stopVideo_, 1, 0, 1, 3);
    voiceStop_ = Check("Stop student voice while teacher speaking", cls);
    voiceStop_->hide();
    autoHide_ = Check("Auto hide tools", cls);
    autoHide_->hide();
    colourButton_ = new QPushButton("Select...", cls);
    colourFrame_ = new QFrame(cls);
    colourFrame_->setFrameShape(QFrame::Box);
    colourFrame_->setFixedSize(40, 20);
    colourFrame_->setAutoFillBackground(true);
    auto* colour = new QHBoxLayout;
    colour->addWidget(Buddy("Set whiteboard color", colourButton_, cls));
    colour->addWidget(colourFrame_);
    colour->addWidget(colourButton_);
    colour->addStretch(1);
    cg->addLayout(colour, 2, 0, 1, 3);
    page->addWidget(cls);

    // Kickout
    kickGroup_ = new QGroupBox("Kickout", this);
    auto* kg = new QGridLayout(kickGroup_);
    kickScore_ = NumberEdit(kickGroup_);
    QLabel* scoreLabel = Buddy("Kickouted:Decrease score", kickScore_, kickGroup_);
    scoreLabel->hide();
    kickScore_->hide();
    kickTime_ = NumberEdit(kickGroup_);
    QLabel* timeLabel = Buddy("Kickouted the time can login (Minute):", kickTime_, kickGroup_);
    kg->addWidget(timeLabel, 0, 0);
    kg->addWidget(kickTime_, 0, 1);
    kg->setColumnStretch(2, 1);
    page->addWidget(kickGroup_);

    // File distribute
    auto* files = new QGroupBox("File distribute", this);
    auto* fg = new QGridLayout(files);
    speed_ = NumberEdit(files);
    QLabel* speedLabel = Buddy("Send file with speed", speed_, files);
    fg->addWidget(speedLabel, 0, 0);
    fg->addWidget(speed_, 0, 1);
    fg->addWidget(new QLabel("kbps", files), 0, 2);
    multicast_ = Check("Distribute file by multicast", files);
    fg->addWidget(multicast_, 1, 0, 1, 3);
    fg->setColumnStretch(3, 1);
    page->addWidget(files);

    // other
    auto* other = new QGroupBox("other", this);
    auto* og = new QGridLayout(other);
    showInfo_ = Check("Show system infomation", other);
    loop_ = Check("Loop play course", other);
    volume_ = Check("Show sound volume", other);
    floatVideo_ = Check("Full video float other video", other);
    second_ = Check("Full video show in the second monitor", other);
    og->addWidget(showInfo_, 0, 0);
    og->addWidget(loop_, 0, 1);
    og->addWidget(volume_, 1, 0);
    og->addWidget(floatVideo_, 1, 1);
    og->addWidget(second_, 2, 0, 1, 2);
    cycle_ = NumberEdit(other);
    auto* cycleRow = new QHBoxLayout;
    cycleRow->addWidget(Buddy("Auto round monitor time(Minute):", cycle_, other));
    cycleRow->addWidget(cycle_);
    cycleRow->addStretch(1);
    og->addLayout(cycleRow, 3, 0, 1, 2);
    bandwidth_ = new QLabel(other);
    bandwidth_->setMinimumWidth(120);
    bandwidth_->setProperty(kLangKeepItemsProperty, true);
    auto* bandwidthRow = new QHBoxLayout;
    bandwidthRow->addWidget(new QLabel("Limited bandwidth:", other));
    bandwidthRow->addWidget(bandwidth_);
    bandwidthRow->addStretch(1);
    og->addLayout(bandwidthRow, 4, 0, 1, 2);
    page->addWidget(other);
    page->addStretch(1);

    if (!teacherSide_) {
        for (QWidget* w :
             std::initializer_list<QWidget*>{kickGroup_, scoreLabel, timeLabel, kickScore_,
                                             kickTime_, multicast_, speed_, speedLabel})
            w->setEnabled(false);
    }
    connect(limited_, &QCheckBox::toggled, this, [this] { OnImageLimited(); });
    connect(colourButton_, &QPushButton::clicked, this, [this] { OnSelectColour(); });
}

void CDlgPPClass::Load(const SystemSettings& v) {
    limited_->setChecked(v.pasteBmpLimit != 0);
    SetNumber(width_, v.pasteBmp.cx, kPasteMin, kPasteMax);
    SetNumber(height_, v.pasteBmp.cy, kPasteMin, kPasteMax);
    proportional_->setChecked(v.pasteBmpScale != 0);
    stopVideo_->setChecked(v.screenNoVideo != 0);
    voiceStop_->setChecked(v.tVoiceStopS != 0);
    autoHide_->setChecked(v.autoHideTools != 0);
    colour_ = v.wbColor;
    SetNumber(kickScore_, v.kickoutScore, 0, kKickoutMax);
    SetNumber(kickTime_, v.kickoutTime, 0, kKickoutMax);
    SetNumber(speed_, v.fileSendSpeed / kBytesPerKb, kSendSpeedMin, kSendSpeedMax);
    multicast_->setChecked(v.distributeByMulti != 0);
    showInfo_->setChecked(v.showInfo != 0);
    loop_->setChecked(v.playLoop != 0);
    volume_->setChecked(v.showVolumn != 0);
    floatVideo_->setChecked(v.floatOtherVideo != 0);
    second_->setChecked(v.monitorIndex == 2);
    SetNumber(cycle_, v.autoRoundMonTime, kCycleMin, kCycleMax);
    bandwidth_->setText(BandwidthText(v.serverBandwidth));
    OnImageLimited();
    ShowColour();
}

bool CDlgPPClass::Exchange(SystemSettings& v, QWidget** bad, QString* message) {
    // Every number is read first, so that a refusal takes nothing.
    int cx = 0, cy = 0, score = 0, time = 0, speed = 0, cycle = 0;
    if (!ReadInt(width_, kPasteMin, kPasteMax, &cx, bad, message) ||
        !ReadInt(height_, kPasteMin, kPasteMax, &cy, bad, message) ||
        !ReadInt(kickScore_, 0, kKickoutMax, &score, bad, message) ||
        !ReadInt(kickTime_, 0, kKickoutMax, &time, bad, message) ||
        !ReadInt(speed_, kSendSpeedMin, kSendSpeedMax, &speed, bad, message) ||
        !ReadInt(cycle_, kCycleMin, kCycleMax, &cycle, bad, message))
        return false;
    v.pasteBmpLimit = limited_->isChecked() ? 1 : 0;
    v.pasteBmp = {cx, cy};
    v.pasteBmpScale = proportional_->isChecked() ? 1 : 0;
    v.screenNoVideo = stopVideo_->isChecked() ? 1 : 0;
    v.tVoiceStopS = voiceStop_->isChecked() ? 1 : 0;
    v.autoHideTools = autoHide_->isChecked() ? 1 : 0;
    v.wbColor = colour_;
    v.kickoutScore = score;
    v.kickoutTime = time;
    v.distributeByMulti = multicast_->isChecked() ? 1 : 0;
    v.showInfo = showInfo_->isChecked() ? 1 : 0;
    v.playLoop = loop_->isChecked() ? 1 : 0;
    v.showVolumn = volume_->isChecked() ? 1 : 0;
    v.floatOtherVideo = floatVideo_->isChecked() ? 1 : 0;
    v.autoRoundMonTime = cycle;
    return true;
}

void CDlgPPClass::OnOK(SystemSettings& v) {
    // Exchange has accepted the speed by now.
    v.fileSendSpeed = speed_->text().trimmed().toInt() * kBytesPerKb;
    v.monitorIndex = second_->isChecked() ? 2 : 1;
    // "No video while casting the screen" keeps what its box shows (Exchange took it).
}

void CDlgPPClass::OnImageLimited() {
    const bool on = limited_->isChecked();
    width_->setEnabled(on);
    height_->setEnabled(on);
    proportional_->setEnabled(on);
}

void CDlgPPClass::OnSelectColour() {
    COLORREF chosen = 0;
    if (!DialogService::Current().ChooseColour(this, colour_, &chosen)) return;
    colour_ = chosen;
    ShowColour();
}

void CDlgPPClass::ShowColour() {
    QPalette palette = colourFrame_->palette();
    palette.setColor(QPalette::Window,
                     QColor(colour_ & 0xFF, (colour_ >> 8) & 0xFF, (colour_ >> 16) & 0xFF));
    colourFrame_->setPalette(palette);
    colourFrame_->update();
}
