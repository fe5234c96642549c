// The list box and the drop-down list combo box, which share their items
// and the drawing of rows.
#include <algorithm>
#include <vector>

#include "ctl/controls.h"
#include "kernel/kernel.h"
#include "ppc/kernel.h"
#include "wm/window_manager.h"

namespace sim::ctl {

namespace {

// Runs two controls and the popup that one of them opens. Each control keeps its rows and
// selection in an Items value inside its per-window data, and both paint rows through DrawRows.
// ListProc and ComboProc answer their own messages first, offer the rest to ItemMessage with their
// own table of message numbers, then to CommonMessage, and finally refuse them. Choices made by
// pen or key are reported to the parent, while selections set by message are not. The popup stores
// no rows: it finds its combo through GWLP_USERDATA, draws that combo's items and reports a tap
// back through CloseList.
struct Item {
    std::u16string text;
    LRESULT data = 0;
};

// The rows and the selection change together here: code that edits the vector directly must also
// put cursel right, as the reset message does.
struct Items {
    std::vector<Item> items;
    // Either -1 for no selection or an index below items.size(); drawing and SyncText rely on
    // that.
    int cursel = -1;

    // WPARAM is unsigned, so an index of -1 arrives as a huge value and fails this one comparison.
    bool Valid(WPARAM index) const { return index < items.size(); }
    // Adds at the end, or in order when sorted; the new index.
    int Add(std::u16string text, bool sorted) {
        size_t at = items.size();
        // upper_bound puts a new text after the ones it equals: adding "b" to "a", "b", "c" gives
        // index 2. The search needs rows that are already in this same order.
        if (sorted)
            at = static_cast<size_t>(std::upper_bound(items.begin(), items.end(), text,
                                                      [](const std::u16string& t, const Item& i) {
                                                          return lstrcmpiW(t.c_str(), i.text.c_str()) < 0;
                                                      }) -
                                     items.begin());
        return Insert(at, std::move(text));
    }
    int Insert(size_t at, std::u16string text) {
        items.insert(items.begin() + static_cast<ptrdiff_t>(at), Item{std::move(text), 0});
        // Keeps the same item selected when a row goes in at or above it: with row 2 selected, an
        // insert at 2 makes it 3. A cursel of -1 is below every position and stays.
        if (cursel >= static_cast<int>(at)) ++cursel;
        return static_cast<int>(at);
    }
    // Returns the number of rows left, not an index. The position must be valid, which ItemMessage
    // checks first.
    int Delete(size_t at) {
        items.erase(items.begin() + static_cast<ptrdiff_t>(at));
        // Deleting the selected row leaves nothing selected rather than picking a neighbour;
        // deleting row 1 while row 3 is selected moves the selection to 2.
        if (cursel == static_cast<int>(at)) cursel = -1;
        else if (cursel > static_cast<int>(at)) --cursel;
        return static_cast<int>(items.size());
    }
    // Searches in a circle from the row after start, so start itself is looked at last. With 5
    // rows and start 3 the order is 4, 0, 1, 2, 3.
    int Find(WPARAM start, const std::u16string& text, bool exact) const {
        if (items.empty()) return -1;
        size_t n = items.size();
        // A start that is negative or past the end begins at row 0. The last row as start gives
        // first equal to n, which the modulo below turns into 0.
        size_t first = static_cast<INT_PTR>(start) < 0 || start >= n ? 0 : start + 1;
        for (size_t k = 0; k < n; ++k) {
            const std::u16string& t = items[(first + k) % n].text;
            // For a prefix search the row is cut to the length of the wanted text; a shorter row
            // stays whole and so cannot match.
            std::u16string part = exact ? t : t.substr(0, text.size());
            if (EqualNoCase(part, text)) return static_cast<int>((first + k) % n);
        }
        return -1;
    }
};

// The messages both kinds answer alike, given their own message numbers.
struct ItemMessages {
    // The two tables below fill these fields by position, so a field added or moved here must be
    // added or moved in both of them.
    UINT add, insert, del, reset, count, getCursel, getText, getTextLen, getData, setData, findExact, find;
    LRESULT err;
};
constexpr ItemMessages kListMessages{LB_ADDSTRING,    LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT,
                                     LB_GETCOUNT,     LB_GETCURSEL,    LB_GETTEXT,      LB_GETTEXTLEN,
                                     LB_GETITEMDATA,  LB_SETITEMDATA,  LB_FINDSTRINGEXACT, LB_FINDSTRING,
                                     LB_ERR};
constexpr ItemMessages kComboMessages{CB_ADDSTRING,    CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT,
                                      CB_GETCOUNT,     CB_GETCURSEL,    CB_GETLBTEXT,    CB_GETLBTEXTLEN,
                                      CB_GETITEMDATA,  CB_SETITEMDATA,  CB_FINDSTRINGEXACT, CB_FINDSTRING,
                                      CB_ERR};

// True when handled; *changed tells that the rows to show changed.
bool ItemMessage(Items& it, const ItemMessages& m, bool sorted, UINT msg, WPARAM wp, LPARAM lp, LRESULT* out,
                 bool* changed) {
    *changed = false;
    // The numbers come from a table at run time, so this has to be a chain of comparisons; a
    // switch needs constant labels.
    if (msg == m.add || msg == m.insert) {
        LPCWSTR text = reinterpret_cast<LPCWSTR>(lp);
        if (msg == m.add) {
            *out = it.Add(FromPtr(text), sorted);
        } else {
            // A negative index means the end. An index equal to the count is also allowed and
            // appends; only a larger one is an error.
            size_t at = static_cast<INT_PTR>(wp) < 0 ? it.items.size() : wp;
            if (at > it.items.size()) {
                *out = m.err;
                // A failed request still counts as handled; returning false would send it on to
                // the callers' fallback handling.
                return true;
            }
            *out = it.Insert(at, FromPtr(text));
        }
        *changed = true;
    } else if (msg == m.del) {
        *out = it.Valid(wp) ? it.Delete(wp) : m.err;
        *changed = it.Valid(wp) || *out != m.err;
    } else if (msg == m.reset) {
        it.items.clear();
        // The selection must go with the rows, or cursel would point past the end of the empty
        // vector.
        it.cursel = -1;
        *out = 0;
        *changed = true;
    } else if (msg == m.count) {
        *out = static_cast<LRESULT>(it.items.size());
    } else if (msg == m.getCursel) {
        *out = it.cursel;
    } else if (msg == m.getText) {
        if (!it.Valid(wp)) {
            *out = m.err;
        } else {
            const std::u16string& t = it.items[wp].text;
            // With no buffer only the length is returned. Otherwise the caller must provide room
            // for the text and its closing zero, which neither this result nor getTextLen counts.
            if (lp) {
                std::copy(t.begin(), t.end(), reinterpret_cast<WCHAR*>(lp));
                reinterpret_cast<WCHAR*>(lp)[t.size()] = 0;
            }
            *out = static_cast<LRESULT>(t.size());
        }
    } else if (msg == m.getTextLen) {
        *out = it.Valid(wp) ? static_cast<LRESULT>(it.items[wp].text.size()) : m.err;
    } else if (msg == m.getData) {
        *out = it.Valid(wp) ? it.items[wp].data : m.err;
    } else if (msg == m.setData) {
        if (!it.Valid(wp)) {
            *out = m.err;
        } else {
            it.items[wp].data = lp;
            *out = TRUE;
        }
    } else if (msg == m.findExact || msg == m.find) {
        // wp is the row to start after, and -1 searches from the top.
        int found = it.Find(wp, FromPtr(reinterpret_cast<LPCWSTR>(lp)), msg == m.findExact);
        *out = found < 0 ? m.err : found;
    } else {
        // Nothing has been written to *out here, so the caller must go on to its other handlers.
        return false;
    }
    return true;
}

// The one measure of a row: painting, hit testing, scrolling and the combo's face all use it, and
// they would disagree about positions if one of them used another height.
int RowHeight(HWND hwnd) { return LineHeight(FontOf(hwnd)) + Scaled(2); }

// The font owner is passed apart from the dc because the popup draws with its combo's font and row
// height, not its own.
void DrawRows(HDC dc, HWND fontOwner, const Items& it, int top, RECT area, bool enabled) {
    int h = RowHeight(fontOwner);
    for (int i = top, y = area.top; i < static_cast<int>(it.items.size()) && y < area.bottom; ++i, y += h) {
        // The last row is cut off at the bottom of the area, so its highlight cannot run over the
        // border.
        RECT row{area.left, y, area.right, std::min<LONG>(area.bottom, y + h)};
        bool selected = i == it.cursel;
        if (selected) Fill(dc, row, enabled ? GetSysColor(COLOR_HIGHLIGHT) : kLightGrey);
        RECT text = row;
        text.left += Scaled(3);
        Text(dc, fontOwner, it.items[static_cast<size_t>(i)].text, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
             !enabled ? kGrey : selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : kBlack);
    }
}

// --- the list box ------------------------------------------------------------------------

struct ListData : ControlData {
    Items items;
    // Index of the first row drawn. ClampTop brings it back into range after the rows or the
    // position change.
    int top = 0;
    bool focused = false;
};

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

// The part of the client area that holds rows: inside the border and left of the scroll bar. The
// bar appears only with WS_VSCROLL and more items than whole rows fit.
RECT ListArea(HWND hwnd, bool* scrollBar) {
    RECT r;
    GetClientRect(hwnd, &r);
    if (Style(hwnd) & WS_BORDER) InflateRect(&r, -Scaled(1), -Scaled(1));
    ListData& l = Data<ListData>(hwnd);
    // A window lower than one row still counts as showing one, so the scrolling sums never work
    // with zero rows.
    int rows = std::max(1, static_cast<int>(r.bottom - r.top) / RowHeight(hwnd));
    *scrollBar = (Style(hwnd) & WS_VSCROLL) && static_cast<int>(l.items.items.size()) > rows;
    // Only the width shrinks, so showing the bar cannot alter the row count that decided it.
    if (*scrollBar) r.right -= GetSystemMetrics(SM_CXVSCROLL);
    return r;
}

// Counts whole rows only: a height of 50 with rows of 16 gives 3, although DrawRows also paints
// part of a fourth.
int VisibleRows(HWND hwnd) {
    bool bar;
    RECT r = ListArea(hwnd, &bar);
    return std::max(1, static_cast<int>(r.bottom - r.top) / RowHeight(hwnd));
}

void ClampTop(HWND hwnd, ListData& l) {
    // With 10 items and 4 visible rows, top may be at most 6. The lower bound of 0 covers lists
    // that fit entirely and keeps the range valid for std::clamp.
    int most = std::max(0, static_cast<int>(l.items.items.size()) - VisibleRows(hwnd));
    l.top = std::clamp(l.top, 0, most);
}

// Scrolls no further than needed: a selection above the view becomes its first row, one below
// becomes its last. With 4 visible rows and row 7 selected, top becomes 4 and rows 4 to 7 show.
void ShowSelection(HWND hwnd, ListData& l) {
    if (l.items.cursel < 0) return;
    if (l.items.cursel < l.top) l.top = l.items.cursel;
    int rows = VisibleRows(hwnd);
    if (l.items.cursel >= l.top + rows) l.top = l.items.cursel - rows + 1;
    ClampTop(hwnd, l);
}

void PaintList(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    bool enabled = IsWindowEnabled(hwnd);
    Fill(dc, r, kWhite);
    if (Style(hwnd) & WS_BORDER) Frame(dc, r, enabled ? kBlack : kLightGrey, Scaled(1));
    ListData& l = Data<ListData>(hwnd);
    bool bar;
    RECT area = ListArea(hwnd, &bar);
    DrawRows(dc, hwnd, l.items, l.top, area, enabled);
    if (bar) {
        // A plain scroll bar: an arrow box at each end and the thumb between.
        int w = GetSystemMetrics(SM_CXVSCROLL);
        // ListArea has already taken the bar's width off the area, so the track starts exactly at
        // area.right.
        RECT track{area.right, area.top, area.right + w, area.bottom};
        Fill(dc, track, RGB(236, 236, 236));
        RECT up{track.left, track.top, track.right, track.top + w}, down{track.left, track.bottom - w, track.right, track.bottom};
        for (RECT* b : {&up, &down}) {
            Fill(dc, *b, kWhite);
            Frame(dc, *b, kGrey, Scaled(1));
        }
        Arrow(dc, up, false, enabled ? kBlack : kGrey);
        Arrow(dc, down, true, enabled ? kBlack : kGrey);
        int count = static_cast<int>(l.items.items.size()), rows = VisibleRows(hwnd);
        int room = down.top - up.bottom;
        // The thumb takes the visible share of the track: room 100 with 5 of 20 rows visible gives
        // 25. The minimum keeps it visible in long lists.
        int thumb = std::max(Scaled(8), room * rows / std::max(1, count));
        // top runs from 0 to count - rows, so the thumb travels from the upper arrow to just above
        // the lower one. In the same example a top of 6 gives 75 * 6 / 15, or 30 below the upper
        // arrow.
        int y = up.bottom + (room - thumb) * l.top / std::max(1, count - rows);
        Fill(dc, {track.left + Scaled(1), y, track.right - Scaled(1), y + thumb}, kGrey);
    }
    EndPaint(hwnd, &ps);
}

void SelectByUser(HWND hwnd, int index) {
    ListData& l = Data<ListData>(hwnd);
    // Out-of-range rows and the row already selected end here, so a tap below the last item, or an
    // arrow key at either end, neither repaints nor notifies.
    if (index < 0 || index >= static_cast<int>(l.items.items.size()) || index == l.items.cursel) return;
    l.items.cursel = index;
    ShowSelection(hwnd, l);
    InvalidateRect(hwnd, nullptr, TRUE);
    // Sent last, when the selection and the scroll position are already the new ones that a parent
    // may ask for.
    if (Style(hwnd) & LBS_NOTIFY) Notify(hwnd, LBN_SELCHANGE);
}

void ListPen(HWND hwnd, POINT pt) {
    ListData& l = Data<ListData>(hwnd);
    bool bar;
    RECT area = ListArea(hwnd, &bar);
    if (bar && pt.x >= area.right) {
        int w = GetSystemMetrics(SM_CXVSCROLL);
        int rows = VisibleRows(hwnd);
        // An arrow box moves one row. Elsewhere the half of the bar that was tapped decides the
        // direction of a whole page; the thumb's position plays no part.
        if (pt.y < area.top + w) l.top -= 1;
        else if (pt.y >= area.bottom - w) l.top += 1;
        else l.top += pt.y < (area.top + area.bottom) / 2 ? -rows : rows;
        ClampTop(hwnd, l);
        InvalidateRect(hwnd, nullptr, TRUE);
        return;
    }
    // Integer division rounds toward zero, so without this test a tap on the top border would
    // count as the first visible row.
    if (pt.y < area.top) return;
    // With top 5 and rows of 16, a tap 40 below the top of the area gives 5 + 2, row 7.
    SelectByUser(hwnd, l.top + static_cast<int>(pt.y - area.top) / RowHeight(hwnd));
}

LRESULT CALLBACK ListProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    switch (msg) {
        case WM_CREATE:
            Data<ListData>(hwnd);
            if (Style(hwnd) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL | LBS_OWNERDRAWFIXED | LBS_MULTICOLUMN))
                Unsupported("list boxes with several selections, owner drawing or columns");
            return 0;
        case WM_DESTROY:
            Forget(hwnd);
            return 0;
        case WM_PAINT:
            PaintList(hwnd);
            return 0;
        case WM_LBUTTONDOWN:
            if (!IsWindowEnabled(hwnd)) return 0;
            // Taking the focus first puts LBN_SETFOCUS ahead of any LBN_SELCHANGE from the same
            // tap.
            SetFocus(hwnd);
            ListPen(hwnd, {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
            return 0;
        case WM_KEYDOWN: {
            ListData& l = Data<ListData>(hwnd);
            // With nothing selected cursel is -1, so Down and Up both select row 0.
            if (wp == kVkDown) SelectByUser(hwnd, l.items.cursel + 1);
            if (wp == kVkUp) SelectByUser(hwnd, std::max(0, l.items.cursel - 1));
            return 0;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            Data<ListData>(hwnd).focused = msg == WM_SETFOCUS;
            if (Style(hwnd) & LBS_NOTIFY) Notify(hwnd, msg == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
            return 0;
        case WM_GETDLGCODE:
            // Asks the dialog keyboard handling to leave the arrow keys to the control instead of
            // moving the focus with them.
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case LB_SETCURSEL: {
            ListData& l = Data<ListData>(hwnd);
            // No notification: only the user's choice is reported.
            if (static_cast<INT_PTR>(wp) == -1) {
                // Clearing the selection succeeds, yet the answer is LB_ERR, the same value that
                // reports a bad index.
                l.items.cursel = -1;
                InvalidateRect(hwnd, nullptr, TRUE);
                return LB_ERR;
            }
            if (!l.items.Valid(wp)) return LB_ERR;
            l.items.cursel = static_cast<int>(wp);
            ShowSelection(hwnd, l);
            InvalidateRect(hwnd, nullptr, TRUE);
            return static_cast<LRESULT>(wp);
        }
        case LB_SELECTSTRING: {
            // The first item from wParam on that begins with the text is
            // selected and scrolled into view; "If the search is unsuccessful,
            // the return value is LB_ERR and the current selection is not
            // changed" (LB_SELECTSTRING). Like LB_SETCURSEL, it is not reported.
            ListData& l = Data<ListData>(hwnd);
            int found = l.items.Find(wp, FromPtr(reinterpret_cast<LPCWSTR>(lp)), false);
            if (found < 0) return LB_ERR;
            l.items.cursel = found;
            ShowSelection(hwnd, l);
            InvalidateRect(hwnd, nullptr, TRUE);
            return found;
        }
        case LB_GETTOPINDEX:
            return Data<ListData>(hwnd).top;
        case LB_SETTOPINDEX: {
            ListData& l = Data<ListData>(hwnd);
            if (!l.items.Valid(wp)) return LB_ERR;
            // The row asked for may end up below the top: with 10 items and 4 visible, asking for
            // 8 gives 6.
            l.top = static_cast<int>(wp);
            ClampTop(hwnd, l);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        case LB_GETITEMHEIGHT:
            return RowHeight(hwnd);
        case LB_GETITEMRECT: {
            ListData& l = Data<ListData>(hwnd);
            if (!l.items.Valid(wp) || !lp) return LB_ERR;
            bool bar;
            RECT area = ListArea(hwnd, &bar);
            // Rows scrolled out of view get a rectangle too: with top 3 and rows of 16, row 1
            // starts 32 above the area.
            int y = area.top + (static_cast<int>(wp) - l.top) * RowHeight(hwnd);
            *reinterpret_cast<RECT*>(lp) = {area.left, y, area.right, y + RowHeight(hwnd)};
            return 1;
        }
        case LB_GETSEL: {
            ListData& l = Data<ListData>(hwnd);
            return l.items.Valid(wp) ? (static_cast<int>(wp) == l.items.cursel) : LB_ERR;
        }
        default: {
            bool changed = false;
            ListData& l = Data<ListData>(hwnd);
            if (ItemMessage(l.items, kListMessages, (Style(hwnd) & LBS_SORT) != 0, msg, wp, lp, &result, &changed)) {
                if (changed) {
                    // Deleting or clearing rows can leave top past the last possible position. The
                    // view does not follow the selection here.
                    ClampTop(hwnd, l);
                    InvalidateRect(hwnd, nullptr, TRUE);
                }
                return result;
            }
            if (CommonMessage(hwnd, msg, wp, lp, &result)) return result;
            RefuseControlMessage(msg);
            return DefWindowProcW(hwnd, msg, wp, lp);
        }
    }
}

// --- the drop-down list combo box ------------------------------------------------------

constexpr const char16_t* kDroppedClass = u"ComboLBox";

struct ComboData : ControlData {
    Items items;
    int droppedHeight = 0;  // the height it was made with: the face and its dropped list
    HWND list = nullptr;    // the dropped list while it is shown
    // First row shown in the popup, worked out anew by OpenList each time the list drops.
    int top = 0;
    bool focused = false;
};

int FaceHeight(HWND combo) { return RowHeight(combo) + Scaled(4); }

// Copies the selected item's text into the window title, which PaintCombo draws. Call it after a
// change to the selection or the rows, or the face shows the old text. It writes the title
// directly because ComboProc refuses WM_SETTEXT.
void SyncText(HWND combo) {
    ComboData& c = Data<ComboData>(combo);
    Window* w = WM().Get(combo);
    w->title = c.items.cursel >= 0 ? c.items.items[static_cast<size_t>(c.items.cursel)].text : std::u16string();
    InvalidateRect(combo, nullptr, TRUE);
}

void PaintCombo(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    ComboData& c = Data<ComboData>(hwnd);
    bool enabled = IsWindowEnabled(hwnd);
    int t = Scaled(1), w = GetSystemMetrics(SM_CXVSCROLL);
    Fill(dc, r, kWhite);
    Frame(dc, r, enabled ? kBlack : kLightGrey, t);
    RECT button{r.right - w - t, r.top + t, r.right - t, r.bottom - t};
    Fill(dc, {button.left - t, button.top, button.left, button.bottom}, enabled ? kBlack : kLightGrey);
    Fill(dc, button, c.list ? kLightGrey : kWhite);
    Arrow(dc, button, true, enabled ? kBlack : kGrey);
    RECT text{r.left + 2 * t, r.top + 2 * t, button.left - 2 * t, r.bottom - 2 * t};
    // While the list is down the highlight belongs to the row in the popup, so the face goes
    // without it.
    bool highlight = c.focused && enabled && !c.list && c.items.cursel >= 0;
    if (highlight) Fill(dc, text, GetSysColor(COLOR_HIGHLIGHT));
    text.left += Scaled(2);
    Text(dc, hwnd, WindowText(hwnd), text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
         !enabled ? kGrey : highlight ? GetSysColor(COLOR_HIGHLIGHTTEXT) : kBlack);
    EndPaint(hwnd, &ps);
}

// Ends the drop-down with or without a choice. If no list is shown it does nothing and sends
// nothing, so callers need not check first.
void CloseList(HWND combo, bool chosen, int choice) {
    ComboData& c = Data<ComboData>(combo);
    if (!c.list) return;
    HWND list = c.list;
    // Cleared before the capture and the window go, so a message that comes back during either
    // finds the list closed and cannot close it twice.
    c.list = nullptr;
    if (GetCapture() == list) ReleaseCapture();
    DestroyWindow(list);
    // Tapping the row already selected still reports CBN_SELENDOK and CBN_CLOSEUP, but no
    // CBN_SELCHANGE.
    bool changed = chosen && choice >= 0 && choice != c.items.cursel;
    if (changed) {
        c.items.cursel = choice;
        SyncText(combo);
    }
    InvalidateRect(combo, nullptr, TRUE);
    // The order of Windows' combo box: the end of the choice, the list closing, the change.
    Notify(combo, chosen ? CBN_SELENDOK : CBN_SELENDCANCEL);
    Notify(combo, CBN_CLOSEUP);
    if (changed) Notify(combo, CBN_SELCHANGE);
}

void OpenList(HWND combo) {
    ComboData& c = Data<ComboData>(combo);
    if (c.list) return;
    // Sent before the items are counted, so rows the parent adds in answer to it are included in
    // the size of the popup.
    Notify(combo, CBN_DROPDOWN);
    RECT face;
    GetWindowRect(combo, &face);
    int rowH = RowHeight(combo), border = Scaled(1);
    int count = static_cast<int>(c.items.items.size());
    // Whole rows that fit below the face in the creation height, but no more than there are items.
    // With a height of 100, a face of 20 and rows of 16 that is 5, or 3 for three items; an empty
    // list still shows one blank row.
    int rows = std::max(1, std::min(count, (c.droppedHeight - FaceHeight(combo)) / rowH));
    int height = rows * rowH + 2 * border;
    int y = face.bottom;
    if (y + height > Dev().screenHeight) y = std::max<int>(0, face.top - height);  // no room below: above it
    Window* top = WM().Top(WM().Get(combo));
    // Puts the selection on the last visible row where possible: with 10 items, 4 rows and row 7
    // selected, top is 4. Without a selection the list starts at 0.
    c.top = std::clamp(c.items.cursel - rows + 1, 0, std::max(0, count - rows));
    c.top = std::min(c.top, std::max(0, c.items.cursel));
    // The popup must not be activated: if the combo lost the focus, its WM_KILLFOCUS would close
    // the list at once.
    HWND list = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kDroppedClass, u"", WS_POPUP | WS_BORDER | WS_VISIBLE,
                                face.left, y, face.right - face.left, height, top->handle, nullptr, nullptr, nullptr);
    if (!list) return;
    SetWindowLongPtrW(list, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(combo));
    c.list = list;
    // Capture brings taps outside the popup to DroppedProc, which is how they close the list.
    SetCapture(list);
    InvalidateRect(combo, nullptr, TRUE);
}

// The dropped list: it holds the pen while it is shown; a tap on a row
// chooses it, a tap anywhere else closes the list without a choice.
LRESULT CALLBACK DroppedProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Still null for messages that arrive while CreateWindowExW runs, since OpenList stores the
    // combo only afterwards; hence the checks below.
    HWND combo = reinterpret_cast<HWND>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            RECT r;
            GetClientRect(hwnd, &r);
            Fill(dc, r, kWhite);
            Frame(dc, r, kBlack, Scaled(1));
            if (combo && IsWindow(combo)) {
                ComboData& c = Data<ComboData>(combo);
                InflateRect(&r, -Scaled(1), -Scaled(1));
                DrawRows(dc, combo, c.items, c.top, r, true);
            }
            EndPaint(hwnd, &ps);
            return 0;
        }
        // WM_PAINT fills the whole client area itself, so erasing first would only add flicker.
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP: {
            if (!combo || !IsWindow(combo)) return 0;
            RECT r;
            GetClientRect(hwnd, &r);
            POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            bool inside = PtInRect(&r, pt) != 0;
            // A press outside cancels, but a row is chosen only on release, so the pen can slide
            // to another row before it lifts.
            if (msg == WM_LBUTTONDOWN) {
                if (!inside) CloseList(combo, false, -1);
                return 0;
            }
            // The release of the tap that opened the list normally falls on the face, outside the
            // popup, and must not close it.
            if (!inside) return 0;
            ComboData& c = Data<ComboData>(combo);
            // The border comes off before dividing: with a border of 1, rows of 16 and top 2, a
            // tap at y 40 gives 2 + 39 / 16, row 4.
            int row = c.top + static_cast<int>(pt.y - Scaled(1)) / RowHeight(combo);
            if (row >= 0 && row < static_cast<int>(c.items.items.size())) CloseList(combo, true, row);
            return 0;
        }
        case WM_CAPTURECHANGED:
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

LRESULT CALLBACK ComboProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    switch (msg) {
        case WM_CREATE: {
            DWORD kind = Style(hwnd) & 0x3;
            if (kind != CBS_DROPDOWNLIST) Unsupported("combo boxes other than drop-down lists");
            ComboData& c = Data<ComboData>(hwnd);
            auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
            // Must be saved before the window shrinks to its face below; OpenList needs the full
            // height to size the popup.
            c.droppedHeight = cs->cy;
            RECT r = WM().Get(hwnd)->rect;
            MoveWindow(hwnd, r.left, r.top, r.right - r.left, FaceHeight(hwnd), FALSE);
            // Text given at creation is dropped, because the title only mirrors the selected item.
            WM().Get(hwnd)->title.clear();
            return 0;
        }
        case WM_SETFONT: {
            // The font message is handled first, since FaceHeight then measures the window's font
            // to fit the face to it.
            CommonMessage(hwnd, msg, wp, lp, &result);
            RECT r = WM().Get(hwnd)->rect;
            MoveWindow(hwnd, r.left, r.top, r.right - r.left, FaceHeight(hwnd), LOWORD(lp));
            return 0;
        }
        case WM_DESTROY: {
            ComboData& c = Data<ComboData>(hwnd);
            // Destroyed directly rather than through CloseList, so a combo that is going away
            // sends no closing notifications. This has to come before Forget, while c is still
            // needed.
            if (c.list && IsWindow(c.list)) DestroyWindow(c.list);
            Forget(hwnd);
            return 0;
        }
        case WM_PAINT:
            PaintCombo(hwnd);
            return 0;
        case WM_LBUTTONDOWN: {
            if (!IsWindowEnabled(hwnd)) return 0;
            SetFocus(hwnd);
            ComboData& c = Data<ComboData>(hwnd);
            if (c.list) CloseList(hwnd, false, -1);
            else OpenList(hwnd);
            return 0;
        }
        case WM_KEYDOWN: {
            ComboData& c = Data<ComboData>(hwnd);
            // Keys other than the arrows leave next equal to cursel and are ignored. With nothing
            // selected, Down gives row 0, while Up gives -2 and does nothing, unlike in the list
            // box.
            int next = c.items.cursel + (wp == kVkDown ? 1 : wp == kVkUp ? -1 : 0);
            if (c.list || next == c.items.cursel || next < 0 || next >= static_cast<int>(c.items.items.size())) return 0;
            c.items.cursel = next;
            SyncText(hwnd);
            Notify(hwnd, CBN_SELCHANGE);
            return 0;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            ComboData& c = Data<ComboData>(hwnd);
            c.focused = msg == WM_SETFOCUS;
            // Closing first makes the parent see CBN_SELENDCANCEL and CBN_CLOSEUP before
            // CBN_KILLFOCUS.
            if (msg == WM_KILLFOCUS && c.list) CloseList(hwnd, false, -1);
            InvalidateRect(hwnd, nullptr, TRUE);
            Notify(hwnd, msg == WM_SETFOCUS ? CBN_SETFOCUS : CBN_KILLFOCUS);
            return 0;
        }
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_SETTEXT:
            return CB_ERR;  // a drop-down list shows only its items
        case CB_SETCURSEL: {
            // No notification: only the user's choice is reported. An index
            // that is no item clears the selection.
            ComboData& c = Data<ComboData>(hwnd);
            c.items.cursel = c.items.Valid(wp) ? static_cast<int>(wp) : -1;
            SyncText(hwnd);
            return c.items.cursel < 0 ? CB_ERR : c.items.cursel;
        }
        case CB_SELECTSTRING: {
            // "If the string is found in the list, it is selected and copied to
            // the edit control"; otherwise CB_ERR "and the current selection is
            // not changed" (CB_SELECTSTRING). The face shows the item chosen.
            ComboData& c = Data<ComboData>(hwnd);
            int found = c.items.Find(wp, FromPtr(reinterpret_cast<LPCWSTR>(lp)), false);
            if (found < 0) return CB_ERR;
            c.items.cursel = found;
            SyncText(hwnd);
            return found;
        }
        case CB_SHOWDROPDOWN:
            if (wp) OpenList(hwnd);
            else CloseList(hwnd, false, -1);
            return TRUE;
        case CB_GETDROPPEDSTATE:
            return Data<ComboData>(hwnd).list != nullptr;
        case CB_GETITEMHEIGHT:
            return RowHeight(hwnd);
        default: {
            bool changed = false;
            ComboData& c = Data<ComboData>(hwnd);
            if (ItemMessage(c.items, kComboMessages, (Style(hwnd) & CBS_SORT) != 0, msg, wp, lp, &result, &changed)) {
                // A changed row set can change the face too: deleting the selected item or
                // resetting the list empties it.
                if (changed) SyncText(hwnd);
                return result;
            }
            if (CommonMessage(hwnd, msg, wp, lp, &result)) return result;
            RefuseControlMessage(msg);
            return DefWindowProcW(hwnd, msg, wp, lp);
        }
    }
}

}  // namespace

// Each class is looked up first, so a repeated call registers nothing twice.
void RegisterListClasses() {
    WindowManager& wm = WM();
    if (!wm.FindClass(u"LISTBOX", nullptr)) wm.RegisterSystemClass(u"LISTBOX", ListProc, CS_DBLCLKS);
    if (!wm.FindClass(u"COMBOBOX", nullptr)) wm.RegisterSystemClass(u"COMBOBOX", ComboProc, CS_DBLCLKS);
    // Registered without CS_DBLCLKS, so a quick second tap reaches DroppedProc as an ordinary
    // WM_LBUTTONDOWN.
    if (!wm.FindClass(kDroppedClass, nullptr)) wm.RegisterSystemClass(kDroppedClass, DroppedProc);
}

}  // namespace sim::ctl
