#include "panes/CToolBarView.h"

#include <QPainter>
#include <algorithm>

#include "config/CSysParam.h"
#include "config/SkinLayout.h"
#include "shell/CImageComboBox.h"

CToolBarView::CToolBarView(CSysParam& param, QWidget* parent)
    : CSkinFormView(param, kTemplateId, parent) {}

void CToolBarView::SetBitmaps(const QImage& hot, const QImage& cold, const QImage& disabled,
                              const QRect& barRect) {
    pictureHeight_ = cold.isNull() ? 0 : cold.height();
    SetBackground(hot, cold, disabled, barRect);
}

BOOL CToolBarView::LoadLayout(const std::string& section, const std::filesystem::path& skinIni) {
    LoadRules rules;
    rules.texts = false;
    rules.sliders = false;
    rules.banner = false;
    rules.clock = false;
    LoadSection(section, skinIni, rules);
    return TRUE;
}

QString CToolBarView::GetAddressText() const {
    return BrowserBox() != nullptr ? BrowserBox()->currentText() : QString();
}

void CToolBarView::SetAddressText(const QString& text) {
    if (BrowserBox() != nullptr) BrowserBox()->setEditText(text);
}

BOOL CToolBarView::ToggleSplitterPane() {
    rowHidden_ = rowHidden_ ? FALSE : TRUE;
    if (rowSwitch_) rowSwitch_(rowHidden_ != 0);
    return rowHidden_;
}

CSkinFormView::Face CToolBarView::RestingFace(const SKIN_BUTTON& b) const {
    if (b.kind == kSkinButtonToggle) return b.pressed ? kFaceHot : kFaceCold;
    return b.enabled ? kFaceCold : kFaceDisabled;
}

bool CToolBarView::CoursewareGroupFollows() const {
    // A student in admin mode keeps the group as it is, unless he holds the class.
    return !(param_.m_bAdminMode && param_.m_Me.role == kRoleStudent && !param_.IsInCharge());
}

void CToolBarView::PaintSkin(QPainter& p) {
    const QImage& cold = ColdPicture();
    const int w = width();
    const int wp = cold.width();
    const int hp = cold.height();
    const QPoint o = PaneOrigin();
    if (w <= wp) {
        p.drawImage(QPoint(0, 0), cold, QRect(o.x(), o.y(), w, hp));
        return;
    }
    const std::array<int, 2> band =
        SkinLayout::ToolStretch(param_.m_nToolStretchLeft, param_.m_nToolStretchRight, wp);
    const int s1 = band[0];
    const int s2 = band[1];
    // The left part as it is, the band widened, the right end after it.
    p.drawImage(QPoint(0, 0), cold, QRect(0, 0, s1, hp));
    const int stretched = w - wp + (s2 - s1);
    p.drawImage(QRect(s1, 0, stretched, hp), cold, QRect(s1, 0, s2 - s1, hp));
    p.drawImage(QPoint(s1 + stretched, 0), cold, QRect(s2, 0, wp - s2, hp));
}
