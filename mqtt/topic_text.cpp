#include "topic_text.h"

#include <cstdio>

namespace {

// The length of the UTF-8 sequence that starts with this byte; 0 if none does.
int sequence_length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xc2 && lead <= 0xdf)
        return 2;
    if (lead >= 0xe0 && lead <= 0xef)
        return 3;
    if (lead >= 0xf0 && lead <= 0xf4)
        return 4;
    return 0;
}

// The code point of a sequence of `length` bytes, or -1 when it is broken,
// too long for its value, a surrogate or beyond U+10FFFF.
long decode(std::string_view text, size_t at, int length)
{
    static const long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (length == 0 || at + size_t(length) > text.size())
        return -1;
    long code = static_cast<unsigned char>(text[at]) & (length == 1 ? 0x7f : 0x7f >> length);
    for (int i = 1; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(text[at + size_t(i)]);
        if ((c & 0xc0) != 0x80)
            return -1;
        code = code << 6 | (c & 0x3f);
    }
    if (length > 1 && (code < kSmallest[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff))
        return -1;
    return code;
}

std::string control_fault(long code)
{
    char text[80];
    snprintf(text, sizeof text, "holds the control character U+%04lX", code);
    return text;
}

} // namespace

std::string text_fault(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        int length = sequence_length(static_cast<unsigned char>(text[at]));
        long code = decode(text, at, length);
        if (code < 0)
            return "is not valid UTF-8 (byte " + std::to_string(at + 1) + ")";
        if (code < 0x20 || (code >= 0x7f && code < 0xa0))
            return control_fault(code);
        at += size_t(length);
    }
    return "";
}

std::string station_fault(std::string_view name)
{
    std::string fault = text_fault(name);
    if (fault.empty() && name.find_first_of("/+#") != name.npos)
        return "cannot hold '/', '+' or '#'";
    return fault;
}

std::string prefix_fault(std::string_view prefix)
{
    if (prefix.starts_with('$'))
        return "cannot begin with '$': such topics are the broker's, and '#' does not see them";
    if (prefix.ends_with('/'))
        return "cannot end with '/'";
    if (prefix.starts_with('/') || prefix.find("//") != prefix.npos)
        return "cannot have an empty level ('//' or a leading '/')";
    return "";
}
