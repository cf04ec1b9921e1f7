#include "app/FrameFilesPart.h"

#include <algorithm>
#include <filesystem>

#include "app/CMainFrame.h"
#include "app/ClassroomControl.h"
#include "base/FixedText.h"
#include "config/CSysParam.h"
#include "courseware/CCourseList.h"
#include "filedist/DownloadQueue.h"
#include "filedist/FileDistributor.h"
#include "net/CNetHub.h"
#include "net/ServerMessageHandler.h"
#include "platform/DialogService.h"
#include "platform/ProgramRunner.h"
#include "protocol/CUserList.h"
#include "protocol/UserRecord.h"
#include "shell/LangString.h"

using filedist::FileDistributor;
using filedist::FileDistServices;
using filedist::FileDistSettings;

FrameFilesPart::FrameFilesPart(CMainFrame& frame) : frame_(frame) {}

FrameFilesPart::~FrameFilesPart() {
    frame_.Control().Seams().stopFileTransfers = nullptr;
    frame_.Control().Seams().sendDialogBusy = nullptr;
    frame_.Control().Seams().distributeTestPaper = nullptr;
    frame_.Control().Seams().distributeFile = nullptr;
    distributor_.reset();
}

FileDistServices FrameFilesPart::Services() {
    ClientContext& context = frame_.Context();
    CSysParam& p = context.param;
    CNetHub& hub = context.hub;
    FileDistServices s;
    s.settings = [&p] {
        FileDistSettings settings;
        settings.myId = p.m_Me.id;
        settings.loginName = std::string(FixedTextView(p.m_Me.loginName));
        settings.inCharge = p.IsInCharge() != 0;
        settings.receiveProtocol = static_cast<int>(p.m_Me.receiveProtocol);
        settings.receiveDir = p.m_szReceiveDir;
        settings.courseUrl = p.m_szCourseURL;
        if (p.m_nFileSendSpeed > 0) settings.fileSendSpeedBps = p.m_nFileSendSpeed;
        settings.classBandwidthKbps = p.m_nServerBandwidth;
        settings.uploadLimitMb = p.m_nUploadLimitMB;
        settings.distributeByMulti = p.m_bDistributeByMulti != 0;
        settings.printRate = p.m_nPrintRate;
        return settings;
    };
    // Also from the upload thread: the link's send is safe from any thread.
    s.sendToServer = [&hub](const std::vector<BYTE>& message) {
        return hub.MainLink().Send(message.data(), static_cast<int>(message.size()), 1, 0, 1);
    };
    s.sendQueueLength = [&hub] { return hub.MainLink().GetRemainSize(); };
    // Only the teacher, the assistant or the member in charge distribute files.
    s.senderMayDistribute = [&p](DWORD sender) {
        auto lock = p.m_UserList.Lock();
        return p.m_UserList.IsTeacherSideUser(sender) || p.m_UserList.IsUserInCharge(sender);
    };
    // A distributed page comes from another member: the courseware pane opens it only
    // through its check of received addresses.
    s.navigateBrowser = [this](const std::string& url) {
        const ClassSeams& seams = frame_.Control().Seams();
        if (seams.navigateReceivedPage) seams.navigateReceivedPage(url);
    };
    s.openWithShell = [](const std::string& path) { OpenWithDesktop(path); };
    s.openTestPaper = [this](const std::string& path) {
        const ClassSeams& seams = frame_.Control().Seams();
        if (seams.openTestPaper) seams.openTestPaper(path);
    };
    s.setPrintRate = [&p](int rate) { p.m_nPrintRate = rate; };
    s.openPrintedPages = [this](const std::string& path) {
        const ClassSeams& seams = frame_.Control().Seams();
        if (seams.openPrintedPages) seams.openPrintedPages(path);
    };
    // A course package the sender withdrew: its cached copy below the received files goes.
    s.deleteCoursePackage = [&p](const std::string& path) {
        CCourseList::DeletePackedFile(path, std::filesystem::path(p.m_szReceiveDir));
    };
    // Downloads go through the frame's download command, as a posted message.
    s.requestDownload = [this](const std::string& url, DWORD option) {
        pendingDownloads_.push_back(url);
        PostMessage(&frame_, FileDistributor::kDownloadCommandMessage, option, 0);
    };
    return s;
}

void FrameFilesPart::OnCreate() {
    distributor_ = std::make_unique<FileDistributor>(Services(), &frame_, true);
    frame_.Control().Seams().stopFileTransfers = [this] {
        if (distributor_) distributor_->StopAll();
    };
    frame_.Control().Seams().sendDialogBusy = [this] {
        return distributor_ && distributor_->SendDialogBusy();
    };
    frame_.Control().Seams().distributeTestPaper = [this](const std::string& path) {
        std::string uploaded;
        if (distributor_) distributor_->DistributeFile(kTestPaperMode, path, &uploaded);
    };
    frame_.Control().Seams().distributeFile = [this](BYTE mode, const std::string& path,
                                                     std::string* uploadName) {
        return distributor_ && distributor_->DistributeFile(mode, path, uploadName);
    };
}

bool FrameFilesPart::OnCommand(int id) {
    if (id != kCmdSendFile) return false;
    OnSendFile();
    return true;
}

void FrameFilesPart::OnSendFile() {
    if (!distributor_) return;
    if (!frame_.Context().param.IsInCharge()) {
        LangMessageBox(&frame_, "You aren't the speaker!", "Information",
                       MB_OK | MB_ICONINFORMATION);
        return;
    }
    distributor_->ShowSendFileDialog();
}

bool FrameFilesPart::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!distributor_) return false;
    switch (message) {
        case ServerMessageHandler::kFileMessage:
            distributor_->OnFileDistributeMessage(wParam, lParam);
            return true;
        case FileDistributor::kDownloadCommandMessage: {
            // A download command without a queued address is nobody's: dropped.
            if (pendingDownloads_.empty()) return true;
            const std::string url = std::move(pendingDownloads_.front());
            pendingDownloads_.pop_front();
            distributor_->Downloads().DownloadCommand(url, static_cast<DWORD>(wParam),
                                                      frame_.Context().param.m_szReceiveDir);
            return true;
        }
        default:
            return false;
    }
}

void FrameFilesPart::OnLinkLostByWatch() {
    if (distributor_) distributor_->CloseSendDialog();
}

void FrameFilesPart::OnClose() {
    if (distributor_) distributor_->StopAll();
}
