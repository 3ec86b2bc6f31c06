// tcp_connect.h - the connect that every line over TCP shares (tcp:, telnet:, rfc2217:).
//
// Only the address the user named is tried, each resolved address in turn, each with a bounded
// wait. The socket comes back non-blocking and close-on-exec, with TCP_NODELAY so typed
// characters do not wait for more.
#pragma once

#include "line/unique_fd.h"

#include <string>

namespace mirravane {

// "host:port", an IPv6 address in brackets, as the lines name themselves.
std::string TcpName(const std::string& host, const std::string& port);

// Connects; on failure returns an invalid descriptor and sets *error to
// "KIND HOST:PORT: reason" (kind: "tcp", "telnet", "rfc2217").
UniqueFd ConnectTcp(const std::string& kind, const std::string& host, const std::string& port,
                    std::string* error);

}  // namespace mirravane
