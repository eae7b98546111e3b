// The RakNet stand-in's peer: one UDP endpoint over ENet with up to a fixed number of connections,
// reliable ordered messages addressed by GUID, connection notices in the receive queue, plugins.
//
// Design: an ENet host does the datagrams. One network thread serves it while the application is
// busy elsewhere (and leaves it alone while the application serves it); Receive and Connect serve
// it directly under the same lock, Receive only until one packet waits, as a plain ENet loop
// would, so a message goes out and comes in without a hand-off between threads. Each new
// connection first exchanges hello frames carrying the GUIDs: the side that connects sends its
// own (after its password, if any), the side that accepts checks it and answers with its own or
// a refusal. Only then is the connection announced (16 to the side that connected, 19 to the
// side that accepted). Plugins run on the thread that calls Receive.
#pragma once

#include "raknet/plugin_interface.h"
#include "raknet/raknet_api.h"
#include "raknet/raknet_packet.h"
#include "raknet/raknet_types.h"

#include <memory>
#include <vector>

namespace RakNet {

struct PublicKey;

class RAKNET_API RakPeerInterface {
public:
    static RakPeerInterface* GetInstance();
    static void DestroyInstance(RakPeerInterface* peer);

    RakPeerInterface();
    ~RakPeerInterface();
    RakPeerInterface(const RakPeerInterface&) = delete;
    RakPeerInterface& operator=(const RakPeerInterface&) = delete;

    // Binds the first descriptor's socket (port 0 lets the system choose) and starts the network
    // thread. maxConnections counts incoming and outgoing connections together.
    StartupResult Startup(unsigned int maxConnections, SocketDescriptor* socketDescriptors,
                          unsigned socketDescriptorCount, int threadPriority = -99999);
    bool IsActive() const;
    void SetMaximumIncomingConnections(unsigned short numberAllowed);
    unsigned short GetMaximumIncomingConnections() const;
    // Systems that connect must send these bytes (at most 255; none by default), or are refused
    // with ID_INVALID_PASSWORD.
    void SetIncomingPassword(const char* passwordData, int passwordDataLength);

    // Connections from a banned address are refused with ID_CONNECTION_BANNED. An address is
    // dotted text whose octets may be "*"; milliseconds 0 bans until removed.
    void AddToBanList(const char* IP, TimeMS milliseconds = 0);
    void RemoveFromBanList(const char* IP);
    void ClearBanList();
    bool IsBanned(const char* IP);

    // The attempt fails with ID_CONNECTION_ATTEMPT_FAILED when no answer came within
    // sendConnectionAttemptCount * timeBetweenSendConnectionAttemptsMS. timeoutTime 0 keeps the
    // peer's time-out for a connection that stops answering.
    ConnectionAttemptResult Connect(const char* host, unsigned short remotePort, const char* passwordData,
                                    int passwordDataLength, PublicKey* publicKey = nullptr,
                                    unsigned connectionSocketIndex = 0,
                                    unsigned sendConnectionAttemptCount = 12,
                                    unsigned timeBetweenSendConnectionAttemptsMS = 500,
                                    TimeMS timeoutTime = 0);

    // Returns 0 and sends nothing for an unknown or unconnected system, no bytes, or more than
    // the largest message; otherwise a number that counts the sends.
    uint32_t Send(const char* data, int length, PacketPriority priority, PacketReliability reliability,
                  char orderingChannel, const AddressOrGUID systemIdentifier, bool broadcast,
                  uint32_t forceReceiptNumber = 0);
    // The next packet, or nullptr; give it back with DeallocatePacket.
    Packet* Receive();
    void DeallocatePacket(Packet* packet);

    void CloseConnection(const AddressOrGUID target, bool sendDisconnectionNotification,
                         unsigned char orderingChannel = 0,
                         PacketPriority disconnectionNotificationPriority = LOW_PRIORITY);
    ConnectionState GetConnectionState(const AddressOrGUID systemIdentifier);
    RakNetGUID GetGuidFromSystemAddress(const SystemAddress input) const;
    SystemAddress GetSystemAddressFromGuid(const RakNetGUID input) const;
    const RakNetGUID& GetMyGUID() const;
    // The bound address; its port is the one chosen when started on port 0.
    SystemAddress GetMyBoundAddress(int socketIndex = 0) const;
    unsigned short NumberOfConnections() const;

    // Time until a connection that stops answering is reported lost (UNASSIGNED_SYSTEM_ADDRESS:
    // the default for every later connection as well).
    void SetTimeoutTime(TimeMS timeMS, const SystemAddress target);

    // A packet for local notices: data of dataSize bytes, generated locally, unassigned sender.
    Packet* AllocatePacket(unsigned dataSize);
    void PushBackPacket(Packet* packet, bool pushAtHead);

    void AttachPlugin(PluginInterface2* plugin);
    void DetachPlugin(PluginInterface2* plugin);

    // Notifies the connected systems and waits up to blockDuration ms for them to confirm; 0 sends
    // the notifications without waiting. The peer can be started again afterwards.
    void Shutdown(unsigned int blockDuration, unsigned char orderingChannel = 0,
                  PacketPriority disconnectionNotificationPriority = LOW_PRIORITY);

    // The stand-in's plugin transport: one plugin message (plugin identifier first) to a connected
    // system, and one raw datagram to any address from the peer's own socket.
    bool SendPluginMessage(const std::vector<uint8_t>& message, const AddressOrGUID target);
    bool SendRawDatagram(const std::vector<uint8_t>& bytes, const SystemAddress& target);
    // For tests of the receiving side: bytes sent reliably as one ENet packet, with no frame kind.
    bool SendUnframedForTesting(const std::vector<uint8_t>& bytes, const AddressOrGUID target);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    std::vector<PluginInterface2*> plugins_; // used by the receiving thread only
};

} // namespace RakNet
