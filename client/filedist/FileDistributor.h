// The main frame's side of file distribution: what it does with server command 22
// (WM_USER+202) and with a file that has arrived whole (WM_USER+205). The frame owns one
// FileDistributor and calls its entry points on the interface thread:
//
//   WM_USER+202 (wParam: (length << 16) | sub-code, lParam: body) -> OnFileDistribute
//   StopAllActivities(full)                                        -> StopAll
//   the teacher's "Send file" command                              -> ShowSendFileDialog
//   a course upload, printed pages, a test paper                   -> DistributeFile
//   WM_USER+207 (download command) when the frame handles it       -> Downloads().DownloadCommand
//
// On the member in charge the server's answers go to the uploader; on every other member the
// distributor keeps the receivers of pushed files (one per file, under its own lock), offers
// downloads of pulled files, deletes cached course packages and queues printed pages. A
// receiver that has the whole file is handled here by its mode: 0 asks to open it, 1 nothing,
// 2 the answer sheet (seam), 3 a ".kvz" package is unpacked beside itself, 4 printed pages
// (seam).
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/BaseTypes.h"
#include "filedist/DownloadQueue.h"
#include "filedist/FileDistServices.h"
#include "filedist/FileReceiver.h"
#include "filedist/FileUploader.h"
#include "platform/WindowMessages.h"

class QWidget;

namespace filedist {

class CDownloadDlg;
class CRecvFileDlg;
class CSendFileDlg;

class FileDistributor : public QObject {
  public:
    static constexpr UINT kFileMessage = WM_USER + 202;
    static constexpr UINT kFileReceivedMessage = WM_USER + 205;
    static constexpr UINT kDownloadCommandMessage = WM_USER + 207;
    // Files received at once; further info notices are dropped.
    static constexpr std::size_t kMaxReceivers = 16;
    // Limits of names and addresses taken from end and pages notices.
    static constexpr std::size_t kMaxNameLength = 255;
    static constexpr std::size_t kMaxAddressLength = 259;

    // dialogParent: the owner of the dialogs (the main frame); with showDialogs the receivers
    // and downloads are shown in their dialogs, without (tests, a headless run) nothing is
    // shown but the questions.
    FileDistributor(FileDistServices services, QWidget* dialogParent, bool showDialogs,
                    QObject* parent = nullptr);
    ~FileDistributor() override;
    FileDistributor(const FileDistributor&) = delete;
    FileDistributor& operator=(const FileDistributor&) = delete;

    // Server command 22 with its sub-code and body (after the header word); interface thread.
    void OnFileDistribute(BYTE subCode, const BYTE* body, int len);
    // The same from the window message.
    LRESULT OnFileDistributeMessage(WPARAM wParam, LPARAM lParam);
    // Every receiver is dropped (their partial files stay), the upload stopped, the download
    // queue emptied.
    void StopAll();
    // The send dialog goes (a running upload with it); receive dialogs and downloads stay.
    void CloseSendDialog();
    // Whether the send dialog shows (an upload runs from it); a hidden one is closed.
    bool SendDialogBusy();

    // The teacher's own send (mode 0), modeless.
    void ShowSendFileDialog();
    // Distributes path with mode for another subsystem, modally; true when the server holds
    // the whole file, and then *uploadName is its name below the course address.
    bool DistributeFile(BYTE mode, const std::string& path, std::string* uploadName);

    FileUploader& Uploader() { return uploader_; }
    DownloadQueue& Downloads() { return downloads_; }
    // The receivers' silence tick (tests shorten it).
    void SetReceiverTickMs(int ms) { receiverTickMs_ = ms; }
    std::size_t ReceiverCount() const;
    // The receiver of a file id (null when none); interface thread.
    FileReceiver* FindReceiver(DWORD fileId) const;
    // Runs the pending WM_USER+205 handling of the finished receiver of a file id (normally
    // queued); nothing when that file has no receiver or has not fully arrived.
    void OnFileReceived(DWORD fileId);

  private:
    struct Entry;
    FileDistSettings Settings() const;
    bool OfferToReceivers(BYTE subCode, const BYTE* body, int len);
    void OnInfo(const BYTE* body, int len);
    void OnEndNotice(BYTE subCode, const BYTE* body, int len);
    void OnStopNotice(const BYTE* body, int len);
    void OnDeletePackages(const BYTE* body, int len);
    void OnPages(const BYTE* body, int len);
    void RequestDownload(const std::string& url, DWORD option);
    // The member gave a pushed file up in its dialog: the receiver and its partial file go.
    void CancelReceiver(DWORD fileId);
    // The entry of a file id taken out of the list: null when there is none, or with
    // onlyWhole when its file has not fully arrived.
    std::unique_ptr<Entry> TakeReceiver(DWORD fileId, bool onlyWhole = false);
    // The entry of a file id and its dialog go; its partial file stays.
    void RemoveReceiver(DWORD fileId);
    void UnpackPackage(const std::string& path, QWidget* dialog);
    void OpenWithShell(const std::string& path);
    std::uint64_t MaxReceiveSize(const FileDistSettings& settings) const;

    FileDistServices services_;
    QPointer<QWidget> dialogParent_;
    bool showDialogs_;
    int receiverTickMs_ = FileReceiver::kTickMs;
    FileUploader uploader_;
    DownloadQueue downloads_;
    mutable std::mutex receiversLock_;  // the frame's lock of the receive dialogs
    std::vector<std::unique_ptr<Entry>> receivers_;
    QPointer<CSendFileDlg> sendDialog_;
    QPointer<CDownloadDlg> downloadDialog_;
};

}  // namespace filedist
