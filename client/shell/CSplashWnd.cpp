#include "shell/CSplashWnd.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <filesystem>
#include <string>

#include "platform/CJpeg.h"
#include "platform/IniFile.h"
#include "shell/LangString.h"

CSplashWnd::CSplashWnd() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
    // The login dialog keeps the focus; the splash only sits behind it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(LangQString("Ready to connect the server"));
}

CSplashWnd::~CSplashWnd() = default;

QString CSplashWnd::PicturePath(const QString& programDir, const QString& skinName,
                                int screenWidth) {
    const QString skinDir = programDir + QStringLiteral("Skin/") + skinName + QLatin1Char('/');
    const QString skinFile =
        skinDir +
        (screenWidth > kNarrowScreenWidth ? QStringLiteral("1024.ini") : QStringLiteral("800.ini"));
    IniFile skin{std::filesystem::path(skinFile.toStdString())};
    skin.Load();  // a missing skin file leaves the default
    QString splash =
        QString::fromStdString(skin.GetString(kSkinSection, kSplashKey, kDefaultSplash));
    splash.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return skinDir + splash;
}

BOOL CSplashWnd::Create(const QString& picturePath) {
    auto jpeg = std::make_unique<CJpeg>();
    if (picturePath.isEmpty() || !jpeg->Load(picturePath, 1) || jpeg->GetWidth() <= 0) return FALSE;
    jpeg_ = std::move(jpeg);
    image_ = QImage();
    return ShowCentred(QSize(jpeg_->GetWidth(), jpeg_->GetHeight()));
}

BOOL CSplashWnd::Create(const QImage& picture) {
    if (picture.isNull()) return FALSE;
    jpeg_.reset();
    image_ = picture;
    return ShowCentred(picture.size());
}

bool CSplashWnd::IsOpen() const {
    return jpeg_ != nullptr || !image_.isNull();
}

QRect CSplashWnd::ScreenRect() const {
    if (screen_) return *screen_;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->geometry();
    return QRect();
}

BOOL CSplashWnd::ShowCentred(QSize size) {
    const QRect screen = ScreenRect();
    setFixedSize(size);
    move(screen.x() + (screen.width() - size.width()) / 2,
         screen.y() + (screen.height() - size.height()) / 2);
    show();
    return TRUE;
}

bool CSplashWnd::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate && onActivate_) onActivate_();
    return handled;
}

void CSplashWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (jpeg_)
        jpeg_->Draw(&painter, QRect(), QRect());
    else if (!image_.isNull())
        painter.drawImage(QPoint(0, 0), image_);
}
