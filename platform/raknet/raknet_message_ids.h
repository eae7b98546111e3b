// Identifiers in the first byte of RakNet's own notices, and the first identifier free for users.
#pragma once

namespace RakNet {

enum DefaultMessageIDTypes : unsigned char {
    ID_CONNECTION_REQUEST_ACCEPTED = 16,
    ID_CONNECTION_ATTEMPT_FAILED = 17,
    ID_ALREADY_CONNECTED = 18,
    ID_NEW_INCOMING_CONNECTION = 19,
    ID_NO_FREE_INCOMING_CONNECTIONS = 20,
    ID_DISCONNECTION_NOTIFICATION = 21,
    ID_CONNECTION_LOST = 22,
    ID_CONNECTION_BANNED = 23,
    ID_INVALID_PASSWORD = 24,
    ID_INCOMPATIBLE_PROTOCOL_VERSION = 25,
    ID_NAT_TARGET_NOT_CONNECTED = 62,
    ID_NAT_TARGET_UNRESPONSIVE = 63,
    ID_NAT_CONNECTION_TO_TARGET_LOST = 64,
    ID_NAT_ALREADY_IN_PROGRESS = 65,
    ID_NAT_PUNCHTHROUGH_FAILED = 66,
    ID_NAT_PUNCHTHROUGH_SUCCEEDED = 67,
    ID_NAT_TYPE_DETECTION_RESULT = 97,
    ID_USER_PACKET_ENUM = 134,
};

// The stand-in's plugin traffic travels in its own frames and reaches plugins only; these
// identifiers (below the users' range, never delivered to the application) name it.
enum PluginMessageIDTypes : unsigned char {
    ID_PLUGIN_NAT_OPEN_REQUEST = 110,
    ID_PLUGIN_NAT_FAILED = 111,
    ID_PLUGIN_NAT_PUNCH_NOW = 112,
    ID_PLUGIN_NAT_PUNCH_DATAGRAM = 113, // a raw punch datagram, made by the peer from the socket
    ID_PLUGIN_NAT_TYPE_REQUEST = 114,
    ID_PLUGIN_NAT_TYPE_OBSERVED = 115,
    ID_PLUGIN_PROXY_FORWARD_REQUEST = 120,
    ID_PLUGIN_PROXY_FORWARD_RESULT = 121,
    ID_PLUGIN_PROXY_SERVER_LOGIN = 122,
    ID_PLUGIN_PROXY_OPEN = 123,
    ID_PLUGIN_PROXY_OPENED = 124,
    ID_PLUGIN_PROXY_CLOSED = 125,
};

// Byte 1 of ID_NAT_TYPE_DETECTION_RESULT.
enum NATTypeDetectionResult : unsigned char {
    NAT_TYPE_NONE = 0,
    NAT_TYPE_FULL_CONE = 1,
    NAT_TYPE_ADDRESS_RESTRICTED = 2,
    NAT_TYPE_PORT_RESTRICTED = 3,
    NAT_TYPE_SYMMETRIC = 4,
    NAT_TYPE_UNKNOWN = 5,
};

} // namespace RakNet
