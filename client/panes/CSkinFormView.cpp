#include "panes/CSkinFormView.h"

#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cstring>

#include "config/CSysParam.h"
#include "config/SkinLayout.h"
#include "panes/internal/PaneText.h"
#include "platform/IniFile.h"
#include "shell/CAdjustButton_Camlink.h"
#include "shell/CGifPicture.h"
#include "shell/CImageComboBox.h"

namespace fs = std::filesystem;

namespace {

// A skin may name at most this many buttons; more is a broken file, not a layout.
constexpr int kMaxButtons = 256;

bool IsPageButton(UINT id) {
    return id == panecmd::kWhiteboardPage || id == panecmd::kCoursewarePage ||
           id == panecmd::kScreenPage;
}

bool IsCoursewareButton(UINT id) {
    switch (id) {
        case panecmd::kBrowserBack:
        case panecmd::kBrowserForward:
        case panecmd::kBrowserRefresh:
        case panecmd::kBrowserHome:
        case panecmd::kBrowserStop:
        case panecmd::kBrowserGo:
            return true;
        default:
            return false;
    }
}

}  // namespace

CommandSink PostCommandTo(QObject* mainWindow, const QObject* source) {
    QPointer<QObject> target(mainWindow);
    return [target, source](UINT id) {
        if (target)
            PostMessage(target, WM_COMMAND, MakeWParam(static_cast<WORD>(id), 0),
                        HandleParam(source));
    };
}

CSkinFormView::CSkinFormView(CSysParam& param, UINT templateId, QWidget* parent)
    : QWidget(parent), MessageTarget(this), param_(param), templateId_(templateId) {
    setMouseTracking(true);
    // The pane paints every pixel of what is repainted (its skin, or its window colour where
    // the skin does not reach), so nothing behind it is painted first: a banner frame or the
    // clock's second repaints this pane's own small area alone.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    problems_ = [](const std::string& what) {
        qWarning("skinned pane: cannot use %s", what.c_str());
    };
}

CSkinFormView::~CSkinFormView() {
    // The banner's timer and the mixer's callbacks point at this pane.
    if (banner_) banner_->StopAnimation();
    if (micControl_) micControl_->SetChangeCallback({});
    if (waveControl_) waveControl_->SetChangeCallback({});
}

void CSkinFormView::SetBackground(const QImage& hot, const QImage& cold, const QImage& disabled,
                                  const QRect& paneRect) {
    hot_ = hot;
    cold_ = cold;
    disabled_ = disabled;
    origin_ = paneRect.topLeft();
    if (!HasPictures()) Report("the pane's skin pictures");
    update();
}

bool CSkinFormView::HasPictures() const {
    return !hot_.isNull() && !cold_.isNull() && !disabled_.isNull();
}

const QImage& CSkinFormView::Picture(Face face) const {
    switch (face) {
        case kFaceHot:
            return hot_;
        case kFaceDisabled:
            return disabled_;
        default:
            return cold_;
    }
}

void CSkinFormView::Report(const std::string& what) {
    if (!reported_.insert(what).second) return;
    if (problems_) problems_(what);
}

void CSkinFormView::Post(UINT id) {
    if (sink_) sink_(id);
}

void CSkinFormView::LoadSkin(const std::string& section, const fs::path& skinIni) {
    LoadSection(section, skinIni, LoadRules{});
}

