#include "webclient/retriers.h"

#include "webclient/net_utils.h"

#include <algorithm>

namespace net {

std::int64_t RequestRetrier::retryPeriod(const QNetworkReply& reply) const {
    if (getCode(reply) != 429) {
        return 2000;
    }
    constexpr std::int64_t first = 1000;
    constexpr std::int64_t cap = 15000;
    // Past four doublings the cap holds; stopping there keeps the shift in range.
    const std::uint64_t doublings = std::min<std::uint64_t>(retriesDone(), 4);
    return std::min(first << doublings, cap);
}

} // namespace net
