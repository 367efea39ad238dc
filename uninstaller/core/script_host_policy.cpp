#include "script_host_policy.h"

bool EnabledValueTurnsOff(unsigned long type, const ByteBuffer& data) {
    if (type == kRegistryNumber) {
        return data.size() == 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 0;
    }
    if (type != kRegistryText && type != kRegistryExpandText) return false;
    AnsiText text;
    for (unsigned char byte : data) {
        if (byte == 0) break;
        text += static_cast<char>(byte);
    }
    const size_t first = text.find_first_not_of(' ');
    if (first == AnsiText::npos) return false;
    const size_t last = text.find_last_not_of(' ');
    return text.find_first_not_of('0', first) > last;
}
