// The UDP socket the programs use: a CUDPSocket that cuts messages into packets and paces
// them when sending, to one address or to a list of addresses at once, and reassembles
// received packets into messages for the receive callback.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "transport/BmNetExport.h"
#include "transport/CUDPSocket.h"

class BMNET_API CUDPCastSocket : public CUDPSocket {
  public:
    static constexpr int kDefaultSendSpeed = 2;
    static constexpr int kMaxSendSpeed = 5;

    CUDPCastSocket();
    ~CUDPCastSocket() override;

    // 0..5: a pause follows every (speed + 1) packets.
    void SetSendSpeed(int speed);
    int GetSendSpeed() const { return sendSpeed_.load(); }

    using CUDPSocket::Send;
    // One message to ip:port (network byte order). packetize 0: one datagram holding the
    // data, repeat ignored. Otherwise the message is cut into packets, sent repeat times and
    // paced by the send speed and the bandwidth (kbit/s; the smaller of this and the
    // process-wide one when both are set). Returns the bytes sent, 0 when not running or no
    // cell could be had. Sleeps on the caller's thread.
    int Send(DWORD ip, UINT port, const BYTE* data, int len, int repeat, int packetize,
             int bandwidthKbps);
    // The same to every pair (ips[k], ports[k]): each packet goes to every pair, in list
    // order, before the next packet.
    void Send(const std::vector<DWORD>& ips, const std::vector<DWORD>& ports, const BYTE* data,
              int len, int repeat, int packetize, int bandwidthKbps);

  protected:
    // Reassembles packets into messages; the callback context is the sender's address.
    void OnReceiveData(BYTE* datagram, int length) override;

  private:
    // Touched by the receive path only.
    std::unique_ptr<bmnet::CAssemblyList> assembly_;
    std::atomic<int> sendSpeed_{kDefaultSendSpeed};
};
