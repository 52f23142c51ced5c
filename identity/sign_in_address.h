#pragma once
// Which sign-in pages browser sign-in may open: the OAuth service hands out the address, and a
// tampered or misconfigured service must not send the user (or the browser handler) anywhere
// else than the identity service or the OAuth service itself.

#include <string>
#include <string_view>
#include <vector>

namespace frontegg {

// The hosts (without port, lower case) of the current environment's identity service and of
// the OAuth service, as the process environment may have replaced them.
std::vector<std::string> trustedSignInHosts();

// Throws ClientError naming the address unless it is an absolute https URL without user
// information whose host is one of the hosts given.
void checkSignInAddress(std::string_view url, const std::vector<std::string>& trustedHosts);

} // namespace frontegg
