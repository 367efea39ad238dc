#include "stamp.h"

#include <gtest/gtest.h>

namespace {

TEST(StampSeconds, CountsFromEightInTheMorningOf1970) {
    // Expected values are the seconds since 1970-01-01 00:00 UTC of the same
    // date and time eight hours earlier.
    const struct {
        LocalTime time;
        std::int64_t seconds;
    } cases[] = {
        {{1970, 1, 1, 8, 0, 0, 0}, 0},
        {{1970, 1, 1, 8, 0, 1, 999}, 1},
        {{1970, 1, 1, 0, 0, 0, 0}, -28800},
        {{1969, 12, 31, 8, 0, 0, 0}, -86400},
        {{2000, 2, 29, 23, 30, 45, 0}, 951838245},             // leap day of a century year
        {{2026, 12, 20, 12, 0, 0, 5}, 1797739200},             // day 20807, plus four hours
        {{2038, 1, 19, 11, 14, 7, 0}, 2147483647},             // the last second a 32-bit count holds
        {{2038, 1, 19, 11, 14, 8, 0}, 2147483648LL},
        {{2040, 1, 1, 0, 0, 0, 0}, 2208960000LL},
        {{2100, 3, 1, 8, 0, 0, 0}, 4107542400LL},              // 2100 has no leap day
        // The first and last times a system clock gives, eras before 1970 and far after.
        {{1601, 1, 1, 0, 0, 0, 0}, -11644502400LL},
        {{30827, 12, 31, 23, 59, 59, 999}, 910670486399LL},
    };
    for (const auto& c : cases) {
        const LocalTime& t = c.time;
        EXPECT_EQ(StampSeconds(t), c.seconds) << t.year << '-' << t.month << '-' << t.day << ' ' << t.hour << ':'
                                              << t.minute << ':' << t.second;
    }
}

TEST(StampFromLocalTime, SecondsThenThreeDigitsOfMilliseconds) {
    const struct {
        LocalTime time;
        const char* stamp;
    } cases[] = {
        {{2026, 12, 20, 12, 0, 0, 5}, "1797739200005"},
        {{2026, 12, 20, 12, 0, 0, 0}, "1797739200000"},
        {{2026, 12, 20, 12, 0, 0, 42}, "1797739200042"},
        {{2026, 12, 20, 12, 0, 0, 999}, "1797739200999"},
        {{2040, 1, 1, 0, 0, 0, 7}, "2208960000007"},  // past the 32-bit limit, no wrap
        {{2001, 9, 9, 9, 46, 40, 123}, "1000000000123"},  // the first 13-digit stamp
        {{1970, 1, 1, 8, 0, 0, 0}, "0000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StampFromLocalTime(c.time), c.stamp);
    }
}

TEST(FolderScriptName, AppendsTheSuffix) {
    EXPECT_EQ(FolderScriptName("1797739200005"), "1797739200005_Speed.bat");
}

}  // namespace