void CSkinFormView::LoadSection(const std::string& section, const fs::path& skinIni,
                                const LoadRules& rules) {
    using namespace skinsection;
    // 1. Every button loses its place; the ones the layout names get one back.
    const bool firstLoad = buttons_.empty();
    for (SKIN_BUTTON& b : buttons_)
        b.rect = QRect();

    // 2. Names in the section are relative to the skin's folder. We resolve them there
    // instead of changing the process's current directory, which other threads share.
    IniFile ini(skinIni);
    ini.Load();
    const fs::path skinFolder = skinIni.parent_path();

    // 3. The address box.
    delete browser_;
    browserRect_ = ReadRect(ini, section, "Browser");
    if (!browserRect_.isEmpty()) {
        auto* box = new CImageComboBox(this);
        box->SetOwnerDraw(false);
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setProperty("controlId", static_cast<int>(panecmd::kAddressBox));
        box->setGeometry(browserRect_);
        box->installEventFilter(this);
        if (box->lineEdit()) box->lineEdit()->installEventFilter(this);
        box->show();
        browser_ = box;
    }

    // 4. Texts and their colour.
    if (rules.texts) {
        nickName_ = ReadRect(ini, section, "NickName").translated(-origin_);
        className_ = ReadRect(ini, section, "ClassName").translated(-origin_);
        loginTime_ = ReadRect(ini, section, "LoginTime").translated(-origin_);
        textColour_ = QColor(ini.GetInt(section, "TextColorR", 0) & 0xFF,
                             ini.GetInt(section, "TextColorG", 0) & 0xFF,
                             ini.GetInt(section, "TextColorB", 0) & 0xFF);
    }

    // 5. The volume sliders take their background from the cold picture.
    if (rules.sliders) {
        const auto makeSlider = [&](const char* key, UINT id, WORD position,
                                    QPointer<CAdjustButton_Camlink>* slot, QString* tip) {
            delete slot->data();
            *slot = nullptr;
            const SkinRectFile entry = ParseRectFile(ReadValue(ini, section, key, kEmptyRect));
            if (entry.rect.isEmpty()) return;
            *tip = QString::fromStdString(entry.tip);
            const std::optional<fs::path> thumb = SkinLayout::PicturePath(skinFolder, entry.file);
            auto* slider = new CAdjustButton_Camlink(this);
            const QPoint at = entry.rect.topLeft() - origin_;
            if (!thumb || !slider->Create(this, cold_, at.x(), at.y(), entry.rect.width(), position,
                                          id, QString::fromStdString(thumb->string()), TRUE, *tip,
                                          origin_.x(), origin_.y())) {
                delete slider;
                Report(entry.file.empty() ? std::string(key) : entry.file);
                return;
            }
            slider->setEnabled(mixer_ != nullptr);
            slider->show();
            *slot = slider;
        };
        makeSlider("MicRect", kMicSliderId, 0, &micSlider_, &micTip_);
        const WORD waveLevel =
            mixer_ != nullptr ? static_cast<WORD>(mixer_->WaveOutLevel() & 0xFFFF) : 0;
        makeSlider("WaveRect", kWaveSliderId, waveLevel, &waveSlider_, &waveTip_);
    }

    // 6, 7. The buttons; a second key with the same id moves the existing button.
    const int count = std::clamp(ini.GetInt(section, "Count", 0), 0, kMaxButtons);
    bool hasRecordVolume = false;
    for (int i = 0; i < count; ++i) {
        SkinButtonEntry e = ParseButton(ReadValue(ini, section, "Button" + std::to_string(i)));
        e.button.rect.translate(-origin_);
        if (e.button.id == panecmd::kRecordVolume) hasRecordVolume = true;
        auto it = std::find_if(buttons_.begin(), buttons_.end(),
                               [&](const SKIN_BUTTON& b) { return b.id == e.button.id; });
        if (it != buttons_.end()) {
            it->rect = e.button.rect;
            it->image = e.button.image;
            it->kind = e.button.kind;
            tips_[static_cast<std::size_t>(it - buttons_.begin())] = e.tip;
        } else {
            buttons_.push_back(e.button);
            tips_.push_back(e.tip);
        }
    }

    // 8. The banner.
    if (rules.banner) {
        if (banner_) banner_->StopAnimation();
        banner_.reset();
        bannerWanted_ = false;
        const SkinRectFile entry = ParseRectFile(ReadValue(ini, section, "Banner", kEmptyRect));
        bannerRect_ = entry.rect.translated(-origin_);
        if (!bannerRect_.isEmpty()) {
            auto gif = std::make_unique<CGifPicture>();
            const std::optional<fs::path> file = SkinLayout::PicturePath(skinFolder, entry.file);
            if (file && gif->Load(QString::fromStdString(file->string()))) {
                banner_ = std::move(gif);
            } else {
                Report(entry.file.empty() ? std::string("Banner") : entry.file);
            }
        }
    }

    // 12 (before 9, so the group below sees only the buttons that stay).
    for (std::size_t i = buttons_.size(); i-- > 0;) {
        if (buttons_[i].rect.isEmpty()) {
            buttons_.erase(buttons_.begin() + static_cast<std::ptrdiff_t>(i));
            tips_.erase(tips_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    hover_ = -1;
    pressed_ = -1;

    // 9. A first load starts on the whiteboard page; the teacher side has no screen view.
    if (firstLoad) {
        OnButtonCommand(panecmd::kWhiteboardPage);
        if (param_.IsTeacherSide()) EnableButton(panecmd::kScreenPage, FALSE);
    }

    // 10. A layout with the recording-volume button drives the mixer.
    if (rules.sliders && hasRecordVolume && !micControl_) SetUpVolumeControls();

    // 11. The login clock.
    if (rules.clock && !clockTimer_) {
        clockTimer_ = new QTimer(this);
        clockTimer_->setInterval(kClockPeriodMs);
        connect(clockTimer_, &QTimer::timeout, this, &CSkinFormView::OnClockTick);
        clockTimer_->start();
    }
    update();
}

void CSkinFormView::SetMixer(PaneMixer* mixer) {
    if (mixer_ != mixer) {
        if (micControl_) micControl_->SetChangeCallback({});
        micControl_.reset();
        waveControl_.reset();
    }
    mixer_ = mixer;
    if (micSlider_) micSlider_->setEnabled(mixer_ != nullptr);
    if (waveSlider_) waveSlider_->setEnabled(mixer_ != nullptr);
    if (mixer_ != nullptr && FindButton(panecmd::kRecordVolume) != nullptr) SetUpVolumeControls();
}

void CSkinFormView::SetUpVolumeControls() {
    if (mixer_ == nullptr) return;
    micControl_ = mixer_->OpenInputLine(mixer_->FindMicrophoneLine());
    if (micControl_) {
        micControl_->IsLineReady();
        micControl_->SetChangeCallback([this](int level) { OnMicLevelChanged(level); });
        const int level = micControl_->GetLevel();
        if (micSlider_) micSlider_->SetPos(static_cast<WORD>(std::clamp(level, 0, 65535)));
    }
    waveControl_ = mixer_->OpenWaveOut();
    if (waveControl_) waveControl_->EnableLine();
}

void CSkinFormView::OnMicLevelChanged(int level) {
    if (micSlider_) micSlider_->SetPos(static_cast<WORD>(std::clamp(level, 0, 65535)));
}

void CSkinFormView::SetMicLine(int index) {
    if (mixer_ == nullptr) return;
    std::unique_ptr<PaneVolumeLine> line = mixer_->OpenInputLine(index);
    if (!line) return;
    if (micControl_) micControl_->SetChangeCallback({});
    micControl_ = std::move(line);
    micControl_->IsLineReady();
    micControl_->SetChangeCallback([this](int level) { OnMicLevelChanged(level); });
    const int level = micControl_->GetLevel();
    micControl_->DisableLine();
    micControl_->EnableLine();
    OnMicLevelChanged(level);
}

void CSkinFormView::StartBanner() {
    bannerWanted_ = true;
    // A hidden pane keeps its banner still; it starts when the pane is shown.
    if (banner_ && !bannerRect_.isEmpty() && isVisible())
        banner_->StartAnimation(this, bannerRect_);
}

const SKIN_BUTTON* CSkinFormView::FindButton(UINT id) const {
    for (const SKIN_BUTTON& b : buttons_)
        if (b.id == id) return &b;
    return nullptr;
}

int CSkinFormView::HitTest(const QPoint& point) const {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        if (buttons_[i].enabled && buttons_[i].rect.contains(point)) return static_cast<int>(i);
    }
    return -1;
}

void CSkinFormView::EnableButton(UINT id, BOOL enable) {
    for (SKIN_BUTTON& b : buttons_) {
        if (b.id != id) continue;
        b.enabled = enable != 0 ? TRUE : FALSE;
        update(b.rect);
        return;
    }
}

void CSkinFormView::SetButtonPressed(UINT id, BOOL pressed) {
    for (SKIN_BUTTON& b : buttons_) {
        if (b.id != id) continue;
        b.pressed = pressed != 0 ? TRUE : FALSE;
        update(b.rect);
        return;
    }
}

CSkinFormView::Face CSkinFormView::RestingFace(const SKIN_BUTTON& b) const {
    if (b.kind == kSkinButtonToggle && b.pressed) return kFaceHot;
    if (!b.enabled) return kFaceDisabled;
    return kFaceCold;
}

CSkinFormView::Face CSkinFormView::FaceOf(int index) const {
    if (index < 0 || index >= static_cast<int>(buttons_.size())) return kFaceCold;
    const SKIN_BUTTON& b = buttons_[static_cast<std::size_t>(index)];
    if (b.enabled) {
        // The press look: a pressed button goes cold, any other hot.
        if (index == pressed_) return b.pressed ? kFaceCold : kFaceHot;
        if (index == hover_) return kFaceHot;
    }
    return RestingFace(b);
}

void CSkinFormView::OnButtonCommand(UINT id) {
    if (!IsPageButton(id)) return;
    EnableStretchButton(id == panecmd::kScreenPage ? TRUE : FALSE);
    EnableCoursewareButtons(id == panecmd::kCoursewarePage ? TRUE : FALSE);
    for (SKIN_BUTTON& b : buttons_) {
        if (b.id == id) {
            b.pressed = TRUE;
        } else if (IsPageButton(b.id) && b.pressed) {
            b.pressed = FALSE;
        }
    }
    update();
}

void CSkinFormView::EnableStretchButton(BOOL enable) {
    for (SKIN_BUTTON& b : buttons_) {
        if (b.id == panecmd::kScreenFit && (b.enabled != 0) != (enable != 0)) {
            b.enabled = enable;
            update(b.rect);
        }
    }
}

bool CSkinFormView::CoursewareGroupFollows() const {
    return !(param_.m_bAdminMode && param_.m_Me.role == kRoleStudent);
}

void CSkinFormView::EnableCoursewareButtons(BOOL enable) {
    if (!CoursewareGroupFollows()) return;
    for (SKIN_BUTTON& b : buttons_) {
        if (IsCoursewareButton(b.id) && (b.enabled != 0) != (enable != 0)) {
            b.enabled = enable;
            update(b.rect);
        }
    }
    if (browser_) browser_->setEnabled(enable != 0);
}

QString CSkinFormView::ToolTipAt(const QPoint& point) const {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        if (buttons_[i].rect.contains(point) && !tips_[i].empty())
            return QString::fromStdString(tips_[i]);
    }
    return {};
}

QString CSkinFormView::ClockText() const {
    return panetext::ElapsedClock(param_.m_dwEnterTime, clock_ ? clock_() : NowMs());
}

bool CSkinFormView::IsClockRunning() const {
    return clockTimer_ != nullptr && clockTimer_->isActive();
}

void CSkinFormView::OnClockTick() {
    if (!loginTime_.isEmpty()) update(loginTime_);
}

void CSkinFormView::DrawFace(QPainter& p, const QRect& rect, Face face) const {
    const QImage& picture = Picture(face);
    if (picture.isNull() || rect.isEmpty()) return;
    p.drawImage(rect.topLeft(), picture, rect.translated(origin_));
}

void CSkinFormView::PaintSkin(QPainter& p) {
    p.drawImage(QPoint(0, 0), cold_, rect().translated(origin_));
}

void CSkinFormView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // Only what lies in the repainted area is drawn (the clock's second, a banner frame).
    const QRect dirty = event ? event->rect() : rect();
    if (!HasPictures() || !QRect(QPoint(0, 0), cold_.size()).contains(rect().translated(origin_)))
        p.fillRect(dirty, palette().window());
    if (HasPictures()) {
        PaintSkin(p);
        for (std::size_t i = 0; i < buttons_.size(); ++i) {
            if (!buttons_[i].rect.intersects(dirty)) continue;
            const Face face = FaceOf(static_cast<int>(i));
            if (face != kFaceCold) DrawFace(p, buttons_[i].rect, face);
        }
    }
    const bool texts = (!className_.isEmpty() && className_.intersects(dirty)) ||
                       (!nickName_.isNull() && nickName_.intersects(dirty)) ||
                       (!loginTime_.isEmpty() && loginTime_.intersects(dirty));
    if (!texts) {
        // A banner frame's own repaint: the skin under it, then the frame.
        if (banner_ && banner_->IsAnimating()) banner_->PaintAnimation(&p);
        return;
    }
    if (!className_.isEmpty()) {
        QFont font = p.font();
        font.setPixelSize(kFontPixelHeight);
        p.setFont(font);
        p.setPen(textColour_);
        p.setBackgroundMode(Qt::TransparentMode);
        const QFontMetrics fm(font);
        p.save();
        p.setClipRect(className_);
        p.drawText(className_.topLeft() + QPoint(0, fm.ascent()),
                   panetext::FixedField(param_.m_Classroom.name, sizeof param_.m_Classroom.name));
        p.restore();
        if (!nickName_.isNull())
            p.drawText(
                nickName_.topLeft() + QPoint(0, fm.ascent()),
                panetext::FixedField(param_.m_Me.displayName, sizeof param_.m_Me.displayName));
        if (!loginTime_.isEmpty())
            p.drawText(loginTime_.topLeft() + QPoint(0, fm.ascent()), ClockText());
    } else if (!loginTime_.isEmpty()) {
        // The clock's own repaint: the place restored from the cold picture, then the text.
        QFont font = p.font();
        font.setPixelSize(kFontPixelHeight);
        p.setFont(font);
        p.setPen(textColour_);
        p.drawText(loginTime_.topLeft() + QPoint(0, QFontMetrics(font).ascent()), ClockText());
    }
    if (banner_ && banner_->IsAnimating()) banner_->PaintAnimation(&p);
}

