// What file distribution needs of the rest of the program: a snapshot of the settings it
// reads, the main server link, and the subsystems a received file is handed to. The main
// frame fills these from the data object and wires them to the hub and the other features;
// tests fill them with their own.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/BaseTypes.h"

namespace filedist {

inline constexpr int kDefaultFileSendSpeedBps = 512000;
inline constexpr int kDefaultUploadLimitMb = 20;
// ReceiveProtocol value under which the server pushes files to this member.
inline constexpr int kReceivePushed = 2;

// The settings as they are at the moment of asking (values of CSysParam).
struct FileDistSettings {
    DWORD myId = 0;                    // m_Me.id
    std::string loginName;             // m_Me login name
    bool inCharge = false;             // IsInCharge()
    int receiveProtocol = 1;           // m_Me.receiveProtocol ([NETWORK] ReceiveProtocol)
    std::filesystem::path receiveDir;  // m_szReceiveDir
    std::string courseUrl;             // m_szCourseURL
    int fileSendSpeedBps = kDefaultFileSendSpeedBps;  // [NETWORK] FileSendSpeed
    int classBandwidthKbps = 0;                       // m_nServerBandwidth; 0 or less: no limit
    int uploadLimitMb = kDefaultUploadLimitMb;        // m_nUploadLimitMB
    bool distributeByMulti = false;                   // m_bDistributeByMulti
    int printRate = 1;                                // m_nPrintRate ([Format] PrintRate)
};

struct FileDistServices {
    // Required: the current settings (called on the interface thread).
    std::function<FileDistSettings()> settings;
    // Sends one whole message on the main server link (CConnectSocket::Send(data, len, 1, 0,
    // 1)); called on the interface thread and on the upload thread.
    std::function<int(const std::vector<BYTE>& message)> sendToServer;
    // Cells waiting in the main link's send queue (CConnectSocket::GetRemainSize); upload
    // thread. Empty: never waits.
    std::function<int()> sendQueueLength;

    // The subsystems a received file goes to (interface thread); empty ones do nothing.
    std::function<void(const std::string& path)> openTestPaper;     // mode 2: answer sheet
    std::function<void(const std::string& path)> openPrintedPages;  // mode 4 and page downloads
    std::function<void(const std::string& url)> navigateBrowser;    // courseware browser pane
    // A cached course package to delete, as the sender named it (relative, checked).
    std::function<void(const std::string& path)> deleteCoursePackage;
    std::function<void(int printRate)> setPrintRate;  // [Format] PrintRate
    // The main frame's download command (WM_USER+207): option 0 a plain file the user saves,
    // 1 printed pages; empty: the distributor's own download queue takes it.
    std::function<void(const std::string& url, DWORD option)> requestDownload;
    // Whether a member may distribute files to the class (teacher side or in charge); the
    // notices of anyone else are dropped. Empty: every sender the server relays is taken.
    std::function<bool(DWORD senderId)> senderMayDistribute;
    // Opens a file or a folder with the desktop's program for it; empty: the desktop
    // services open it.
    std::function<void(const std::string& path)> openWithShell;
};

}  // namespace filedist
