/*
 * Turns an in-memory dialog template into a Template value, or into an error code that can be put
 * into words. A single Reader walks the bytes front to back, so every field has to be consumed in
 * layout order, including those whose values are dropped. Running out of data does not stop the
 * Reader; the parser checks for it at chosen points and before handing over the result.
 */
#include "ctl/dialog_template.h"

#include <cstdint>
#include <cstring>

#include <ppc/dialog.h>

namespace sim::ctl {

namespace {

// Reads a template laid out in memory. The records are packed on 2 bytes
// and each control starts on a 4-byte boundary from the template's start.
// A read past `size` marks the reader as cut short and yields zeros, so a
// text without its terminator ends there.
class Reader {
public:
    Reader(const BYTE* base, size_t size) : base_(base), size_(size) {}
    bool Truncated() const { return truncated_; }
    // The cast restores the sign, so a stored 0xFFFE comes back as -2.
    WORD Word() {
        WORD w = 0;
        if (Take(2)) std::memcpy(&w, base_ + at_ - 2, 2);
        return w;
    }
    DWORD Dword() {
        DWORD d = 0;
        if (Take(4)) std::memcpy(&d, base_ + at_ - 4, 4);
        return d;
    }
    short Short() { return static_cast<short>(Word()); }
    // A 0xFFFF ordinal (returned in *ordinal) or a terminated text.
    std::u16string SzOrOrdinal(int* ordinal) {
        *ordinal = -1;
        // The first word decides the form: 0xFFFF means one more word holds the ordinal, 0 is an
        // empty text, and anything else is already the first character.
        WORD first = Word();
        if (first == 0xFFFF) {
            *ordinal = Word();
            return {};
        }
        std::u16string s;
        for (WORD c = first; c && !truncated_; c = Word()) s.push_back(static_cast<char16_t>(c));
        return s;
    }
    void Align4() {
        // Rounds the offset up, not the address: 22 becomes 24 and skips 2 bytes, while 24 stays
        // put.
        size_t aligned = (at_ + 3) & ~static_cast<size_t>(3);
        Take(aligned - at_);
    }
    void Skip(size_t n) { Take(n); }

private:
    // Moves the cursor before the caller copies, which is why the readers look back from at_.
    // Since at_ never exceeds size_, the subtraction cannot wrap, and once one read fails all
    // later ones fail too.
    bool Take(size_t n) {
        if (truncated_ || n > size_ - at_) {
            truncated_ = true;
            return false;
        }
        at_ += n;
        return true;
    }

    const BYTE* base_;
    size_t size_;
    size_t at_ = 0;
    bool truncated_ = false;
};

// Leaves *name untouched when the ordinal is unknown.
bool OrdinalClass(int ordinal, std::u16string* name) {
    switch (ordinal) {
        case 0x80: *name = u"BUTTON"; return true;
        case 0x81: *name = u"EDIT"; return true;
        case 0x82: *name = u"STATIC"; return true;
        case 0x83: *name = u"LISTBOX"; return true;
        case 0x84: *name = u"SCROLLBAR"; return true;
        case 0x85: *name = u"COMBOBOX"; return true;
        default: return false;
    }
}

}  // namespace

// *out is written only on success; any error leaves it as it was.
TemplateError ParseDialogTemplate(const void* data, size_t size, Template* out) {
    Reader r(static_cast<const BYTE*>(data), size);
    Template t;
    t.style = r.Dword();
    t.exStyle = r.Dword();
    if (r.Truncated()) return TemplateError::kTruncated;
    // An extended template starts with the words 1 and 0xFFFF, which read as the little-endian
    // style 0xFFFF0001.
    if (HIWORD(t.style) == 0xFFFF) return TemplateError::kExtended;
    WORD count = r.Word();
    t.x = r.Short();
    t.y = r.Short();
    t.cx = r.Short();
    t.cy = r.Short();
    int ordinal;
    std::u16string menu = r.SzOrOrdinal(&ordinal);
    t.hasMenu = ordinal >= 0 || !menu.empty();
    t.cls = r.SzOrOrdinal(&ordinal);
    // Must come before the ordinal test: a 0xFFFF at the very end of the data yields ordinal 0,
    // which would otherwise be reported as a class ordinal.
    if (r.Truncated()) return TemplateError::kTruncated;
    if (ordinal >= 0) return TemplateError::kClassOrdinal;
    t.title = r.SzOrOrdinal(&ordinal);
    // The size and face are present only with this style bit; reading them without it would shift
    // every control that follows.
    if (t.style & DS_SETFONT) {
        t.hasFont = true;
        t.pointSize = r.Word();
        r.SzOrOrdinal(&ordinal);  // the face: the device draws every face with its one font
    }
    for (WORD i = 0; i < count && !r.Truncated(); ++i) {
        r.Align4();
        ItemTemplate item;
        item.style = r.Dword();
        item.exStyle = r.Dword();
        item.x = r.Short();
        item.y = r.Short();
        item.cx = r.Short();
        item.cy = r.Short();
        item.id = r.Word();
        item.cls = r.SzOrOrdinal(&ordinal);
        if (r.Truncated()) break;
        if (ordinal >= 0 && !OrdinalClass(ordinal, &item.cls)) return TemplateError::kControlOrdinal;
        item.text = r.SzOrOrdinal(&item.textOrdinal);
        WORD extra = r.Word();
        r.Skip(extra);
        t.items.push_back(std::move(item));
    }
    if (r.Truncated()) return TemplateError::kTruncated;
    *out = std::move(t);
    return TemplateError::kNone;
}

const char* TemplateErrorText(TemplateError error) {
    switch (error) {
        case TemplateError::kNone: return "no error";
        case TemplateError::kTruncated: return "a dialog template cut short";
        case TemplateError::kExtended: return "extended dialog templates (DLGTEMPLATEEX)";
        case TemplateError::kClassOrdinal: return "a dialog class given by ordinal";
        case TemplateError::kControlOrdinal: return "a dialog control of an unknown class ordinal";
    }
    return "an unknown template error";
}

}  // namespace sim::ctl
