/*
 * Forwards each public call of the identity client to the one Impl through dispatch, which runs it
 * on the network thread under the invocation lock. Every lambda captures by reference, which holds
 * because dispatch waits for the work to end. A thread-local flag makes a nested call on the same
 * thread fail with ClientBusy instead of waiting on a lock that thread already holds.
 */
#include "identity/frontegg_client.h"

#include "identity/frontegg_client_dispatch.h"

#include <utility>

namespace frontegg {

namespace detail {

namespace {

// The flag is per thread, so a call waiting on one thread never makes another thread's call fail.
thread_local bool holdsInvocationLock = false;

} // namespace

InvocationLock::InvocationLock(const net::NetworkAccessManager& manager) {
    // Checked before locking, because taking the mutex a second time on this thread would block
    // forever.
    if (holdsInvocationLock) {
        throw ClientBusy();
    }
    lock_ = manager.lockForInvocation();
    holdsInvocationLock = true;
}

InvocationLock::~InvocationLock() {
    holdsInvocationLock = false;
}

} // namespace detail

FronteggClient& FronteggClient::getInstance() {
    static FronteggClient instance;
    return instance;
}

FronteggClient::FronteggClient() {
    // Impl has to live on the thread that owns the QNetworkAccessManager, which is where dispatch
    // runs its work.
    impl_.moveToThread(
        webNew::RequestExecutor::getInstance().networkAccessManager().manager().thread());
}

void FronteggClient::setCredentials(const FronteggTokenCredentials& credentials) {
    dispatch([&] { impl_.setCredentials(credentials); });
}

Expected<FronteggAccessTokenType> FronteggClient::authenticateUsingAPIToken() const {
    return dispatch([&] { return impl_.authenticateUsingAPIToken(); });
}

Expected<AuthenticationResult>
FronteggClient::retrieveAccessToken(const FronteggTokenCredentials& credentials) {
    // Static and touching no stored state, yet still dispatched so that it runs on the network
    // thread under the lock.
    return dispatch([&] { return Impl::retrieveAccessToken(credentials); });
}

Expected<void> FronteggClient::authenticateLocalUser(std::string_view email,
                                                     std::string_view password) const {
    return dispatch([&] { return impl_.authenticateLocalUser(email, password); });
}

void FronteggClient::setTokens(std::string accessToken,
                               std::optional<std::string> refreshToken) const {
    dispatch([&] { impl_.setTokens(std::move(accessToken), std::move(refreshToken)); });
}

void FronteggClient::clearTokens() const {
    dispatch([&] { impl_.clearTokens(); });
}

Expected<std::string> FronteggClient::lastObtainedAccessToken() const {
    return dispatch([&] { return impl_.lastObtainedAccessToken(); });
}

Expected<void> FronteggClient::refreshAccessToken() const {
    return dispatch([&] { return impl_.refreshAccessToken(); });
}

TenantId FronteggClient::currentTenantId() const {
    return dispatch([&] { return impl_.currentTenantId(); });
}

Expected<FronteggTokenCredentials>
FronteggClient::createTenantApiToken(const TenantId& tenantId, std::span<const std::string> roleIds,
                                     std::string description) const {
    return dispatch(
        [&] { return impl_.createTenantApiToken(tenantId, roleIds, std::move(description)); });
}

} // namespace frontegg
