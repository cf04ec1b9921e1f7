#include "media/CVoiceTalkWnd.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

#include "shell/ColorRef.h"

CVoiceTalkWnd::CVoiceTalkWnd(VoiceTalkHost* host, QWidget* parent) : QWidget(parent), host_(host) {
    decay_.setInterval(kDecayMs);
    QObject::connect(&decay_, &QTimer::timeout, this, &CVoiceTalkWnd::OnDecayTick);
}

CVoiceTalkWnd::~CVoiceTalkWnd() {
    StopTalk();
    level_ = 0;
}

void CVoiceTalkWnd::SetMeterColour(COLORREF colour) {
    colour_ = colour;
    update();
}

void CVoiceTalkWnd::SetHorizontal(bool horizontal) {
    horizontal_ = horizontal;
    update();
}

void CVoiceTalkWnd::StartGroupTalk(const std::vector<DWORD>& members, BOOL wholeClass) {
    if (!host_) return;
    // A new talk replaces a running one, so that its sender and group are let go.
    if (ownTalk_) StopTalk();
    mode_ = kModeGroup;
    target_ = wholeClass ? kTargetWholeClass : kTalkGroup;
    members_ = members;
    if (target_ == kTalkGroup) host_->OpenGroup(kTalkGroup, members_);
    const int codec = host_->VoiceCodec();
    const BYTE body[1] = {static_cast<BYTE>(codec)};
    host_->SendToGroup(target_, kTalkStartWord, body);
    host_->OpenMicrophone();
    host_->StartVoiceViaServer(target_, codec);
    ownTalk_ = true;
    talking_ = true;
    update();
}

void CVoiceTalkWnd::StartPeerTalk(DWORD member) {
    if (!host_) return;
    if (ownTalk_) StopTalk();
    DWORD ip = 0;
    UINT port = 0;
    // Nobody to talk to without his address.
    if (!host_->AddPeer(member, &ip, &port)) return;
    mode_ = kModePeer;
    peer_ = member;
    members_.clear();
    host_->OpenMicrophone();
    host_->StartVoiceDirect(ip, port, host_->VoiceCodec());
    ownTalk_ = true;
    talking_ = true;
    update();
}

void CVoiceTalkWnd::AddTalkMember(DWORD member) {
    if (!host_ || !ownTalk_ || mode_ != kModeGroup) return;
    if (target_ == kTalkGroup &&
        std::find(members_.begin(), members_.end(), member) == members_.end())
        return;
    const BYTE body[1] = {static_cast<BYTE>(host_->VoiceCodec())};
    host_->SendToMember(member, kTalkStartWord, body);
    if (target_ == kTalkGroup) host_->AddGroupMembers(kTalkGroup, {member});
}

void CVoiceTalkWnd::StopTalk() {
    if (!ownTalk_ || !host_) return;
    host_->CloseMicrophone();
    host_->StopVoice();
    if (mode_ == kModeGroup) {
        host_->SendToGroup(target_, kTalkStopWord, {});
        if (target_ == kTalkGroup) host_->CloseGroup(kTalkGroup);
    } else {
        host_->RemovePeer(peer_);
    }
    ownTalk_ = false;
    talking_ = false;
    level_ = 0;
    update();
}

void CVoiceTalkWnd::SetActive() {
    talking_ = true;
    update();
}

void CVoiceTalkWnd::ResetLevel() {
    // The own talk, if any, is ended only by StopTalk.
    talking_ = ownTalk_;
    level_ = 0;
    update();
}

void CVoiceTalkWnd::SetLevel(short level) {
    level_ = level;
    levelArrived_ = true;
    RequestRepaint();
}

void CVoiceTalkWnd::RequestRepaint() {
    // One queued repaint at a time, whatever the rate of levels.
    if (repaintQueued_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            repaintQueued_ = false;
            update();
        },
        Qt::QueuedConnection);
}

int CVoiceTalkWnd::BarExtent(short level, int extent) {
    const int magnitude = std::min(std::abs(static_cast<int>(level)), 32767);
    return static_cast<int>(static_cast<long long>(magnitude) * extent / 32767);
}

void CVoiceTalkWnd::paintEvent(QPaintEvent*) {
    if (!decay_.isActive()) decay_.start();
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, Qt::black);
    const QColor colour = ColorFromRef(colour_);
    const short level = level_.load();
    if (horizontal_) {
        const int w = BarExtent(level, r.width());
        p.fillRect(QRect(r.left(), r.top(), w, r.height()), colour);
    } else {
        const int h = BarExtent(level, r.height());
        p.fillRect(QRect(r.left(), r.bottom() - h + 1, r.width(), h), colour);
    }
}

void CVoiceTalkWnd::OnDecayTick() {
    if (!levelArrived_.exchange(false)) {
        // Nothing to let fall until a level comes (its repaint starts the timer again); a
        // meter already at rest is not repainted.
        decay_.stop();
        if (level_.exchange(0) != 0) update();
    }
}
