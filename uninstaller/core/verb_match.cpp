#include "verb_match.h"

bool VerbMatches(const AnsiText& verbName, const AnsiText& unpinText) {
    return !unpinText.empty() && verbName == unpinText;
}
