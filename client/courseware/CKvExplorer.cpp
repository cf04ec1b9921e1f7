#include "courseware/CKvExplorer.h"

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QtDebug>

#include "courseware/CourseUrl.h"
#include "courseware/WebPageSync.h"
#include "protocol/ProtocolHeaders.h"

namespace {

constexpr BYTE kRoleTeacher = 1;
constexpr BYTE kRoleStudent = 2;
constexpr BYTE kRoleAssistant = 3;

std::string Utf8(const QString& text) {
    return text.toStdString();
}

QString FromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

// Addresses compare without regard to case, and the browser's own spelling of an address
// ("http://h" shown as "http://h/") counts as the same.
bool SameLocation(const QString& a, const QString& b) {
    if (a.compare(b, Qt::CaseInsensitive) == 0) return true;
    if (a.isEmpty() || b.isEmpty()) return false;
    const QString na = QUrl(a).toString(QUrl::FullyEncoded | QUrl::NormalizePathSegments);
    const QString nb = QUrl(b).toString(QUrl::FullyEncoded | QUrl::NormalizePathSegments);
    return !na.isEmpty() && na.compare(nb, Qt::CaseInsensitive) == 0;
}

// The browser's own error and information pages, and the blank page, are never sent to the
// class.
bool IsBrowserOwnPage(const QString& url) {
    return url.contains(QLatin1String("res:"), Qt::CaseInsensitive) ||
           url.startsWith(QLatin1String("about:"), Qt::CaseInsensitive) ||
           url.startsWith(QLatin1String("chrome-error:"), Qt::CaseInsensitive) ||
           url.startsWith(QLatin1String("chrome:"), Qt::CaseInsensitive);
}

// A typed address without a scheme: a path is a local file, anything else a web address.
// Blanks inside an address (a local path written plainly) are escaped; leading blanks are
// kept, so they still hide no scheme from the checks.
QString WithScheme(const QString& url) {
    if (url.startsWith('/')) return FromUtf8(LocalFileUrl(Utf8(url)));
    QString escaped = url;
    if (!url.startsWith(' ')) escaped.replace(' ', QLatin1String("%20"));
    if (!UrlScheme(Utf8(escaped)).empty()) return escaped;
    return QStringLiteral("http://") + escaped;
}

}  // namespace

CKvExplorer::CKvExplorer(ExplorerSeams seams, std::unique_ptr<BrowserControl> browser,
                         QWidget* parent)
    : QWidget(parent), seams_(std::move(seams)), browser_(std::move(browser)) {
    setObjectName(QLatin1String(kExplorerWindowName));
    if (!browser_) browser_ = MakeWebEngineBrowser(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (QWidget* w = browser_->Widget()) layout->addWidget(w);

    BrowserControl::Events events;
    events.beforeNavigate = [this](const QString& url, const QString& target) {
        OnBeforeNavigate2(url, target);
    };
    events.navigateComplete = [this](const QString& url) { OnNavigateComplete2(url); };
    browser_->SetEvents(std::move(events));
}

CKvExplorer::~CKvExplorer() {
    // The browser's events must not reach a pane that is going.
    if (browser_) browser_->SetEvents({});
}

ExplorerState CKvExplorer::State() const {
    return seams_.state ? seams_.state() : ExplorerState{};
}

QString CKvExplorer::LocationURL() const {
    try {
        return browser_->LocationUrl();
    } catch (...) {
        return {};
    }
}

void CKvExplorer::NavigateURL(const QString& url, const QString& targetFrame) {
    // Nothing to show: an empty address never becomes a view of the file system's root.
    if (url.isEmpty()) return;
    if (navigating_) {
        qWarning("courseware: navigation to %s refused while another one runs",
                 qPrintable(url.left(200)));
        return;
    }
    navigating_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);

    m_strSentPage.clear();
    m_strSentFrame.clear();
    try {
        browser_->Stop();
    } catch (...) {
    }

    QString working = WithScheme(url);
    if (const auto local = FindLocalCourseFile(Utf8(working), State().receiveDir);
        local && !local->empty())
        working = FromUtf8(LocalFileUrl(*local));

    const bool allowed = IsAllowedLocalUrl(Utf8(working));
    if (allowed) {
        try {
            browser_->Navigate(working, targetFrame);
        } catch (...) {
        }
    } else {
        qWarning("courseware: address refused: %s", qPrintable(working.left(200)));
    }

    QApplication::restoreOverrideCursor();
    navigating_ = false;
    if (!allowed) return;
    ++m_nBackCount;
    m_nForwardCount = 0;
}

