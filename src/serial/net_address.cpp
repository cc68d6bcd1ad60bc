/*
 * Splits the text of a network address into a host and a port for the resolver, and turns a socket
 * address back into text. Parsing looks no name up: only the port is checked, and a host is kept
 * as written apart from its brackets. The two directions share no state.
 */
#include "serial/net_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace gw::serial {

namespace {

constexpr unsigned kLastPort = 65535;

}  // namespace

bool parse_net_address(std::string_view text, std::string_view default_host, PortZero zero,
                       std::string_view form, NetAddress& out, std::string& error) {
    // The last colon splits, so "[::1]:23" gives "[::1]" and "23", while a bare "23" is all port.
    const size_t colon = text.rfind(':');
    std::string_view host = colon == std::string_view::npos ? std::string_view() : text.substr(0, colon);
    const std::string_view port = colon == std::string_view::npos ? text : text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // Set before the port is checked, so a failed call leaves the new host beside the old port.
    out.host = host.empty() ? std::string(default_host) : std::string(host);
    if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos) {
        error = "expected " + std::string(form);
        return false;
    }
    // Counted with a stop past the last port, so no number of digits can wrap it.
    unsigned number = 0;
    for (char c : port) {
        // At most 65535 * 10 + 9 = 655359 is reached before the stop.
        number = number * 10 + static_cast<unsigned>(c - '0');
        if (number > kLastPort) break;
    }
    if (number > kLastPort || (number == 0 && zero == PortZero::kRefused)) {
        error = "port " + std::string(port) + " is outside 1-65535";
        return false;
    }
    // Rebuilt from the number, so "0023" becomes "23".
    out.port = std::to_string(number);
    return true;
}

std::string address_text(const sockaddr* sa) {
    // Large enough for both families; "?" is the answer for any other.
    char buf[INET6_ADDRSTRLEN] = "?";
    if (sa->sa_family == AF_INET) {
        auto* in = reinterpret_cast<const sockaddr_in*>(sa);
        inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf);
        return std::string(buf) + ":" + std::to_string(ntohs(in->sin_port));
    }
    if (sa->sa_family == AF_INET6) {
        auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
        inet_ntop(AF_INET6, &in6->sin6_addr, buf, sizeof buf);
        return "[" + std::string(buf) + "]:" + std::to_string(ntohs(in6->sin6_port));
    }
    return buf;
}

}  // namespace gw::serial
