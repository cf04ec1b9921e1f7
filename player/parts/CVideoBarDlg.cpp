#include "player/parts/CVideoBarDlg.h"

#include "player/parts/CLevelWnd.h"
#include "player/parts/CPlayerVideoWnd.h"

CVideoBarDlg::CVideoBarDlg(QWidget* parent, VideoCodecSettings codec) : QWidget(parent) {
    setObjectName("VideoBarDlg");
    video_ = new CPlayerVideoWnd(this, std::move(codec));
    video_->setObjectName("PlayerVideoWnd");
    level_ = new CLevelWnd(this);
    level_->setObjectName("LevelWnd");
    video_->SetLayoutHook([this] { LayOut(); });
    video_->show();
    LayOut();
}

void CVideoBarDlg::SetLevelStrip(bool on) {
    levelStrip_ = on;
    LayOut();
}

void CVideoBarDlg::LayOut() {
    const int w = width();
    const int h = height();
    const int strip = levelStrip_ ? kLevelStripWidth : 0;
    video_->setGeometry(0, 0, std::max(0, w - strip), h);
    level_->setGeometry(w - strip, 0, strip, h);
    level_->setVisible(strip > 0);
}

void CVideoBarDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOut();
}
