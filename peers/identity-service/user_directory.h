#pragma once
// The tenant's user directory behind "users/v2" and "users/v3": a set number of users
// ("user-1", "user-2", ...), listed a page at a time. "_limit" is the page size (100 unless
// given) and "_offset" counts pages from 0; "_metadata" gives the totals.

#include "peers/identity-service/http_exchange.h"

#include <cstddef>
#include <string>

namespace idsvc {

// The page that the list request's query asks for, of a tenant with that many users.
HttpReply listTenantUsers(const std::string& query, std::size_t userCount,
                          const std::string& tenantId);

// As a directory that ignores "_offset" answers: always the first page, but varied by the
// call's number (every other call in reverse order, a "_links.next" of its own) and without
// totals.
HttpReply listTenantUsersIgnoringOffset(const std::string& query, std::size_t userCount,
                                        const std::string& tenantId, std::size_t call);

} // namespace idsvc
