#include "panes_fixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <cstdlib>
#include <cstring>

#include "base/FixedText.h"

namespace fs = std::filesystem;

namespace panestest {

fs::path SourceResources() {
    const char* source = std::getenv("QV_SOURCE_DIR");
    return fs::path(source != nullptr ? source : ".") / "resources";
}

SkinWorld::SkinWorld(std::vector<std::string> removed) : param_(std::make_unique<CSysParam>()) {
    fs::path program = SourceResources();
    if (!removed.empty()) {
        copy_ = std::make_unique<testfs::TempDir>();
        program = copy_->Path() / "resources";
        fs::create_directories(program / "Skin");
        fs::copy(SourceResources() / "Skin" / "Normal", program / "Skin" / "Normal",
                 fs::copy_options::recursive);
        for (const std::string& name : removed)
            fs::remove(program / "Skin" / "Normal" / name);
    }
    param_->m_szProgramDir = program.string() + "/";
    param_->m_szCurSkin = "Normal";
    param_->SetScreenWidthForSkin(1024);
}

SkinWorld::~SkinWorld() = default;

bool SkinWorld::LoadSkin(DWORD ownRole) {
    param_->m_Me.role = ownRole;
    param_->m_bSkinLoaded = 0;
    return param_->LoadSkinLayout(param_->IsTeacherSide()) != 0;
}

namespace {

void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

}  // namespace

void MouseMove(QWidget* w, QPoint at) {
    SendMouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
}
void MousePress(QWidget* w, QPoint at) {
    SendMouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
}
void MouseRelease(QWidget* w, QPoint at) {
    SendMouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}
void Click(QWidget* w, QPoint at) {
    MouseMove(w, at);
    MousePress(w, at);
    MouseRelease(w, at);
}

USER_RECORD Member(DWORD id, const char* name, DWORD role, DWORD flags) {
    USER_RECORD r;
    r.id = id;
    r.role = role;
    r.flags = flags;
    std::strncpy(r.displayName, name, sizeof r.displayName - 1);
    std::strncpy(r.loginName, name, sizeof r.loginName - 1);
    return r;
}

fs::path SaveShot(QWidget* w, const std::string& name) {
    const fs::path dir = fs::current_path() / "panes-shots";
    fs::create_directories(dir);
    const fs::path file = dir / (name + ".png");
    w->grab().save(QString::fromStdString(file.string()));
    return file;
}

}  // namespace panestest
