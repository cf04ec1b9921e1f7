// Announces the classrooms on a search group and multicasts each classroom's class traffic to
// the classroom's own group, so that a course player can find a class and watch it without
// logging in. Every socket sends through 127.0.0.1 only, with a time-to-live of 0: nothing
// leaves the machine.
//
// Announcements of the classrooms that have a group, once per interval, on the search group
// (server messages, little endian):
//   command 29, class list:        u32 n, then n packed 75-byte entries (u32 class id,
//                                  char[32] classroom name, char[32] teacher name, u8 flag,
//                                  u32 group address and u16 group port in network order)
//   command 37, class information: sub-code = announcement generation; u32 class id, u32 group
//                                  address, u32 group port (network order), char[32]
//                                  classroom name, char[32] teacher name, u32 open flag (1)
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ServerConfig.h"
#include "base/BaseTypes.h"

class CMultiCastSocket;

class ClassAnnouncer {
  public:
    static constexpr int kDefaultIntervalMs = 1000;
    static constexpr BYTE kGeneration = 1;

    ClassAnnouncer();
    ~ClassAnnouncer();
    ClassAnnouncer(const ClassAnnouncer&) = delete;
    ClassAnnouncer& operator=(const ClassAnnouncer&) = delete;

    // group: dotted multicast address; port in host order. Opens the search group's socket and
    // one socket per classroom that has a group, then announces every intervalMs.
    bool Start(const ServerConfig& config, const std::string& group, UINT port, int intervalMs,
               std::string* error);
    void Stop();

    // Whether a relay of this header word to a group is class traffic that goes to the
    // classroom's group: peer commands 0, 1, 2, 3, 5, 6, 7 and 28.
    static bool IsClassTraffic(DWORD relayWord, DWORD innerWord);
    // The relayed message, unchanged, to the classroom's group (nothing for a classroom
    // without one).
    void Cast(DWORD classroomId, const BYTE* data, int length);

    // The two announcements as sent.
    std::vector<BYTE> ClassList() const;
    std::vector<std::vector<BYTE>> ClassInformation() const;

  private:
    struct Entry {
        DWORD id = 0;
        std::string name;
        std::string teacher;
        DWORD group = 0;  // network order
        UINT port = 0;    // network order
    };
    void Run();

    std::vector<Entry> entries_;
    std::unique_ptr<CMultiCastSocket> search_;
    std::mutex castLock_;
    std::map<DWORD, std::unique_ptr<CMultiCastSocket>> classCasts_;
    int intervalMs_ = kDefaultIntervalMs;

    std::mutex wakeLock_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};
