#include "app/FramePrintPart.h"

#include <stdlib.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QTabBar>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "app/CMainFrame.h"
#include "app/ClassroomControl.h"
#include "app/ClientApp.h"
#include "config/CSysParam.h"
#include "panes/CKelvandriumView.h"
#include "platform/DocumentConverter.h"
#include "protocol/UserRecord.h"
#include "tools/CPrintFileDlg.h"
#include "whiteboard/CMetafilePicture.h"
#include "whiteboard/CWhiteBoardWnd.h"
#include "whiteboard/PrintedPages.h"

namespace fs = std::filesystem;

namespace {

constexpr BYTE kModePrintedPages = 4;
// Package numbers stay below this, so "<n>.kvz" keeps whole in the server's 13-character name.
constexpr qint64 kPackageNumberLimit = 1000000000;

fs::path PrivateJobFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty()) base = QDir::tempPath();
    QDir().mkpath(base);
    std::string pattern = QDir(base).filePath(QStringLiteral("pages-XXXXXX")).toStdString();
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

}  // namespace

FramePrintPart::FramePrintPart(CMainFrame& frame)
    : frame_(frame), context_(std::make_unique<QObject>()) {}

FramePrintPart::~FramePrintPart() {
    frame_.Control().Seams().openPrintedPages = nullptr;
    frame_.SetPagePackageUnpacker(nullptr);
    // The workers post their completions to the context: it outlives them, and what they
    // posted goes with it.
    JoinWorkers();
    context_.reset();
}

void FramePrintPart::OnCreate() {
    if (!CMetafilePicture::HasRenderer()) {
        CMetafilePicture::SetRenderer([](const QString& path, QSize size) {
            DocumentConverter converter;
            converter.SetOfficeTimeoutMs(kMetafileTimeoutMs);
            return converter.RenderMetafile(path, size);
        });
    }
    frame_.Control().Seams().openPrintedPages = [this](const std::string& path) {
        UnpackPagePackage(path);
    };
    // WM_USER+500 (a downloaded package whose path the frame holds) leads here too.
    frame_.SetPagePackageUnpacker([this](const std::string& path) { UnpackPagePackage(path); });
}

void FramePrintPart::OnClose() {
    // Work that finishes from now on is not shown any more.
    closed_ = true;
}

CWhiteBoardWnd* FramePrintPart::Board() const {
    return frame_.MainView() ? frame_.MainView()->findChild<CWhiteBoardWnd*>() : nullptr;
}

fs::path FramePrintPart::ReceiveDir() const {
    return fs::path(frame_.Context().param.m_szReceiveDir);
}

void FramePrintPart::RunWorker(std::function<void()> work, std::function<void()> done) {
    // Threads that have ended are joined here; the others when the part goes.
    std::erase_if(workers_, [](Worker& w) {
        if (!w.ended->load()) return false;
        w.thread.join();
        return true;
    });
    ++running_;
    QObject* context = context_.get();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, context, ended, work = std::move(work), done = std::move(done)] {
        work();
        QMetaObject::invokeMethod(
            context,
            [this, done] {
                --running_;
                done();
            },
            Qt::QueuedConnection);
        *ended = true;
    });
    workers_.push_back(Worker{std::move(thread), std::move(ended)});
}

void FramePrintPart::JoinWorkers() {
    for (Worker& w : workers_)
        if (w.thread.joinable()) w.thread.join();
    workers_.clear();
}

bool FramePrintPart::OnMessage(UINT message, WPARAM, LPARAM lParam) {
    if (message != kPrintDoneMessage) return false;
    // Sent by the print dialog, whose pages folder goes with it: the pages move into a job
    // folder of this part before the dialog closes.
    auto* dialog = qobject_cast<QObject*>(reinterpret_cast<QObject*>(lParam));
    auto* print = dynamic_cast<CPrintFileDlg*>(dialog);
    if (!print || print->PagesFolder().isEmpty()) return true;
    const fs::path job = PrivateJobFolder();
    if (job.empty()) return true;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(print->PagesFolder().toStdString(), ec)) {
        const std::string name = entry.path().filename().string();
        if (!printed_pages::IsPageName(name) || !entry.is_regular_file(ec)) continue;
        std::error_code moved;
        fs::rename(entry.path(), job / name, moved);
    }
    PrintPages(job);
    return true;
}

