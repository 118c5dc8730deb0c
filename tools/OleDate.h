#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tooling {

// Access keeps a date and time as an OLE automation date: days since 1899-12-30,
// the time of day as the fraction. Before that day the whole part counts back but
// the fraction still counts forward (-1.25 is 1899-12-29 06:00), so the time's
// sign follows the date's.
class OleDate {
public:
    // "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SS", years 0100 to 9999 as Access allows.
    // The result is the double nearest the exact value. Absent when malformed.
    static std::optional<double> fromIso(std::string_view text);

    // To the nearest second; the date alone when the time is midnight.
    // Absent when the value is not a date between 0100-01-01 and 9999-12-31.
    static std::optional<std::string> toIso(double days);
};

} // namespace tooling
