#pragma once
// Geometry conversion between display scales. A scale is a percentage of the 96 logical dots per
// inch that the forms are designed at: 100 is 96 DPI, 150 is 144 DPI.

#include <QMargins>
#include <QPen>
#include <QRect>
#include <QSize>
#include <cstdint>

namespace highdpi {

using Scale = std::uint64_t;

// The scale of a screen from its logical DPI, truncated (110 DPI gives 114). A screen that
// reports no usable DPI counts as 100, so no conversion ever divides by a zero scale.
Scale scaleOfDpi(double logicalDpi);

// Carries one change of scale and converts geometry values by its coefficient.
class Rescaler {
public:
    // An old scale of 0 is taken as 100.
    Rescaler(Scale scale, Scale oldScale);

    Scale scale() const { return scale_; }
    Scale oldScale() const { return oldScale_; }
    double resizeCoeff() const { return coeff_; }
    bool needRescale() const { return scale_ != oldScale_; }

    // 0 stays 0; any other value keeps its sign, never becomes 0, and rounds a fractional part
    // below 0.51 down, so a one-pixel line stays one pixel until the coefficient really grows.
    int convert(int value) const;
    // Width and height as above, then kept within 0 and the toolkit's largest widget size.
    QSize convert(const QSize& size) const;
    // Same left and top; width and height as for a size.
    QRect convert(const QRect& rect) const;
    // Each side as a plain value; negative margins stay negative.
    QMargins convert(const QMargins& margins) const;
    // The pen's width multiplied, not rounded.
    QPen convert(const QPen& pen) const;

    // From design scale (100) to this rescaler's scale.
    Rescaler getStaticRescaler() const { return Rescaler(scale_, 100); }

private:
    Scale scale_;
    Scale oldScale_;
    double coeff_;
};

inline const Rescaler DEFAULT_RESCALER{100, 100};

// Something whose geometry follows a scale change.
class Rescalable {
public:
    virtual void rescale(const Rescaler& rescaler) = 0;
    virtual ~Rescalable() = default;
};

// Something that knows the scale it is currently laid out for.
class ScaleSource {
public:
    virtual Scale currentScale() const = 0;
    virtual ~ScaleSource() = default;

    // Converts design-scale values to the current scale.
    Rescaler constructStaticRescaler() const { return Rescaler(currentScale(), 100); }
};

} // namespace highdpi
