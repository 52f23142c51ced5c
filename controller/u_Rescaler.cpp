/*
 * Converts geometry between display scales. scaleOfDpi turns a screen's logical DPI into a
 * percentage scale, and a Rescaler holds the ratio of a new scale to an old one and applies it to
 * plain values, sizes, rectangles, margins and pen widths. Sizes and rectangles go through the
 * plain-value conversion and are then clamped to the range a widget accepts.
 */
#include "controller/u_Rescaler.h"

#include <QWidget>
#include <cmath>
#include <limits>

namespace highdpi {

namespace {

constexpr int maxWidgetSize = QWIDGETSIZE_MAX;

// Needed after convert: a negative width stays negative there, and a huge one can come back as the
// int maximum.
int boundSize(int value) {
    return value < 0 ? 0 : (value > maxWidgetSize ? maxWidgetSize : value);
}

} // namespace

// For example, 120 DPI gives 120 / 96 * 100 = 125, and 144 DPI gives 150.
Scale scaleOfDpi(double logicalDpi) {
    const double percent = logicalDpi / 96.0 * 100.0;
    // Also rejects NaN.
    if (!(percent >= 1.0) || percent > static_cast<double>(std::numeric_limits<int>::max())) {
        // A percentage below 1 comes from zero, a negative DPI or one under about 0.96.
        return 100;
    }
    return static_cast<Scale>(percent);
}

// For example, Rescaler(150, 100) has coefficient 1.5, while Rescaler(100, 150) has about 0.667.
Rescaler::Rescaler(Scale scale, Scale oldScale)
    : scale_(scale), oldScale_(oldScale),
      coeff_(static_cast<double>(scale) / static_cast<double>(oldScale == 0 ? 100 : oldScale)) {}

int Rescaler::convert(int value) const {
    if (value == 0) {
        return 0;
    }
    // Subtracting 0.01 before rounding sets the 0.51 threshold. Value 1 at 1.5 gives 1.49, which
    // rounds to 1. At 1.52 it gives 1.51, which rounds to 2. Value 3 at 1.5 gives 4.49, which
    // rounds to 4.
    const double rounded = std::round(std::abs(static_cast<double>(value) * coeff_) - 0.01);
    int magnitude = std::numeric_limits<int>::max();
    // The magnitude starts at the int maximum, so a product too large for an int saturates there.
    // Below 1, or NaN, it becomes 1, so a non-zero value never shrinks to 0.
    if (!(rounded >= 1.0)) {
        magnitude = 1;
    } else if (rounded < static_cast<double>(std::numeric_limits<int>::max())) {
        magnitude = static_cast<int>(rounded);
    }
    return value < 0 ? -magnitude : magnitude;
}

QSize Rescaler::convert(const QSize& size) const {
    return QSize(boundSize(convert(size.width())), boundSize(convert(size.height())));
}

QRect Rescaler::convert(const QRect& rect) const {
    return QRect(rect.topLeft(), convert(rect.size()));
}

QMargins Rescaler::convert(const QMargins& margins) const {
    return QMargins(convert(margins.left()), convert(margins.top()), convert(margins.right()),
                    convert(margins.bottom()));
}

QPen Rescaler::convert(const QPen& pen) const {
    QPen result(pen);
    // A pen of width 0 stays 0 at any coefficient.
    result.setWidthF(pen.widthF() * coeff_);
    return result;
}

} // namespace highdpi
