#include "webclient/tests/dual_stack_name.h"

#include <QHostAddress>
#include <QTcpServer>
#include <dlfcn.h>
#include <netdb.h>
#include <string_view>
#include <sys/socket.h>
#include <utility>

namespace webtest {

bool ipv6LoopbackAvailable() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHostIPv6, 0);
}

} // namespace webtest

// Takes the place of the C library's lookup for the whole program (Qt's included), which a
// definition in the program does; the library's own is the next one found.
int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                addrinfo** found) noexcept {
    using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto systemLookup = reinterpret_cast<Lookup>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node == nullptr || std::string_view(node) != webtest::dualStackLoopbackName) {
        return systemLookup(node, service, hints, found);
    }
    // Each address as the system answers for it given as a number, chained in this order: the
    // library's freeaddrinfo frees each entry of a chain by itself.
    const int family = hints != nullptr ? hints->ai_family : AF_UNSPEC;
    addrinfo* first = nullptr;
    addrinfo** tail = &first;
    for (const auto& [address, addressFamily] :
         {std::pair{"::1", AF_INET6}, std::pair{"127.0.0.1", AF_INET}}) {
        if (family != AF_UNSPEC && family != addressFamily) {
            continue;
        }
        addrinfo asked = hints != nullptr ? *hints : addrinfo{};
        asked.ai_family = addressFamily;
        // Both are answered whatever addresses this machine has beside its loopbacks.
        asked.ai_flags = (asked.ai_flags & ~AI_ADDRCONFIG) | AI_NUMERICHOST;
        if (const int error = systemLookup(address, service, &asked, tail); error != 0) {
            ::freeaddrinfo(first);
            return error;
        }
        while (*tail != nullptr) {
            tail = &(*tail)->ai_next;
        }
    }
    if (first == nullptr) {
        return EAI_NONAME;
    }
    *found = first;
    return 0;
}
