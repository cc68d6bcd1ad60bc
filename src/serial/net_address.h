// The addresses of the tcp: and listen: lines: "HOST:PORT", "[V6]:PORT" or "PORT".
#pragma once

#include <sys/socket.h>

#include <string>
#include <string_view>

namespace gw::serial {

struct NetAddress {
    std::string host;
    std::string port;  // the number in decimal, as the resolver takes it
};

// What a port of 0 means: nothing (a connection must name its port), or "any free
// port, announced once bound" (a listener).
enum class PortZero { kRefused, kAnyFree };

// Reads text into out, default_host where none is given. False with the reason in
// error when the form is wrong ("expected " + form) or the port is outside 1-65535.
bool parse_net_address(std::string_view text, std::string_view default_host, PortZero zero,
                       std::string_view form, NetAddress& out, std::string& error);

// "1.2.3.4:23" or "[::1]:23" of a bound or connected address.
std::string address_text(const sockaddr* sa);

}  // namespace gw::serial
