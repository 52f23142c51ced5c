#pragma once
// The values of the SDK's enumerations that the importer sets.

namespace qbc {

inline constexpr long onErrorContinue = 1; // IAttributes.OnError: answer every request of a set
inline constexpr long metaDataOnly = 1;    // metaData: the count, no objects
inline constexpr long iteratorStart = 0;   // iterator: the first chunk
inline constexpr long iteratorContinue = 1;
inline constexpr long activeStatusAll = 2; // ActiveStatus: active and inactive entries

} // namespace qbc
