#include "manifest.h"

#include "uninstall_texts.h"

bool ParseManifest(const ByteBuffer& bytes, UninstallManifest* manifest) {
    // SplitText drops only an empty last member, so a final CR LF is allowed
    // while any further line, even an empty one, changes the count.
    TextList lines = SplitText(BytesToText(bytes), "\r\n");
    if (lines.size() != 4) return false;
    manifest->programFolder = lines[0];
    manifest->secondFolder = lines[1];
    manifest->singleFile = lines[2];
    manifest->programFileName = lines[3];
    return true;
}

AnsiText ConfirmationName(const AnsiText& programFileName) {
    return TextLeft(programFileName, TextLength(programFileName) - 4);
}

AnsiText ConfirmationText(const AnsiText& programFileName) {
    return AnsiText(kTextConfirmBefore) + ConfirmationName(programFileName) + kTextConfirmAfter;
}