void CSkinFormView::UpdateCursor(const QPoint& point) {
    const int i = HitTest(point);
    const bool hand = i >= 0 || (BannerTakesHandCursor() && !bannerRect_.isEmpty() &&
                                 bannerRect_.contains(point));
    if (hand) {
        if (cursor().shape() != Qt::PointingHandCursor) setCursor(Qt::PointingHandCursor);
    } else if (testAttribute(Qt::WA_SetCursor)) {
        unsetCursor();
    }
}

void CSkinFormView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const int i = HitTest(pos);
    if (i != hover_) {
        const int old = hover_;
        hover_ = i;
        if (old >= 0 && old < static_cast<int>(buttons_.size()))
            update(buttons_[static_cast<std::size_t>(old)].rect);
        if (i >= 0) update(buttons_[static_cast<std::size_t>(i)].rect);
    }
    UpdateCursor(pos);
    QWidget::mouseMoveEvent(event);
}

void CSkinFormView::leaveEvent(QEvent* event) {
    if (hover_ >= 0 && hover_ < static_cast<int>(buttons_.size()))
        update(buttons_[static_cast<std::size_t>(hover_)].rect);
    hover_ = -1;
    QWidget::leaveEvent(event);
}

void CSkinFormView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const int i = HitTest(event->position().toPoint());
        pressed_ = i;
        if (i >= 0) update(buttons_[static_cast<std::size_t>(i)].rect);
    }
    QWidget::mousePressEvent(event);
}

