/*
 * Implements the progress states. A numerical state moves its value toward a fixed maximum in
 * equal steps, for double and for unsigned long long, and a named-stages state walks a list of
 * stage names. Values are capped at the maximum, step counts saturate instead of wrapping, and
 * bounds and name lists are checked at construction.
 */
#include "identity/progress_state.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace {

template <typename T>
T checkedBound(T max) {
    // Written as a negation so that a NaN bound is refused as well as zero and negatives.
    if (!(max > T{})) {
        throw std::logic_error("Invalid bounds");
    }
    return max;
}

// a + b, held at the largest value instead of wrapping.
unsigned long long saturatingAdd(unsigned long long a, unsigned long long b) noexcept {
    return b > std::numeric_limits<unsigned long long>::max() - a
               ? std::numeric_limits<unsigned long long>::max()
               : a + b;
}

} // namespace

template <typename T>
NumericalProgressStateInfo<T>::NumericalProgressStateInfo(T max) : max_(checkedBound(max)) {}

template <typename T>
void NumericalProgressStateInfo<T>::set(T v) noexcept {
    if constexpr (std::is_floating_point_v<T>) {
        // A double within progressEpsilon of the maximum snaps to it, so rounding in repeated
        // additions still reaches the end.
        value_ = (v > max_ || max_ - v < progressEpsilon) ? max_ : v;
    } else {
        value_ = std::min(v, max_);
    }
}

template <typename T>
NumericalProgressState<T>::NumericalProgressState(unsigned long long max)
    : NumericalProgressState(static_cast<T>(max), max) {}

template <typename T>
NumericalProgressState<T>::NumericalProgressState(T max, unsigned long long steps)
    : info_(max), totalSteps_(std::max(steps, 1ULL)) {}

template <typename T>
void NumericalProgressState<T>::advance(unsigned long long steps) {
    const T max = info_.max();
    const T value = info_.value();
    // Once the value has reached the maximum, an advance changes nothing, stepsTaken_ included.
    if (!(value < max)) {
        return;
    }
    if constexpr (std::is_floating_point_v<T>) {
        info_.set(value + static_cast<T>(steps) * (max / static_cast<T>(totalSteps_)));
    } else {
        // Integer division drops the remainder: max 10 over 3 steps gives a step size of 3, so
        // three advances reach 9 and a fourth is capped at 10. When max is below the step count,
        // the step size is 0 and the value never moves.
        const T stepSize = max / totalSteps_;
        // A product beyond the remaining distance would only be capped; avoid its overflow.
        if (stepSize != 0 && steps > (max - value) / stepSize) {
            info_.set(max);
        } else {
            info_.set(value + steps * stepSize);
        }
    }
    stepsTaken_ = saturatingAdd(stepsTaken_, steps);
}

template <typename T>
unsigned long long NumericalProgressState<T>::currentStep() const {
    // Clamped to the last step, so steps taken past the end still name a valid step.
    return std::min(stepsTaken_, totalSteps_ - 1);
}

// Explicit instantiations let other files use these two value types while the member definitions
// stay in this file.
template class NumericalProgressStateInfo<double>;
template class NumericalProgressStateInfo<unsigned long long>;
template class NumericalProgressState<double>;
template class NumericalProgressState<unsigned long long>;

namespace {

SafeVector<SmallRetString> checkedNames(SafeVector<SmallRetString> names) {
    if (names.empty()) {
        throw std::logic_error("Empty names");
    }
    return names;
}

SafeVector<SmallRetString> namesFromTexts(const SafeVector<std::wstring>& texts) {
    SafeVector<SmallRetString> names;
    for (const std::wstring& text : texts) {
        names.push_back(SmallRetString(NoValue{}, text));
    }
    return names;
}

} // namespace

NamedStagesProgressState::NamedStagesProgressState(SafeVector<SmallRetString> names)
    : names_(checkedNames(std::move(names))) {}

NamedStagesProgressState::NamedStagesProgressState(const SafeVector<std::wstring>& names)
    : NamedStagesProgressState(namesFromTexts(names)) {}

void NamedStagesProgressState::advance(unsigned long long steps) {
    const unsigned long long count = names_.size();
    // Compares against the remaining distance so that index_ + steps cannot overflow; the index
    // stops at count, one past the last name. With 3 names, index 1 and 5 steps, 5 >= 2 gives
    // index 3.
    index_ = steps >= count - index_ ? count : index_ + steps;
}

std::optional<SmallRetString> NamedStagesProgressState::currentStateName() const {
    // Past the last stage the result is an empty SmallRetString, not an empty optional.
    if (const SmallRetString* name = names_.safeGetP(index_)) {
        return *name;
    }
    return SmallRetString();
}

unsigned long long NamedStagesProgressState::currentStep() const {
    // names_ is never empty after construction, so size() - 1 cannot wrap.
    return std::min<unsigned long long>(index_, names_.size() - 1);
}
