#include "stamp.h"

#include "uninstall_texts.h"

namespace {

// Days from 1970-01-01 to the given date of the proleptic Gregorian
// calendar (month 1-12), in whole-number arithmetic (eras of 400 years, years
// taken to start in March so that the leap day comes last). The era is found
// by floor division in 32 bits, exact for every year, so that only the last
// product needs 64 bits and the program links no 64-bit division routine.
std::int64_t DaysFromCivil(int year, int month, int day) {
    int era = year / 400;
    int yearOfEra = year % 400 - (month <= 2 ? 1 : 0);
    if (yearOfEra < 0) {
        yearOfEra += 400;
        --era;
    }
    const int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return std::int64_t{era} * 146097 + dayOfEra - 719468;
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
