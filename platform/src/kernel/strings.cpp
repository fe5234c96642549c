// The Win32 string helpers, over 16-bit text.
#include <algorithm>
#include <cstdarg>
#include <cstdint>

#include "ppc/kernel.h"

namespace {
WCHAR Fold(WCHAR c) { return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c - u'A' + u'a') : c; }

// wsprintf writes at most this many characters, terminator included.
constexpr int kWsprintfMax = 1024;
}  // namespace

int lstrlenW(LPCWSTR s) {
    if (!s) return 0;
    int n = 0;
    while (s[n]) ++n;
    return n;
}

LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src) {
    if (!dst || !src) return nullptr;
    LPWSTR d = dst;
    while ((*d++ = *src++)) {
    }
    return dst;
}

LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int max) {
    if (!dst || !src || max <= 0) return dst;
    int i = 0;
    for (; i < max - 1 && src[i]; ++i) dst[i] = src[i];
    dst[i] = 0;
    return dst;
}

LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src) {
    if (!dst || !src) return nullptr;
    lstrcpyW(dst + lstrlenW(dst), src);
    return dst;
}

int lstrcmpW(LPCWSTR a, LPCWSTR b) {
    if (!a) a = u"";
    if (!b) b = u"";
    while (*a && *a == *b) ++a, ++b;
    return (*a < *b) ? -1 : (*a > *b) ? 1 : 0;
}

int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
    if (!a) a = u"";
    if (!b) b = u"";
    while (*a && Fold(*a) == Fold(*b)) ++a, ++b;
    WCHAR x = Fold(*a), y = Fold(*b);
    return (x < y) ? -1 : (x > y) ? 1 : 0;
}

// Supports %s %c %d %i %u %x %X %% with the flags '-' and '0', a width and
// the size prefixes 'l' and 'h' (which change nothing here).
int wsprintfW(LPWSTR out, LPCWSTR fmt, ...) {
    if (!out || !fmt) return 0;
    va_list args;
    va_start(args, fmt);
    int n = 0;
    auto put = [&](WCHAR c) {
        if (n < kWsprintfMax - 1) out[n++] = c;
    };
    for (const WCHAR* p = fmt; *p; ++p) {
        if (*p != u'%') {
            put(*p);
            continue;
        }
        ++p;
        bool left = false, zero = false;
        for (;; ++p) {
            if (*p == u'-')
                left = true;
            else if (*p == u'0')
                zero = true;
            else
                break;
        }
        int width = 0;
        // No output is longer than the limit, so neither is a useful width.
        while (*p >= u'0' && *p <= u'9') width = std::min(width * 10 + (*p++ - u'0'), kWsprintfMax);
        while (*p == u'l' || *p == u'h') ++p;
        WCHAR buf[40];
        const WCHAR* text = buf;
        int len = 0;
        bool signedNumber = false;
        switch (*p) {
            case u'%':
                buf[0] = u'%';
                len = 1;
                break;
            case u'c':
                buf[0] = static_cast<WCHAR>(va_arg(args, int));
                len = 1;
                break;
            case u's': {
                const WCHAR* s = va_arg(args, const WCHAR*);
                text = s ? s : u"(null)";
                len = lstrlenW(text);
                break;
            }
            case u'd':
            case u'i':
            case u'u':
            case u'x':
            case u'X': {
                bool isSigned = *p == u'd' || *p == u'i';
                signedNumber = isSigned;
                unsigned base = (*p == u'x' || *p == u'X') ? 16 : 10;
                const char* digits = *p == u'X' ? "0123456789ABCDEF" : "0123456789abcdef";
                int32_t sv = 0;
                uint32_t v = 0;
                if (isSigned) {
                    sv = va_arg(args, int32_t);
                    v = sv < 0 ? 0u - static_cast<uint32_t>(sv) : static_cast<uint32_t>(sv);
                } else {
                    v = va_arg(args, uint32_t);
                }
                WCHAR tmp[16];
                int k = 0;
                do {
                    tmp[k++] = static_cast<WCHAR>(digits[v % base]);
                    v /= base;
                } while (v);
                if (isSigned && sv < 0) buf[len++] = u'-';
                while (k) buf[len++] = tmp[--k];
                break;
            }
            case 0:
                --p;  // a lone '%' at the end
                continue;
            default:
                buf[0] = *p;
                len = 1;
                break;
        }
        int pad = width > len ? width - len : 0;
        // Zeros go between a number's sign and its digits.
        if (!left && zero && pad > 0 && signedNumber && len > 0 && text[0] == u'-') {
            put(u'-');
            ++text;
            --len;
        }
        if (!left)
            while (pad-- > 0) put(zero ? u'0' : u' ');
        for (int i = 0; i < len; ++i) put(text[i]);
        if (left)
            while (pad-- > 0) put(u' ');
    }
    va_end(args);
    out[n] = 0;
    return n;
}
