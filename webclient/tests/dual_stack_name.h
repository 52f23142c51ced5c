#pragma once
// A host name that this test program's name lookups answer with ::1 first, then 127.0.0.1, as a
// machine with IPv6 answers "localhost" where its hosts file lists both loopbacks: a test reaches
// its server by a name whose first address is IPv6, whatever this machine's hosts file and
// addresses say. Every other name is looked up as the system looks it up.

namespace webtest {

inline constexpr const char* dualStackLoopbackName = "dual-stack-loopback.test";

// Whether a server can listen on ::1 here.
bool ipv6LoopbackAvailable();

} // namespace webtest
