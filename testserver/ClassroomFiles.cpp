// File distribution of the loopback server: uploads kept in memory, pieces pushed to the
// members that receive by push, re-requests answered. Runs under the server lock like every
// other command.
#include <algorithm>
#include <cstring>

#include "ClassroomServer.h"
#include "FileProtocol.h"
#include "ServerProtocol.h"
#include "WireReader.h"
#include "WireWriter.h"

using namespace qvserver;

void ClassroomServer::Files(Member& m, DWORD word, const BYTE* data, int length) {
    const DWORD subCode = WordSubCode(word);
    switch (subCode) {
        case kFileSubRequest:
            return FileRequest(m, data, length);
        case kFileSubPiece:
            return FilePiece(m, data, length);
        case kFileSubEnd:
        case kFileSubStop:
            return FileEnd(m, subCode, data, length);
        case kFileSubRerequest:
            return FileRerequest(m, data, length);
        default:
            return Drop("file command the test server does not handle");
    }
}

void ClassroomServer::FileReply(Member& m, BYTE status, DWORD fileId) {
    WireWriter reply;
    reply.U32(MakeWord(kKindServer, kCmdFile, kFileSubRequest)).U8(status);
    if (status == kFileAccepted) reply.U32(fileId);
    SendTcp(m.mainLink, reply.Data());
}

void ClassroomServer::FileRequest(Member& m, const BYTE* data, int length) {
    WireReader r(data, static_cast<std::size_t>(length));
    DWORD nameLength = 0, size = 0;
    BYTE byMulticast = 0, mode = 0;
    std::string name;
    if (!r.Skip(kWordBytes) || !r.U32(&nameLength) || nameLength > kMaxFileNameBytes ||
        !r.RawText(nameLength, &name) || !r.U32(&size) || !r.U8(&byMulticast) || !r.U8(&mode))
        return Drop("bad upload request");
    if (m.classroom == 0 || name.empty() || size == 0 || size > kMaxFileBytes)
        return FileReply(m, kFileFailed, 0);
    for (const auto& [id, f] : files_)
        if (f.complete && f.classroom == m.classroom && f.name == name && f.data.size() == size)
            return FileReply(m, kFileAlreadyHere, 0);
    MakeRoomForFile(size);
    StoredFile file;
    file.owner = m.id;
    file.classroom = m.classroom;
    file.name = std::move(name);
    file.byMulticast = byMulticast != 0;
    file.mode = mode;
    file.data.assign(size, 0);
    file.have.assign((size + kFilePieceBytes - 1) / kFilePieceBytes, false);
    const DWORD id = nextFileId_++;
    files_.emplace(id, std::move(file));
    FileReply(m, kFileAccepted, id);
}

// The oldest files go until the new one fits the limits.
void ClassroomServer::MakeRoomForFile(std::size_t bytes) {
    auto total = [this] {
        std::size_t sum = 0;
        for (const auto& [id, f] : files_)
            sum += f.data.size();
        return sum;
    };
    while (!files_.empty() &&
           (files_.size() >= kMaxStoredFiles || total() + bytes > kMaxStoredBytes))
        files_.erase(files_.begin());
}

void ClassroomServer::FilePiece(Member& m, const BYTE* data, int length) {
    WireReader r(data, static_cast<std::size_t>(length));
    DWORD id = 0, offset = 0, n = 0;
    if (!r.Skip(kWordBytes) || !r.U32(&id) || !r.U32(&offset) || !r.U32(&n) || n == 0 ||
        n > kFilePieceBytes || r.Remaining() < n)
        return Drop("bad upload piece");
    auto it = files_.find(id);
    if (it == files_.end() || it->second.owner != m.id || it->second.complete)
        return Drop("piece of no upload of the sender");
    StoredFile& file = it->second;
    if (offset % kFilePieceBytes != 0 || offset >= file.data.size() ||
        n > file.data.size() - offset)
        return Drop("piece outside its file");
    const BYTE* piece = data + r.Position();
    std::memcpy(file.data.data() + offset, piece, n);
    file.have[offset / kFilePieceBytes] = true;
    if (!file.byMulticast) return;
    std::vector<CClientSocket*> links;
    for (Member* t : MembersIn(file.classroom))
        if (t->id != m.id && t->receiveProtocol == kProtocolMulticast) links.push_back(t->mainLink);
    PushPiece(links, id, offset, piece, n);
}

void ClassroomServer::PushPiece(const std::vector<CClientSocket*>& links, DWORD fileId,
                                DWORD offset, const BYTE* piece, std::size_t length) {
    if (links.empty()) return;
    WireWriter out;
    out.U32(MakeWord(kKindServer, kCmdFile, kFileSubPiece))
        .U32(fileId)
        .U32(offset)
        .U32(static_cast<DWORD>(length))
        .Bytes(piece, length);
    SendTcp(links, out.Data().data(), static_cast<int>(out.Size()));
}

void ClassroomServer::FileEnd(Member& m, DWORD subCode, const BYTE* data, int length) {
    WireReader r(data, static_cast<std::size_t>(length));
    DWORD id = 0;
    if (!r.Skip(kWordBytes) || !r.U32(&id)) return Drop("short upload end");
    auto it = files_.find(id);
    if (it == files_.end() || it->second.owner != m.id)
        return Drop("end of no upload of the sender");
    if (subCode == kFileSubStop) {
        files_.erase(it);
        return;
    }
    it->second.complete = true;
    if (web_) {
        const Classroom* room = FindClassroom(it->second.classroom);
        if (room &&
            !web_->Publish(room->config.course, it->second.name, it->second.data, it->second.mode))
            Drop("upload not published on the course folder");
    }
    WireWriter done;
    done.U32(MakeWord(kKindServer, kCmdFile, kFileSubEnd)).U32(id);
    SendTcp(m.mainLink, done.Data());
}

void ClassroomServer::FileRerequest(Member& m, const BYTE* data, int length) {
    WireReader r(data, static_cast<std::size_t>(length));
    DWORD id = 0, count = 0;
    if (!r.Skip(kWordBytes) || !r.U32(&id) || !r.U32(&count) || count > r.Remaining() / 2)
        return Drop("bad re-request");
    auto it = files_.find(id);
    if (it == files_.end() || it->second.classroom != m.classroom)
        return Drop("re-request of an unknown file");
    const StoredFile& file = it->second;
    const std::vector<CClientSocket*> to{m.mainLink};
    const DWORD answered = std::min<DWORD>(count, kMaxRerequestPieces);
    for (DWORD k = 0; k < answered; ++k) {
        WORD index = 0;
        r.U16(&index);
        if (index >= file.have.size() || !file.have[index]) continue;
        const std::size_t offset = static_cast<std::size_t>(index) * kFilePieceBytes;
        const std::size_t n = std::min(kFilePieceBytes, file.data.size() - offset);
        PushPiece(to, id, static_cast<DWORD>(offset), file.data.data() + offset, n);
    }
}
