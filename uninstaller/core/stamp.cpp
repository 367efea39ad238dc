#include "stamp.h"

#include "uninstall_texts.h"

namespace {

// Days from 1970-01-01 to the given date of the proleptic Gregorian
// calendar, in whole-number arithmetic (eras of 400 years, years taken to
// start in March so that the leap day comes last).
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

}  // namespace

std::int64_t StampSeconds(const LocalTime& time) {
    const std::int64_t days = DaysFromCivil(time.year, time.month, time.day);
    const std::int64_t secondsOfDay =
        static_cast<std::int64_t>(time.hour) * 3600 + static_cast<std::int64_t>(time.minute) * 60 + time.second;
    // The count starts at eight in the morning of 1970-01-01.
    return days * 86400 + secondsOfDay - std::int64_t{8} * 3600;
}

AnsiText StampFromLocalTime(const LocalTime& time) {
    AnsiText milliseconds = NumberToText(time.milliseconds);
    milliseconds = RepeatText(3 - TextLength(milliseconds), "0") + milliseconds;
    return NumberToText(StampSeconds(time)) + milliseconds;
}

AnsiText FolderScriptName(const AnsiText& stamp) { return stamp + kFolderScriptSuffix; }
