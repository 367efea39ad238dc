#include "verb_match.h"

#include <gtest/gtest.h>

namespace {

TEST(VerbMatches, OnlyTheExactNonEmptyText) {
    // 从任务栏取消固定(&K)
    const AnsiText unpin = "\xB4\xD3\xC8\xCE\xCE\xF1\xC0\xB8\xC8\xA1\xCF\xFB\xB9\xCC\xB6\xA8(&K)";
    const struct {
        AnsiText verb;
        AnsiText unpinText;
        bool matches;
    } cases[] = {
        {unpin, unpin, true},
        {"Unpin from tas&kbar", "Unpin from tas&kbar", true},
        {"Unpin from Tas&kbar", "Unpin from tas&kbar", false},
        {"Unpin from taskbar", "Unpin from tas&kbar", false},
        {"Unpin from &taskbar", "Unpin from tas&kbar", false},
        {"Unpin from tas&kbar ", "Unpin from tas&kbar", false},
        {"\xB4\xD3\xC8\xCE\xCE\xF1\xC0\xB8\xC8\xA1\xCF\xFB\xB9\xCC\xB6\xA8(&k)", unpin, false},
        {"", "", false},
        {"", unpin, false},
        {"Open", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VerbMatches(c.verb, c.unpinText), c.matches) << '"' << c.verb << "\" / \"" << c.unpinText << '"';
    }
}

}  // namespace
