// Internal to user32: DDE messages over the session's sockets (SessionTransport.cpp carries them, Dde.cpp
// speaks them).
#pragma once
#include <string>

#include "platform/winapi/user32/DdeDatagram.h"

namespace winsys {

// This process's socket in the session folder, bound when it is missing; empty when it cannot be.
std::string SessionSocketPath();
// Sends a datagram from this process's socket to the socket at `path` of the session folder without
// waiting; false when it cannot go (the peer is gone or its queue is full).
bool SendSessionDatagram(const std::string& path, const std::string& datagram);
// ... to every socket of the session folder, this process's own included; how many it went to.
size_t SendSessionDatagramToAll(const std::string& datagram);

// The receiver thread hands each DDE datagram here, with the socket it came from (a socket of the session
// folder). Answers that need no other thread go back on `socket`, the receiver's own, with SendDatagramOn.
void DeliverDdeDatagram(const TDdeDatagram& message, const std::string& from, int socket);
bool SendDatagramOn(int socket, const std::string& path, const std::string& datagram);

}  // namespace winsys
