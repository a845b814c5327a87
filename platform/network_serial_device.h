#pragma once

#include "platform/serial_device.h"
#include "platform/tcp_link.h"

#include <memory>

// How long a network serial port may take: to connect (a refused or silent server is told within
// five seconds in all), to answer the opening negotiation, and to answer a rate.
constexpr uint32_t NetworkConnectLimitMs = 3000;
constexpr uint32_t NetworkNegotiationLimitMs = 1500;
constexpr uint32_t NetworkAnswerLimitMs = 1000;

// A serial port on a network serial server, behind the port's URL (platform/port_url.h): the
// COM-PORT option of Telnet for rfc2217://, the bytes as they are for socket://. The link is the
// connection it talks through; tests give it a scripted peer.
std::unique_ptr<SerialDevice> CreateNetworkSerialDevice(std::unique_ptr<ByteLink> link);
