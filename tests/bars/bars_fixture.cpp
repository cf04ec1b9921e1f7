#include "bars_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>

#include <cstdlib>
#include <string>

#include "config/CSysParam.h"
#include "qt_spin.h"

namespace barstest {

bool LoadShippedSkin(CSysParam& param) {
    const char* source = std::getenv("QV_SOURCE_DIR");
    if (!source) return false;
    param.m_szProgramDir = std::string(source) + "/resources/";
    param.m_szCurSkin = "Normal";
    param.SetScreenWidthForSkin(1024);
    return param.LoadSkinLayout(TRUE);
}

TestFrame::TestFrame(QSize size, int videoBars) : frame_(std::make_unique<QMainWindow>()) {
    frame_->resize(size);
    frame_->setCentralWidget(new QLabel(QStringLiteral("main view")));
    const DWORD side = CZControlBar::kAlignAny;
    ownVideo_ = new CZControlBarG(frame_.get());
    ownVideo_->SetHostedChild(new QLabel(QStringLiteral("own video")), 106, TRUE, TRUE);
    ownVideo_->Create(QStringLiteral("Video"), frame_.get(), QSize(200, 200), TRUE, 109, side);
    ownVideo_->SetCaption(QStringLiteral("My Video"));
    memberList_ = new CZControlBarG(frame_.get());
    memberList_->SetHostedChild(new QLabel(QStringLiteral("members")), 107, TRUE, TRUE);
    memberList_->Create(QStringLiteral("Classroom"), frame_.get(), QSize(150, 200), TRUE, 110,
                        side);
    memberList_->SetCaption(QStringLiteral("Classroom"));
    frame_->addDockWidget(Qt::LeftDockWidgetArea, ownVideo_);
    frame_->addDockWidget(Qt::RightDockWidgetArea, memberList_);
    for (int i = 0; i < videoBars; ++i) {
        auto* bar = new CRVideoBar(frame_.get());
        bar->Create(QStringLiteral("Video"), frame_.get(), QSize(200, 200), TRUE,
                    CRVideoBar::kFirstBarId + i, side);
        bar->SetIndex(i + 1);
        frame_->addDockWidget(Qt::LeftDockWidgetArea, bar);
        videoBars_.push_back(bar);
    }
}

TestFrame::~TestFrame() = default;

void TestFrame::AddPanes(int topHeight, int bottomHeight) {
    const int width = frame_->width();
    top_ = new CZControlBarG(frame_.get());
    top_->SetHostedChild(new QLabel(QStringLiteral("top")), 112, FALSE, FALSE);
    top_->Create(QStringLiteral("Top"), frame_.get(), QSize(width, topHeight), TRUE, 115,
                 CZControlBar::kAlignTop);
    top_->SetBarSizes(33, topHeight, 33, topHeight, width, topHeight, width, topHeight);
    frame_->addDockWidget(Qt::TopDockWidgetArea, top_);
    bottom_ = new CZControlBarG(frame_.get());
    bottom_->SetHostedChild(new QLabel(QStringLiteral("bottom")), 114, FALSE, FALSE);
    bottom_->Create(QStringLiteral("Bottom"), frame_.get(), QSize(width, bottomHeight), TRUE, 117,
                    CZControlBar::kAlignBottom);
    bottom_->SetBarSizes(33, bottomHeight, 33, bottomHeight, width, bottomHeight, width,
                         bottomHeight);
    frame_->addDockWidget(Qt::BottomDockWidgetArea, bottom_);
}

std::vector<CZControlBar*> TestFrame::AllBars() const {
    std::vector<CZControlBar*> bars{ownVideo_, memberList_};
    if (top_ != nullptr) bars.push_back(top_);
    if (bottom_ != nullptr) bars.push_back(bottom_);
    for (CRVideoBar* bar : videoBars_)
        bars.push_back(bar);
    return bars;
}

CZControlBar* TestFrame::Bar(UINT id) const {
    for (CZControlBar* bar : AllBars())
        if (bar->GetDlgCtrlID() == id) return bar;
    return nullptr;
}

std::filesystem::path TestFrame::Dir() const {
    return std::filesystem::path(dir_.path().toStdString());
}

void TestFrame::ShowAndSettle() {
    frame_->show();
    Settle();
}

void Settle() {
    qttest::Settle(30);
}

QImage MakeFramePicture(int w, int h, int inset, int captionHeight) {
    QImage picture(w, h, QImage::Format_RGB32);
    QPainter p(&picture);
    p.fillRect(picture.rect(), QColor(30, 60, 140));
    p.fillRect(QRect(0, 0, w, captionHeight), QColor(60, 110, 200));
    p.fillRect(QRect(0, 0, w, 1), QColor(170, 200, 255));
    p.fillRect(QRect(inset, captionHeight, w - 2 * inset, h - captionHeight - inset),
               QColor(0, 0, 0));
    return picture;
}

std::filesystem::path OutputDir() {
    std::filesystem::path dir = std::filesystem::current_path() / "bars-pictures";
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace barstest
