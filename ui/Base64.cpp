/*
 * Converts between bytes and base64 text. The decoder accepts blanks anywhere and '=' only at the
 * end, and handles a final partial group of two or three characters. The encoder writes 4
 * characters per 3 bytes and pads the last group with '='.
 */
#include "ui/Base64.h"

namespace VSTGUI {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int decodeChar(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

}  // namespace

bool base64Decode(std::string_view text, std::vector<uint8_t>& bytes) {
    bytes.clear();
    // Each four characters give three bytes, so this is an upper bound on the output once blanks
    // and padding are dropped.
    bytes.reserve(text.size() / 4 * 3);
    uint32_t group = 0;
    int count = 0;
    int padding = 0;
    for (const char c : text) {
        if (isBlank(c)) continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int value = decodeChar(c);
        // A data character after any '=' makes the text invalid.
        if (value < 0 || padding > 0) return false;
        // Each character adds 6 bits, so four characters fill 24 bits and give three bytes, most
        // significant first.
        group = (group << 6) | static_cast<uint32_t>(value);
        if (++count == 4) {
            bytes.push_back(static_cast<uint8_t>(group >> 16));
            bytes.push_back(static_cast<uint8_t>(group >> 8));
            bytes.push_back(static_cast<uint8_t>(group));
            group = 0;
            count = 0;
        }
    }
    // A single leftover character holds only 6 bits, too few for one byte.
    if (count == 1 || padding > 2) return false;
    // Two leftover characters hold 12 bits: the top 8 form one byte and the low 4 are dropped.
    // Three leftover characters hold 18 bits, giving two bytes and dropping 2 bits.
    if (count == 2) bytes.push_back(static_cast<uint8_t>(group >> 4));
    else if (count == 3) {
        bytes.push_back(static_cast<uint8_t>(group >> 10));
        bytes.push_back(static_cast<uint8_t>(group >> 2));
    }
    return true;
}

std::string base64Encode(const uint8_t* data, size_t size) {
    std::string text;
    // For example, 4 bytes reserve (6 / 3) × 4 = 8 characters: one full group, then one byte as
    // two characters plus "==".
    text.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        const size_t n = size - i < 3 ? size - i : 3;
        uint32_t group = static_cast<uint32_t>(data[i]) << 16;
        if (n > 1) group |= static_cast<uint32_t>(data[i + 1]) << 8;
        if (n > 2) group |= data[i + 2];
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += n > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        text += n > 2 ? kAlphabet[group & 63] : '=';
    }
    return text;
}

}  // namespace VSTGUI
