/*
 * Turns the arguments after the program path into UTF-8 strings, starting from either UTF-16 or
 * bytes. UTF-16 input is decoded to code points, joining surrogate pairs, and each one is encoded
 * again; byte input is only checked, then kept whole or dropped whole. Both routes leave an empty
 * string where an argument fails, so later arguments keep their positions.
 */
#include "host/command_line.h"

namespace host {
namespace {

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Expects a code point up to U+10FFFF that is no surrogate; toUtf8 rules those out first. U+20AC,
// for example, takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string &out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(const std::string &text) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        std::size_t length = 0;
        char32_t c = 0;
        // The smallest code point that needs this length. C0 80 decodes to 0, below 0x80, and is
        // refused as overlong.
        char32_t least = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            c = lead & 0x1F;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0F;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            c = lead & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        // Stops a sequence cut off by the end of the text before the loop reads past it; i is
        // below size here, so the subtraction cannot wrap.
        if (size - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = bytes[i + k];
            if ((next & 0xC0) != 0x80) return false;
            c = (c << 6) | (next & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

}  // namespace

std::string toUtf8(const char16_t *text) {
    if (!text) return {};
    std::size_t length = 0;
    while (length < kMaxArgumentUnits && text[length] != 0) ++length;
    std::string out;
    // Three bytes per unit is the worst case, as a surrogate pair spends two units on four bytes.
    out.reserve(length * 3);
    for (std::size_t i = 0; i < length; ++i) {
        char32_t c = text[i];
        if (isHighSurrogate(c)) {
            // A pair split by the length limit also ends here, so that argument comes out empty
            // rather than shortened.
            if (i + 1 >= length || !isLowSurrogate(text[i + 1])) return {};
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            ++i;
        } else if (isLowSurrogate(c)) {
            return {};
        }
        appendUtf8(out, c);
    }
    return out;
}

std::vector<std::string> commandLineArguments(const char16_t *const *argv, int argc) {
    std::vector<std::string> arguments;
    if (!argv) return arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(toUtf8(argv[i]));
    return arguments;
}

std::vector<std::string> utf8Arguments(int argc, const char *const *argv) {
    std::vector<std::string> arguments;
    if (!argv) return arguments;
    for (int i = 1; i < argc; ++i) {
        // A null entry counts as an empty argument, since a std::string cannot be built from a
        // null pointer.
        std::string argument = argv[i] ? argv[i] : "";
        arguments.push_back(isValidUtf8(argument) ? std::move(argument) : std::string());
    }
    return arguments;
}

}  // namespace host
