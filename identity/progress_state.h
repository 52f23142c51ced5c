#pragma once
// The step arithmetic behind progress reports: a bounded numerical position moved in equal
// steps, and a list of named stages with the index of the current one.

#include "common/com_Localize.h"
#include "common/enum_names.h"
#include "common/safe_vector.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class ProgressStatus : std::int32_t { Pending = 0, InProgress = 1, Finished = 2 };

template <>
inline constexpr std::size_t enumCount<ProgressStatus> = 3;
template <>
inline constexpr EcArray<std::string_view, ProgressStatus> enumNameTable<ProgressStatus> = {
    "Pending", "InProgress", "Finished"};

inline constexpr const auto& progressStatusNames = enumNameTable<ProgressStatus>;

// Positions this close to the bound count as the bound.
inline constexpr double progressEpsilon = 0.0001;

// A bound and a position; for T = double and T = unsigned long long.
template <typename T>
class NumericalProgressStateInfo {
public:
    // Throws std::logic_error "Invalid bounds" for a bound of 0 (for double: 0 or less).
    explicit NumericalProgressStateInfo(T max);

    T max() const noexcept { return max_; }
    T value() const noexcept { return value_; }
    // Caps the position at the bound; a double within progressEpsilon of it becomes the bound.
    void set(T v) noexcept;

private:
    T max_;
    T value_{};
};

class BackgroundOperationProgressState {
public:
    virtual ~BackgroundOperationProgressState() = default;
    virtual void advance(unsigned long long steps) = 0;
    virtual std::optional<SmallRetString> currentStateName() const { return std::nullopt; }
    virtual unsigned long long currentStep() const = 0;
    virtual unsigned long long totalSteps() const = 0;
};

// A position moved towards its bound in totalSteps equal steps.
template <typename T>
class NumericalProgressState : public BackgroundOperationProgressState {
public:
    // One unit a step.
    explicit NumericalProgressState(unsigned long long max);
    // 0 steps count as 1.
    NumericalProgressState(T max, unsigned long long steps);

    void advance(unsigned long long steps) override;
    // The steps taken, at most totalSteps - 1.
    unsigned long long currentStep() const override;
    unsigned long long totalSteps() const override { return totalSteps_; }
    NumericalProgressStateInfo<T> info() const { return info_; }

private:
    NumericalProgressStateInfo<T> info_;
    unsigned long long totalSteps_;
    unsigned long long stepsTaken_ = 0;
};

extern template class NumericalProgressStateInfo<double>;
extern template class NumericalProgressStateInfo<unsigned long long>;
extern template class NumericalProgressState<double>;
extern template class NumericalProgressState<unsigned long long>;

// From 0 to 100.0.
class PercentageProgressState : public NumericalProgressState<double> {
public:
    explicit PercentageProgressState(unsigned long long steps)
        : NumericalProgressState<double>(100.0, steps) {}
};

// Named stages; the index may reach the number of names, one past the last stage.
class NamedStagesProgressState : public BackgroundOperationProgressState {
public:
    // Both throw std::logic_error "Empty names" without a name.
    explicit NamedStagesProgressState(SafeVector<SmallRetString> names);
    // Each text becomes a name without key.
    explicit NamedStagesProgressState(const SafeVector<std::wstring>& names);

    void advance(unsigned long long steps) override;
    // Always a value: the current stage's name, or an empty one past the last stage.
    std::optional<SmallRetString> currentStateName() const override;
    unsigned long long currentStep() const override;
    unsigned long long totalSteps() const override { return names_.size(); }

    const SafeVector<SmallRetString>& names() const noexcept { return names_; }

private:
    SafeVector<SmallRetString> names_;
    unsigned long long index_ = 0;
};
