#include "courseware_fixture.h"

#include <QCoreApplication>

#include <cstdlib>

#include "courseware/WebPageSync.h"

namespace {

// Qt WebEngine reads these before the application object exists: as root it runs only without
// its sandbox, and there is no GPU here. The shared contexts must be asked for before the
// application object is made too.
struct WebEngineEnvironment {
    WebEngineEnvironment() {
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 0);
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }
};
const WebEngineEnvironment kWebEngineEnvironment;

}  // namespace

namespace cwtest {

COURSE_ITEM Record(DWORD id, DWORD type, DWORD parent, const char* name, std::string source,
                   DWORD kind) {
    COURSE_ITEM r;
    r.id = id;
    r.type = type;
    r.parentId = parent;
    r.sourceKind = kind;
    r.SetName(name);
    r.SetSource(source);
    return r;
}

std::vector<FakeBrowser::Call> FakeBrowser::Navigations() const {
    std::vector<Call> out;
    for (const auto& c : calls)
        if (c.op == "navigate") out.push_back(c);
    return out;
}

PaneRig::PaneRig(ExplorerState initial) : state(std::move(initial)) {
    ExplorerSeams seams;
    seams.state = [this] { return state; };
    seams.send = [this](const std::vector<BYTE>& m) {
        sent.push_back(m);
        return static_cast<int>(m.size());
    };
    seams.recordPage = [this](std::span<const BYTE> body) {
        recorded.emplace_back(body.begin(), body.end());
    };
    seams.addressChanged = [this](const QString& url) { addresses.push_back(url); };
    auto fake = std::make_unique<FakeBrowser>();
    browser = fake.get();
    pane = std::make_unique<CKvExplorer>(std::move(seams), std::move(fake));
    pane->SetPendingFrameDelay(0);
}

PaneRig::~PaneRig() = default;

std::vector<BYTE> SyncBody(const std::string& page, const std::string& frame,
                           const std::string& target) {
    const auto body = EncodeWebPageSync({page, frame, target});
    return body ? std::vector<BYTE>(body->begin(), body->end()) : std::vector<BYTE>{};
}

}  // namespace cwtest
