/*
 * Turns the text of the extent and scale options into values and back, keeping no state.
 * ParseScale reads a fraction or a decimal into two integers through Digits, never through
 * floating point, so 0.1 is exactly 1/10; both forms then share the same range checks and
 * reduction. Text that cannot be used comes back as an empty optional, not an exception.
 */
#include "ExportOptions.h"

#include <cctype>
#include <numeric>

namespace psdkvx {

namespace {

// The digits of text as a number, at most `limit`; nothing for an empty text, another
// character or a larger number.
std::optional<std::uint64_t> Digits(const std::string& text, std::uint64_t limit) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so value is within limit before the next multiplication by 10
        // and cannot wrap at the limit used here.
        if (value > limit) return std::nullopt;
    }
    return value;
}

} // namespace

const char* ExtentName(TExtent extent) {
    switch (extent) {
    case TExtent::Stored:
        return "stored";
    case TExtent::Trim:
        return "trim";
    case TExtent::Canvas:
        return "canvas";
    }
    return "stored";
}

std::optional<TExtent> ParseExtent(const std::string& text) {
    // Matching against ExtentName keeps both directions on one spelling; letter case counts.
    for (TExtent extent : {TExtent::Stored, TExtent::Trim, TExtent::Canvas})
        if (text == ExtentName(extent)) return extent;
    return std::nullopt;
}

std::optional<TScale> ParseScale(const std::string& text, std::string& why) {
    // Far beyond any denominator allowed, and small enough that P * 10 never overflows.
    constexpr std::uint64_t kDigitsLimit = std::uint64_t{1} << 40;
    std::optional<std::uint64_t> p, q;
    if (const std::size_t slash = text.find('/'); slash != std::string::npos) {
        p = Digits(text.substr(0, slash), kDigitsLimit);
        q = Digits(text.substr(slash + 1), kDigitsLimit);
    } else {
        const std::size_t point = text.find('.');
        const std::string whole = text.substr(0, point);
        const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
        // Twelve digits stay below 2^40, so Digits can refuse the fraction only for a character
        // that is no digit. ".5" passes; "." and "1." do not.
        if (fraction.size() > 12 || (whole.empty() && fraction.empty()) ||
            (point != std::string::npos && fraction.empty())) {
            why = "not a number such as 0.5 or 3/4";
            return std::nullopt;
        }
        p = Digits(whole.empty() ? "0" : whole, kDigitsLimit);
        if (p && *p > 1) {
            why = "the scale must be at most 1 (PNG files are never scaled up)";
            return std::nullopt;
        }
        const std::optional<std::uint64_t> f =
            fraction.empty() ? std::optional<std::uint64_t>(0) : Digits(fraction, kDigitsLimit);
        q = 1;
        for (std::size_t i = 0; i < fraction.size(); ++i)
            *q *= 10;
        // "0.75" has q = 100 and p = 0 * 100 + 75, which the reduction below makes 3/4. "1.2"
        // becomes 12/10 and is refused as above 1.
        if (p && f)
            p = *p * *q + *f;
        else
            p.reset();
    }
    if (!p || !q) {
        why = "not a number such as 0.5 or 3/4";
        return std::nullopt;
    }
    if (*q == 0 || *p == 0) {
        why = "the scale must be above 0";
        return std::nullopt;
    }
    if (*p > *q) {
        why = "the scale must be at most 1 (PNG files are never scaled up)";
        return std::nullopt;
    }
    // The limit applies after reduction, so 500/1000 counts as denominator 2. Neither number is 0
    // here, so common is at least 1.
    const std::uint64_t common = std::gcd(*p, *q);
    const std::uint64_t reducedQ = *q / common;
    if (reducedQ > kMaxScaleDenominator) {
        why = "the scale is too fine: its denominator in lowest terms must be at most " +
              std::to_string(kMaxScaleDenominator);
        return std::nullopt;
    }
    return TScale{static_cast<std::uint32_t>(*p / common), static_cast<std::uint32_t>(reducedQ)};
}

std::string ScaleText(TScale scale) {
    if (scale.IsOne()) return "1";
    return std::to_string(scale.P) + "/" + std::to_string(scale.Q);
}

} // namespace psdkvx