void CKvExplorer::NavigateReceivedURL(const QString& url) {
    const ExplorerState state = State();
    std::string target = Utf8(url);
    if (const auto local = FindLocalCourseFile(target, state.receiveDir); local && !local->empty())
        target = LocalFileUrl(*local);
    if (!IsAllowedReceivedUrl(target, std::filesystem::path(state.receiveDir))) {
        qWarning("courseware: received address refused: %s", qPrintable(url.left(200)));
        return;
    }
    NavigateURL(FromUtf8(target));
}

void CKvExplorer::ShowBlank() {
    m_strSentPage.clear();
    m_strSentFrame.clear();
    m_bPendingFrame = false;
    m_strPendingURL.clear();
    m_strPendingTarget.clear();
    try {
        browser_->Stop();
        browser_->Navigate(QStringLiteral("about:blank"), {});
    } catch (...) {
    }
}

void CKvExplorer::NavigateFrame(const QString& url, const QString& targetFrame) {
    m_strSentPage.clear();
    m_strSentFrame.clear();
    if (!IsAllowedLocalUrl(Utf8(url))) return;
    try {
        browser_->Navigate(url, targetFrame);
    } catch (...) {
    }
}

void CKvExplorer::GoBack() {
    --m_nBackCount;
    ++m_nForwardCount;
    try {
        browser_->GoBack();
    } catch (...) {
    }
}

void CKvExplorer::GoForward() {
    ++m_nBackCount;
    --m_nForwardCount;
    try {
        browser_->GoForward();
    } catch (...) {
    }
}

void CKvExplorer::Stop() {
    try {
        browser_->Stop();
    } catch (...) {
    }
}

void CKvExplorer::Refresh() {
    try {
        browser_->Refresh();
    } catch (...) {
    }
}

void CKvExplorer::OnBeforeNavigate2(const QString& /*url*/, const QString& targetFrame) {
    m_strStartLocation = LocationURL();
    m_strLastTarget = targetFrame;
}

void CKvExplorer::OnNavigateComplete2(const QString& url) {
    const QString location = LocationURL();
    const ExplorerState state = State();
    if (state.inCharge && !IsBrowserOwnPage(location)) SendPageSync(location, url, m_strLastTarget);
    if (seams_.addressChanged) seams_.addressChanged(location);

    if (state.role == kRoleStudent && m_bPendingFrame && !m_strPendingURL.isEmpty() &&
        !m_strPendingTarget.isEmpty() && !m_strLastTarget.isEmpty()) {
        const QString frameUrl = m_strPendingURL;
        const QString target = m_strPendingTarget;
        m_bPendingFrame = false;
        m_strPendingURL.clear();
        m_strPendingTarget.clear();
        // The frameset has begun loading its frames; the slide frame follows after a pause,
        // without holding up the interface meanwhile.
        if (pendingDelayMs_ <= 0) {
            NavigateFrame(frameUrl, target);
        } else {
            QTimer::singleShot(pendingDelayMs_, this,
                               [this, frameUrl, target] { NavigateFrame(frameUrl, target); });
        }
    }
}