void CSkinFormView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int i = HitTest(event->position().toPoint());
    const int wasPressed = pressed_;
    pressed_ = -1;
    if (wasPressed >= 0 && wasPressed < static_cast<int>(buttons_.size()))
        update(buttons_[static_cast<std::size_t>(wasPressed)].rect);
    const int count = static_cast<int>(buttons_.size());
    if (i >= 0 && i < count && (hover_ >= 0 || PostsWithoutHover())) {
        const UINT id = buttons_[static_cast<std::size_t>(i)].id;
        Post(id);
        const int target = hover_ >= 0 && hover_ < count ? hover_ : i;
        SKIN_BUTTON& b = buttons_[static_cast<std::size_t>(target)];
        if (b.kind == kSkinButtonToggle) b.pressed = b.pressed ? FALSE : TRUE;
        update(b.rect);
        OnButtonCommand(id);
    }
    QWidget::mouseReleaseEvent(event);
}

void CSkinFormView::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Post(panecmd::kBrowserGo);
        return;
    }
    QWidget::keyReleaseEvent(event);
}

bool CSkinFormView::eventFilter(QObject* watched, QEvent* event) {
    // Enter released in the address box also means Go.
    if (event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (!key->isAutoRepeat()) Post(panecmd::kBrowserGo);
            return true;  // once, not again from the box and the pane
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool CSkinFormView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = ToolTipAt(help->pos());
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, this);
        }
        return true;
    }
    // The banner wakes the program only while someone can see it.
    if (event->type() == QEvent::Hide && banner_) {
        banner_->StopAnimation();
    } else if (event->type() == QEvent::Show && bannerWanted_ && banner_ &&
               !bannerRect_.isEmpty()) {
        banner_->StartAnimation(this, bannerRect_);
    }
    return QWidget::event(event);
}

LRESULT CSkinFormView::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_SLIDER_POSITION) return 0;
    // Only the release sets a level; dragging just moves the thumb.
    if (LoWord(wParam) != kSliderReleased) return 0;
    const int position = HiWord(wParam);
    if (micSlider_ && lParam == HandleParam(micSlider_.data())) {
        if (micControl_) micControl_->SetLevel(position);
    } else if (waveSlider_ && lParam == HandleParam(waveSlider_.data())) {
        if (waveControl_) waveControl_->SetLevel(position);
    }
    return 0;
}