void FramePrintPart::PrintPages(const fs::path& folder) {
    CSysParam& p = frame_.Context().param;
    CMetafilePicture::SetPrintRate(p.m_nPrintRate);
    const qint64 n = QDateTime::currentMSecsSinceEpoch() % kPackageNumberLimit;
    const fs::path package = ReceiveDir() / (std::to_string(n) + ".kvz");
    auto packed = std::make_shared<bool>(false);
    RunWorker(
        [folder, package, packed] {
            std::error_code ec;
            fs::create_directories(package.parent_path(), ec);
            int pages = 0;
            *packed = printed_pages::PackPages(folder, package, &pages);
        },
        [this, folder, package, packed] { OnPacked(folder, package, *packed); });
}

void FramePrintPart::OnPacked(const fs::path& folder, const fs::path& package, bool packed) {
    CSysParam& p = frame_.Context().param;
    const ClassSeams& seams = frame_.Control().Seams();
    std::error_code ec;
    if (closed_) {
        // The frame is closing: nothing is sent or shown, nothing stays behind.
        fs::remove(package, ec);
        fs::remove_all(folder, ec);
        return;
    }
    // The teacher's side prints to the class whoever holds it; another member only while he
    // holds the class (the members take pages from those two alone).
    if (packed && (p.IsInCharge() || p.IsTeacherSide()) && seams.distributeFile) {
        std::string uploadName;
        if (seams.distributeFile(kModePrintedPages, package.string(), &uploadName)) {
            if (CWhiteBoardWnd* board = Board()) board->SetText(uploadName);
            if (frame_.Watched())
                frame_.Report(
                    QStringLiteral("printing: sent %1").arg(QString::fromStdString(uploadName)));
        }
    }
    if (packed && frame_.Watched())
        frame_.Report(QStringLiteral("printing: package %1 bytes").arg(fs::file_size(package, ec)));
    fs::remove(package, ec);
    LoadPrintedPages(QString::fromStdString(folder.string()));
    fs::remove_all(folder, ec);
}

void FramePrintPart::UnpackPagePackage(const std::string& path) {
    CMetafilePicture::SetPrintRate(frame_.Context().param.m_nPrintRate);
    const fs::path package = path;
    const fs::path parent = ReceiveDir();
    auto folder = std::make_shared<std::optional<fs::path>>();
    auto error = std::make_shared<std::string>();
    RunWorker([package, parent, folder,
               error] { *folder = printed_pages::UnpackPages(package, parent, error.get()); },
              [this, folder, error] {
                  if (*folder && closed_) {
                      std::error_code ec;
                      fs::remove_all(**folder, ec);
                      return;
                  }
                  if (!*folder) {
                      qWarning("printing: received pages not unpacked: %s", error->c_str());
                      return;
                  }
                  LoadPrintedPages(QString::fromStdString((*folder)->string()));
                  std::error_code ec;
                  fs::remove_all(**folder, ec);
              });
}

int FramePrintPart::LoadPrintedPages(const QString& folder) {
    pagesFolder_ = folder;
    CWhiteBoardWnd* board = Board();
    if (folder.isEmpty() || !board) return 0;
    CKelvandriumView* view = frame_.MainView();
    loading_ = true;
    if (view) view->LockTabNotification(true);
    const int pages = printed_pages::LoadPrintedPages(*board, folder);
    if (view) view->LockTabNotification(false);
    loading_ = false;
    // Reported once the pages are in: whoever follows the program may look at them now.
    if (frame_.Watched()) frame_.Report(QStringLiteral("printing: pages %1").arg(pages));
    return pages;
}
