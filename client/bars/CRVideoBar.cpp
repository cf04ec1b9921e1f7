#include "bars/CRVideoBar.h"

#include <QContextMenuEvent>

#include "bars/internal/VideoPicture.h"
#include "config/CSysParam.h"
#include "shell/LangString.h"

CRVideoBar::CRVideoBar(QWidget* parent) : CZControlBarG(parent) {
    m_pPicture = new bars_internal::VideoPicture();
    SetHostedChild(m_pPicture, kPictureId, TRUE, TRUE);
    SetHasCloseButton(true);
    connect(this, &CZControlBarG::closeClicked, this, &CRVideoBar::CloseVideo);
}

CRVideoBar::~CRVideoBar() = default;

void CRVideoBar::ShowVideo(DWORD userId, const QString& name) {
    m_dwUserId.store(userId);
    m_bActive.store(true);
    SetCaption(name);
}

void CRVideoBar::CloseVideo() {
    const bool wasActive = m_bActive.exchange(false);
    m_dwUserId.store(0);
    m_pPicture->Clear();
    SetCaption(LangQString("Video"));
    if (wasActive && m_onClose) m_onClose(*this);
}

void CRVideoBar::SetVideoImage(const QImage& frame) {
    m_pPicture->SetFrame(frame);
}

QSize CRVideoBar::PictureSize() const {
    return m_pPicture->FrameSize();
}

LRESULT CRVideoBar::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE || (message == WM_COMMAND && LoWord(wParam) == kCloseVideoCommand)) {
        CloseVideo();
        return 0;
    }
    return CZControlBarG::OnWindowMessage(message, wParam, lParam);
}

void CRVideoBar::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();  // no menu
}

void ApplyVideoBarSkin(CZControlBarG& bar, const CSysParam& param) {
    bar.SetCaptionStyle(param.m_rcVideoBarVolume, param.m_nVideoBarFontSize,
                        param.m_crVideoBarFont);
    bar.SetCaptionBitmap(param.m_bmVideoBarBack, param.m_rcVideoBarBack, param.m_nVideoBarBack5,
                         param.m_nVideoBarBack6);
}

QWidget* CRVideoBar::PictureWidget() const {
    return m_pPicture;
}
