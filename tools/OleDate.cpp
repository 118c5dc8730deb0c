#include "OleDate.h"

#include <QDate>

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace tooling {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

const qint64 kEpoch = QDate(1899, 12, 30).toJulianDay();
const QDate kFirst(100, 1, 1);
const QDate kLast(9999, 12, 31);

// Digits at [pos, pos + count) as a number, or -1.
int digitsAt(std::string_view text, std::size_t pos, std::size_t count) {
    int n = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        n = n * 10 + (text[i] - '0');
    }
    return n;
}

} // namespace

std::optional<double> OleDate::fromIso(std::string_view text) {
    if (text.size() != 10 && text.size() != 19)
        return std::nullopt;
    if (text[4] != '-' || text[7] != '-')
        return std::nullopt;
    const QDate date(digitsAt(text, 0, 4), digitsAt(text, 5, 2), digitsAt(text, 8, 2));
    if (!date.isValid() || date < kFirst || date > kLast)
        return std::nullopt;

    int seconds = 0;
    if (text.size() == 19) {
        if (text[10] != 'T' || text[13] != ':' || text[16] != ':')
            return std::nullopt;
        const int h = digitsAt(text, 11, 2), m = digitsAt(text, 14, 2), s = digitsAt(text, 17, 2);
        if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
            return std::nullopt;
        seconds = (h * 60 + m) * 60 + s;
    }

    // Whole seconds fit a double exactly, so the one division is the only rounding.
    const std::int64_t day = date.toJulianDay() - kEpoch;
    const std::int64_t magnitude = (day < 0 ? -day : day) * kSecondsPerDay + seconds;
    const double value = static_cast<double>(magnitude) / kSecondsPerDay;
    return day < 0 ? -value : value;
}

std::optional<std::string> OleDate::toIso(double days) {
    // Well outside Access's range; also keeps the rounding below in range.
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        return std::nullopt;
    const std::int64_t magnitude = std::llround(std::fabs(days) * kSecondsPerDay);
    std::int64_t day = magnitude / kSecondsPerDay;
    const std::int64_t seconds = magnitude % kSecondsPerDay;
    if (days < 0)
        day = -day;

    const QDate date = QDate::fromJulianDay(kEpoch + day);
    if (date < kFirst || date > kLast)
        return std::nullopt;

    char buffer[32];
    int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.year(), date.month(), date.day());
    if (seconds != 0)
        n += std::snprintf(buffer + n, sizeof buffer - n, "T%02d:%02d:%02d", int(seconds / 3600),
                           int(seconds / 60 % 60), int(seconds % 60));
    return std::string(buffer, n);
}

} // namespace tooling
