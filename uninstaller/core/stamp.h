// The time stamp that names each folder removal script.
#pragma once

#include <cstdint>

#include "text/ansi_text.h"

struct LocalTime {
    int year;
    int month;   // 1-12
    int day;     // 1-31
    int hour;
    int minute;
    int second;
    int milliseconds;  // 0-999
};

// Whole seconds from the calendar date and time 1970-01-01 08:00:00 to `time`,
// both taken as plain calendar values (no zone or daylight-saving
// correction). 64-bit, so it keeps counting past 2038.
std::int64_t StampSeconds(const LocalTime& time);

// The seconds as decimal digits followed by the milliseconds as exactly three
// digits ("005", "000"): 13 digits from 2001 to 2286.
AnsiText StampFromLocalTime(const LocalTime& time);

// The stamp followed by "_Speed.bat".
AnsiText FolderScriptName(const AnsiText& stamp);