void CKvExplorer::SendPageSync(const QString& page, const QString& framePage,
                               const QString& targetFrame) {
    const ExplorerState state = State();
    // The courseware power decides which of the two teacher-side members speaks for the class.
    if (state.role == kRoleTeacher && state.assistantId != 0 && (state.powers & kCoursewarePower))
        return;
    if (state.role == kRoleAssistant && state.teacherId != 0 && !(state.powers & kCoursewarePower))
        return;

    const QString startPage = FromUtf8(state.startPage);
    if (page.compare(startPage, Qt::CaseInsensitive) == 0 ||
        framePage.compare(startPage, Qt::CaseInsensitive) == 0)
        return;

    QString target = targetFrame;
    if (IsPresentationSideFrame(Utf8(target))) {
        // A side frame of a presentation moves with its slide: send it as the slide frame,
        // once per pair of addresses.
        if (page.compare(m_strSentPage, Qt::CaseInsensitive) == 0 &&
            framePage.compare(m_strSentFrame, Qt::CaseInsensitive) == 0)
            return;
        target = QLatin1String(kPresentationSlideFrame);
    }
    m_strSentPage = page;
    m_strSentFrame = framePage;

    WEB_PAGE_SYNC sync;
    sync.page = LocalToCourseURL(Utf8(page), state.loginName, state.courseUrl);
    sync.framePage = LocalToCourseURL(Utf8(framePage), state.loginName, state.courseUrl);
    sync.targetFrame = Utf8(target);
    m_strSentFramePage = FromUtf8(sync.framePage);

    const auto message = BuildPageSyncToClass(state.myId, sync);
    if (!message) {
        qWarning("courseware: page change not sent, an address is longer than its field");
        return;
    }
    if (seams_.send) seams_.send(*message);
    if (seams_.recordPage)
        seams_.recordPage(std::span<const BYTE>(*message).subspan(kRelayHeaderSize));
}

void CKvExplorer::OnPageSyncCommand(DWORD sender, std::span<const BYTE> payload) {
    const ExplorerState state = State();
    if (sender != kReplayedSenderId && sender == state.myId) return;
    OnWebPageSync(payload);
}

void CKvExplorer::OnWebPageSync(std::span<const BYTE> body) {
    const auto sync = DecodeWebPageSync(body);
    if (!sync) return;
    // Recorded as it came, before it is applied; only the body itself, never what trails it.
    if (seams_.recordPage) seams_.recordPage(body.first(kWebPageSyncSize));

    const ExplorerState state = State();
    QString page = FromUtf8(sync->page);
    QString frame = FromUtf8(sync->framePage);
    const QString target = FromUtf8(sync->targetFrame);
    const QString current = LocationURL();
    if (page.isEmpty()) return;

    // Local copies are used for both addresses or for neither.
    const auto localPage = FindLocalCourseFile(sync->page, state.receiveDir);
    const auto localFrame = FindLocalCourseFile(sync->framePage, state.receiveDir);
    if (localPage && localFrame) {
        if (!localPage->empty()) page = FromUtf8(LocalFileUrl(*localPage));
        if (!localFrame->empty()) frame = FromUtf8(LocalFileUrl(*localFrame));
    }

    const std::filesystem::path receiveDir = state.receiveDir;
    if (!IsAllowedReceivedUrl(Utf8(page), receiveDir) ||
        (!frame.isEmpty() && !IsAllowedReceivedUrl(Utf8(frame), receiveDir)) ||
        !IsAllowedFrameName(sync->targetFrame)) {
        qWarning("courseware: received page change refused: %s", qPrintable(page.left(200)));
        return;
    }

    if (SameLocation(current, page)) {
        NavigateURL(frame, target);
        return;
    }
    NavigateURL(page);
    m_bPendingFrame = true;
    m_strPendingURL = frame;
    m_strPendingTarget = target;
}

void CKvExplorer::SendPageToUser(DWORD userId) {
    const QString location = LocationURL();
    if (location.isEmpty() && m_strStartLocation.isEmpty()) return;
    if (IsPresentationSideFrame(Utf8(m_strLastTarget))) m_strLastTarget.clear();
    WEB_PAGE_SYNC sync;
    // The joiner opens the frame page of the latest change as its page; the top document
    // becomes its pending frame.
    sync.page = Utf8(m_strSentFramePage);
    sync.framePage = Utf8(m_strStartLocation);
    sync.targetFrame = Utf8(m_strLastTarget);
    const auto message = BuildPageSyncToUser(State().myId, userId, sync);
    if (!message) return;
    if (seams_.send) seams_.send(*message);
}
