// Popup menus. A menu is shown in a top-level window of class "MNU" that
// the owner's thread runs in a modal loop until an item is chosen, the pen
// goes down outside it, or the window is closed.
#include <algorithm>

#include "kernel/device_state.h"
#include "kernel/faults.h"
#include "ppc/gdi.h"
#include "ppc/kernel.h"
#include "wm/window_manager.h"

namespace sim {

HMENU WindowManager::NewMenu() {
    uintptr_t h = nextMenu_;
    nextMenu_ += 4;
    menus_[h] = Menu{};
    return reinterpret_cast<HMENU>(h);
}

Menu* WindowManager::GetMenu(HMENU menu) {
    auto it = menus_.find(reinterpret_cast<uintptr_t>(menu));
    return it == menus_.end() ? nullptr : &it->second;
}

bool WindowManager::DestroyMenu(HMENU menu) { return menus_.erase(reinterpret_cast<uintptr_t>(menu)) > 0; }

}  // namespace sim

using namespace sim;

namespace {

constexpr const char16_t* kMenuClass = u"MNU";

bool Selectable(const MenuItem& item) { return !(item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)); }
bool IsPopup(const MenuItem& item) { return (item.flags & MF_POPUP) != 0; }
HMENU SubmenuOf(const MenuItem& item) { return IsPopup(item) ? reinterpret_cast<HMENU>(item.id) : nullptr; }

void FillColour(HDC dc, const RECT& r, COLORREF colour) {
    if (r.left >= r.right || r.top >= r.bottom) return;
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// A filled triangle of `size` rows pointing up, down or right, centred in r.
void Triangle(HDC dc, const RECT& r, int size, char direction, COLORREF colour) {
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    for (int i = 0; i < size; ++i) {
        int half = direction == 'u' ? i : size - 1 - i;
        if (direction == 'r') {
            int x = cx - size / 2 + i;
            FillColour(dc, {x, cy - (size - 1 - i), x + 1, cy + (size - 1 - i) + 1}, colour);
        } else {
            int y = cy - size / 2 + i;
            FillColour(dc, {cx - half, y, cx + half + 1, y + 1}, colour);
        }
    }
}

// A check mark: a short stroke down to the right, then a long one up, two pixels thick at every density.
void CheckMark(HDC dc, const RECT& r, COLORREF colour) {
    int s = std::min(r.right - r.left, r.bottom - r.top) * 2 / 3;
    int x = r.left + (r.right - r.left - s) / 2, y = r.top + (r.bottom - r.top - s) / 2;
    int t = std::max(1, Scaled(2));
    for (int i = 0; i <= s / 3; ++i) FillColour(dc, {x + i, y + s / 2 + i, x + i + t, y + s / 2 + i + t}, colour);
    for (int i = 0; i <= s - s / 3; ++i)
        FillColour(dc, {x + s / 3 + i, y + s / 2 + s / 3 - i, x + s / 3 + i + t, y + s / 2 + s / 3 - i + t}, colour);
}

void Bullet(HDC dc, const RECT& r, COLORREF colour) {
    int d = std::max(3, Scaled(6));
    int x = (r.left + r.right - d) / 2, y = (r.top + r.bottom - d) / 2;
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Ellipse(dc, x, y, x + d + 1, y + d + 1);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
}

MenuLevel* LevelOf(MenuTracking& t, HWND hwnd) {
    for (MenuLevel& l : t.levels)
        if (l.window == hwnd) return &l;
    return nullptr;
}

// Plain items are drawn by the menu; owner-drawn ones by the menu's owner.
void PaintMenu(HWND hwnd, MenuTracking& t, MenuLevel& level) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    FillColour(hdc, client, GetSysColor(COLOR_WINDOWFRAME));
    Menu* m = WM().GetMenu(level.menu);
    SetBkMode(hdc, TRANSPARENT);
    for (size_t i = 0; m && i < m->items.size() && i < level.itemRects.size(); ++i) {
        const MenuItem& item = m->items[i];
        const RECT& r = level.itemRects[i];
        if (r.right <= r.left) continue;  // scrolled out of the window
        bool selected = static_cast<int>(i) == level.hot && Selectable(item);
        if (item.flags & MF_OWNERDRAW) {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_MENU;
            dis.itemID = static_cast<UINT>(item.id);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = (selected ? ODS_SELECTED : 0) | ((item.flags & MF_CHECKED) ? ODS_CHECKED : 0);
            dis.hwndItem = reinterpret_cast<HWND>(level.menu);
            dis.hDC = hdc;
            dis.rcItem = r;
            SendMessageW(t.owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
            continue;
        }
        FillColour(hdc, r, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
        if (item.flags & MF_SEPARATOR) {
            int y = (r.top + r.bottom) / 2;
            FillColour(hdc, {r.left + Scaled(2), y, r.right - Scaled(2), y + 1}, GetSysColor(COLOR_GRAYTEXT));
            continue;
        }
        bool grey = (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
        COLORREF ink = GetSysColor(grey ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
        SetTextColor(hdc, ink);
        if (item.flags & MF_CHECKED) {
            RECT mark{r.left, r.top, r.left + level.checkSpace, r.bottom};
            if (item.flags & MFT_RADIOCHECK)
                Bullet(hdc, mark, ink);
            else
                CheckMark(hdc, mark, ink);
        }
        RECT text{r.left + level.checkSpace + Scaled(8), r.top, r.right - Scaled(4), r.bottom};
        DrawTextW(hdc, item.text.c_str(), static_cast<int>(item.text.size()), &text, DT_SINGLELINE | DT_VCENTER);
        // A triangle points to the submenu an item opens.
        if (IsPopup(item)) Triangle(hdc, {r.right - Scaled(12), r.top, r.right - Scaled(2), r.bottom}, Scaled(4), 'r', ink);
    }
    // The scroll arrows of a menu taller than the screen, grey where it cannot
    // scroll further ("Scrolling Menus", Windows CE).
    if (level.scrolls) {
        bool canUp = level.first > 0;
        bool canDown = m && !level.itemRects.empty() && level.itemRects.back().right <= level.itemRects.back().left;
        for (bool up : {true, false}) {
            const RECT& a = up ? level.upArrow : level.downArrow;
            FillColour(hdc, a, GetSysColor(COLOR_MENU));
            bool enabled = up ? canUp : canDown;
            Triangle(hdc, a, Scaled(4), up ? 'u' : 'd', GetSysColor(enabled ? COLOR_MENUTEXT : COLOR_GRAYTEXT));
        }
    }
    EndPaint(hwnd, &ps);
}

SIZE TextSize(const std::u16string& text) {
    SIZE size{0, 0};
    HDC screen = GetDC(nullptr);
    GetTextExtentPoint32W(screen, text.c_str(), static_cast<int>(text.size()), &size);
    ReleaseDC(nullptr, screen);
    return size;
}

// Lays a level's items out top to bottom in its window from its first shown
// item; an item that would reach the lower scroll arrow is left out: "If an
// individual menu item is too large to be drawn without being clipped by the
// up or down arrow, the item is not drawn at all" (Scrolling Menus).
void PlaceItems(MenuLevel& level, int width, int height) {
    level.itemRects.assign(level.itemSizes.size(), RECT{0, 0, 0, 0});
    int arrow = level.scrolls ? Scaled(12) : 0;
    int top = 1 + arrow, bottom = height - 1 - arrow;
    level.upArrow = {1, 1, 1 + width, 1 + arrow};
    level.downArrow = {1, bottom, 1 + width, bottom + arrow};
    for (size_t i = static_cast<size_t>(std::max(0, level.first)); i < level.itemSizes.size(); ++i) {
        int h = level.itemSizes[i].cy;
        if (level.scrolls && top + h > bottom) break;
        level.itemRects[i] = {1, top, 1 + width, top + h};
        top += h;
    }
}

// Makes the (hidden) window of a menu level: the tracked menu or a submenu.
LRESULT CALLBACK MenuWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

bool OpenLevel(MenuTracking& t, HMENU menu) {
    WindowManager& wm = WM();
    Window* owner = wm.Get(t.owner);
    Menu* m = wm.GetMenu(menu);
    if (!owner || !m) return false;
    WindowClass* cls = wm.FindClass(kMenuClass, nullptr);
    if (!cls) cls = wm.RegisterSystemClass(kMenuClass, MenuWindowProc);
    Window* menuWindow = wm.Create(WS_EX_TOPMOST | WS_EX_NOACTIVATE, cls, u"", WS_POPUP, 0, 0, 0, 0, owner, nullptr,
                                   nullptr, nullptr);
    if (!menuWindow) return false;
    MenuLevel level;
    level.menu = menu;
    level.window = menuWindow->handle;
    t.levels.push_back(level);
    if (t.levels.size() == 1) t.window = level.window;
    return true;
}

// Measures a level's items (the owner measures those it draws), places its
// window at (x, y) with the flags' alignment or beside the item that opens
// it, kept on the screen and scrolling when it is taller, and shows it.
void LayOut(MenuTracking& t, MenuLevel& level, int x, int y, UINT flags, const RECT* besideItem) {
    Menu* m = WM().GetMenu(level.menu);
    int width = 0, total = 0;
    level.itemSizes.clear();
    level.checkSpace = 0;
    for (const MenuItem& item : m ? m->items : std::vector<MenuItem>{})
        if ((item.flags & MF_CHECKED) && !(item.flags & MF_OWNERDRAW)) level.checkSpace = Scaled(12);
    for (const MenuItem& item : m ? m->items : std::vector<MenuItem>{}) {
        SIZE s{0, 0};
        if (item.flags & MF_SEPARATOR) {
            s = {0, Scaled(6)};
        } else if (item.flags & MF_OWNERDRAW) {
            MEASUREITEMSTRUCT mis{};
            mis.CtlType = ODT_MENU;
            mis.itemID = static_cast<UINT>(item.id);
            SendMessageW(t.owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
            s = {static_cast<LONG>(mis.itemWidth), static_cast<LONG>(mis.itemHeight)};
        } else {
            SIZE text = TextSize(item.text);
            s = {text.cx + Scaled(24) + level.checkSpace, std::max<LONG>(text.cy + Scaled(6), Scaled(20))};
        }
        width = std::max(width, static_cast<int>(s.cx));
        total += s.cy;
        level.itemSizes.push_back(s);
    }
    DeviceState& d = Dev();
    int w = width + 2, h = total + 2;
    // "If a menu is taller than the height of the display area, Windows CE
    // adds scrolling arrows so the user can scroll the menu up and down"
    // ("Designing Menus"); on a Pocket PC a cascading menu scrolls too.
    level.scrolls = h > d.screenHeight;
    if (level.scrolls) h = d.screenHeight;
    level.first = 0;
    PlaceItems(level, width, h);

    int left, upper;
    if (besideItem) {
        // A submenu opens beside the item that opens it, to the right where
        // there is room, else to the left; its first item level with the item.
        left = besideItem->right;  // its frame on the menu's own
        if (left + w > d.screenWidth) left = besideItem->left - w;
        upper = besideItem->top - 1;
    } else {
        left = (flags & TPM_RIGHTALIGN) ? x - w : (flags & TPM_CENTERALIGN) ? x - w / 2 : x;
        upper = (flags & TPM_BOTTOMALIGN) ? y - h : (flags & TPM_VCENTERALIGN) ? y - h / 2 : y;
        // A menu that would leave the screen opens to the other side of the point.
        if (left + w > d.screenWidth) left = x - w;
        if (upper + h > d.screenHeight) upper = y - h;
    }
    // Whatever is left over, the whole menu stays on the screen.
    left = std::max(0, std::min(left, d.screenWidth - w));
    upper = std::max(0, std::min(upper, d.screenHeight - h));
    MoveWindow(level.window, left, upper, w, h, FALSE);
    ShowWindow(level.window, SW_SHOWNA);
}

// Closes the levels after `keep` (the submenus opened from it).
void CloseLevelsAfter(MenuTracking& t, size_t keep) {
    while (t.levels.size() > keep + 1) {
        HWND window = t.levels.back().window;
        t.levels.pop_back();
        if (IsWindow(window)) DestroyWindow(window);
    }
}

// Scrolls a level one item up (-1) or down (+1) where it can.
void Scroll(MenuLevel& level, int by) {
    if (!level.scrolls) return;
    RECT client;
    GetClientRect(level.window, &client);
    bool lastShown = !level.itemRects.empty() && level.itemRects.back().right > level.itemRects.back().left;
    if (by < 0 && level.first == 0) return;
    if (by > 0 && lastShown) return;
    level.first += by;
    level.hot = -1;  // "No menu item is highlighted while the user is scrolling"
    PlaceItems(level, client.right - 2, client.bottom);
    InvalidateRect(level.window, nullptr, FALSE);
}

int ItemAt(const MenuLevel& level, POINT pt) {
    for (size_t i = 0; i < level.itemRects.size(); ++i)
        if (PtInRect(&level.itemRects[i], pt)) return static_cast<int>(i);
    return -1;
}

// The deepest open level under a screen point, or -1.
int LevelAt(MenuTracking& t, POINT screen) {
    for (int i = static_cast<int>(t.levels.size()) - 1; i >= 0; --i) {
        RECT r;
        GetWindowRect(t.levels[static_cast<size_t>(i)].window, &r);
        if (PtInRect(&r, screen)) return i;
    }
    return -1;
}

void SetHot(MenuLevel& level, int hot) {
    if (hot == level.hot) return;
    level.hot = hot;
    InvalidateRect(level.window, nullptr, FALSE);
}

// The pen goes down: on nothing of the menu it dismisses it; on a scroll
// arrow it scrolls; on an item that opens a submenu it opens that submenu
// (and closes deeper ones); on another item it highlights it.
void PenDown(MenuTracking& t, POINT screen) {
    int at = LevelAt(t, screen);
    if (at < 0) {
        t.done = true;  // a tap outside dismisses the menu
        return;
    }
    MenuLevel* level = &t.levels[static_cast<size_t>(at)];
    POINT pt = screen;
    ScreenToClient(level->window, &pt);
    if (level->scrolls && (PtInRect(&level->upArrow, pt) || PtInRect(&level->downArrow, pt))) {
        CloseLevelsAfter(t, static_cast<size_t>(at));
        Scroll(t.levels[static_cast<size_t>(at)], PtInRect(&level->upArrow, pt) ? -1 : 1);
        return;
    }
    int item = ItemAt(*level, pt);
    Menu* m = WM().GetMenu(level->menu);
    bool opensSubmenu = m && item >= 0 && IsPopup(m->items[static_cast<size_t>(item)]) &&
                        Selectable(m->items[static_cast<size_t>(item)]);
    bool alreadyOpen = opensSubmenu && t.levels.size() > static_cast<size_t>(at) + 1 &&
                       t.levels[static_cast<size_t>(at) + 1].menu == SubmenuOf(m->items[static_cast<size_t>(item)]);
    if (!alreadyOpen) CloseLevelsAfter(t, static_cast<size_t>(at));
    level = &t.levels[static_cast<size_t>(at)];
    SetHot(*level, item);
    if (!opensSubmenu || alreadyOpen) return;
    HMENU sub = SubmenuOf(m->items[static_cast<size_t>(item)]);
    RECT beside = level->itemRects[static_cast<size_t>(item)];
    POINT corner{0, 0};
    ClientToScreen(level->window, &corner);
    OffsetRect(&beside, corner.x, corner.y);
    // The owner prepares the submenu before it shows (WM_INITMENUPOPUP: the
    // submenu, its position in the menu, and FALSE for no window menu).
    SendMessageW(t.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(item, FALSE));
    if (t.done || !WM().GetMenu(sub)) return;
    if (!OpenLevel(t, sub)) return;
    LayOut(t, t.levels.back(), 0, 0, 0, &beside);
}

// The pen goes up: over an item that can be chosen (and opens no submenu) it chooses it.
void PenUp(MenuTracking& t, POINT screen) {
    int at = LevelAt(t, screen);
    if (at < 0) return;
    MenuLevel& level = t.levels[static_cast<size_t>(at)];
    POINT pt = screen;
    ScreenToClient(level.window, &pt);
    int item = ItemAt(level, pt);
    Menu* m = WM().GetMenu(level.menu);
    if (item < 0 || !m || static_cast<size_t>(item) >= m->items.size()) return;
    const MenuItem& chosen = m->items[static_cast<size_t>(item)];
    if (!Selectable(chosen) || IsPopup(chosen)) return;
    t.chosen = chosen.id;
    t.done = true;
}

LRESULT CALLBACK MenuWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    MenuTracking* t = WM().tracking;
    MenuLevel* level = t ? LevelOf(*t, hwnd) : nullptr;
    if (!level) return DefWindowProcW(hwnd, msg, wp, lp);
    POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    switch (msg) {
        case WM_LBUTTONDOWN:
            // The menu's first window holds the pen for every level.
            ClientToScreen(hwnd, &pt);
            PenDown(*t, pt);
            return 0;
        case WM_LBUTTONUP:
            ClientToScreen(hwnd, &pt);
            PenUp(*t, pt);
            return 0;
        case WM_PAINT:
            PaintMenu(hwnd, *t, *level);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

Menu* NeedMenu(HMENU hMenu) {
    Menu* m = WM().GetMenu(hMenu);
    if (!m) SetLastError(ERROR_INVALID_HANDLE);
    return m;
}

bool MakeItem(UINT flags, UINT_PTR id, LPCWSTR text, MenuItem* item) {
    // A submenu item names its menu in place of a command.
    if ((flags & MF_POPUP) && !WM().GetMenu(reinterpret_cast<HMENU>(id))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    item->flags = flags & ~static_cast<UINT>(MF_BYPOSITION);
    item->id = id;
    if (!(flags & (MF_SEPARATOR | MF_OWNERDRAW)) && text) item->text = text;
    return true;
}

// The item a command or position names, as the menu functions find it: by
// position in this menu, or by command here and in its submenus.
MenuItem* FindItem(HMENU hMenu, UINT which, UINT flags, int depth = 0) {
    Menu* m = WM().GetMenu(hMenu);
    if (!m || depth > 16) return nullptr;
    if (flags & MF_BYPOSITION) return which < m->items.size() ? &m->items[which] : nullptr;
    for (MenuItem& item : m->items) {
        if (IsPopup(item)) {
            if (MenuItem* inner = FindItem(SubmenuOf(item), which, flags, depth + 1)) return inner;
        } else if (!(item.flags & MF_SEPARATOR) && item.id == which) {
            return &item;
        }
    }
    return nullptr;
}

// The menus a menu holds, depth first, for DestroyMenu.
void CollectSubmenus(HMENU hMenu, std::vector<HMENU>* out, int depth = 0) {
    Menu* m = WM().GetMenu(hMenu);
    if (!m || depth > 16) return;
    for (const MenuItem& item : m->items)
        if (IsPopup(item) && std::find(out->begin(), out->end(), SubmenuOf(item)) == out->end()) {
            out->push_back(SubmenuOf(item));
            CollectSubmenus(SubmenuOf(item), out, depth + 1);
        }
}

}  // namespace

HMENU CreatePopupMenu(void) {
    if (TakeFault(Fault::CreatePopupMenu)) return nullptr;
    return WM().NewMenu();
}
HMENU CreateMenu(void) { return WM().NewMenu(); }

BOOL DestroyMenu(HMENU hMenu) {
    if (!WM().GetMenu(hMenu)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // "DestroyMenu is recursive, that is, it will destroy the menu and all its submenus" (DestroyMenu).
    std::vector<HMENU> gone{hMenu};
    CollectSubmenus(hMenu, &gone);
    // A menu being shown (destroyed by a message handled while it is open)
    // ends as if it were dismissed; its loop then finds nothing to show.
    if (MenuTracking* t = WM().tracking)
        for (const MenuLevel& level : t->levels)
            if (std::find(gone.begin(), gone.end(), level.menu) != gone.end()) {
                t->done = true;
                t->chosen = 0;
            }
    for (HMENU menu : gone) WM().DestroyMenu(menu);
    return TRUE;
}

BOOL IsMenu(HMENU hMenu) { return WM().GetMenu(hMenu) != nullptr; }

BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
    Menu* m = NeedMenu(hMenu);
    MenuItem item;
    if (!m || !MakeItem(uFlags, uIDNewItem, lpNewItem, &item)) return FALSE;
    m->items.push_back(item);
    return TRUE;
}

BOOL InsertMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem) {
    if (!(uFlags & MF_BYPOSITION)) Unsupported("InsertMenuW by command");
    Menu* m = NeedMenu(hMenu);
    MenuItem item;
    if (!m || !MakeItem(uFlags, uIDNewItem, lpNewItem, &item)) return FALSE;
    // A position past the end appends, as on Windows.
    size_t at = std::min<size_t>(uPosition, m->items.size());
    m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), item);
    return TRUE;
}

BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
    Menu* m = NeedMenu(hMenu);
    if (!m) return FALSE;
    auto it = m->items.end();
    if (uFlags & MF_BYPOSITION) {
        if (uPosition < m->items.size()) it = m->items.begin() + uPosition;
    } else {
        it = std::find_if(m->items.begin(), m->items.end(), [&](const MenuItem& i) { return i.id == uPosition; });
    }
    if (it == m->items.end()) return FALSE;
    // "If the menu item opens a menu or submenu, this function destroys the
    // handle to the menu or submenu" (DeleteMenu).
    HMENU sub = SubmenuOf(*it);
    m->items.erase(it);
    if (sub) DestroyMenu(sub);
    return TRUE;
}

int GetMenuItemCount(HMENU hMenu) {
    Menu* m = NeedMenu(hMenu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU hMenu, int nPos) {
    Menu* m = NeedMenu(hMenu);
    if (!m || nPos < 0 || static_cast<size_t>(nPos) >= m->items.size()) return static_cast<UINT>(-1);
    // "If the menu item opens a submenu, the return value is -1" (GetMenuItemID).
    const MenuItem& item = m->items[static_cast<size_t>(nPos)];
    return IsPopup(item) ? static_cast<UINT>(-1) : static_cast<UINT>(item.id);
}

HMENU GetSubMenu(HMENU hMenu, int nPos) {
    Menu* m = NeedMenu(hMenu);
    if (!m || nPos < 0 || static_cast<size_t>(nPos) >= m->items.size()) return nullptr;
    return SubmenuOf(m->items[static_cast<size_t>(nPos)]);
}

// "The return value specifies the previous state of the menu item (either
// MF_CHECKED or MF_UNCHECKED). If the menu item does not exist, the return
// value is -1" (CheckMenuItem).
DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) {
    if (uCheck & ~static_cast<UINT>(MF_BYPOSITION | MF_CHECKED)) Unsupported("CheckMenuItem with these flags");
    MenuItem* item = FindItem(hMenu, uIDCheckItem, uCheck);
    if (!item) return static_cast<DWORD>(-1);
    DWORD previous = item->flags & MF_CHECKED;
    item->flags = (item->flags & ~static_cast<UINT>(MF_CHECKED)) | (uCheck & MF_CHECKED);
    return previous;
}

// "checks a specified menu item and makes it a radio item. At the same time,
// the function clears all other menu items in the associated group"; it
// "sets the MFT_RADIOCHECK type flag and the MFS_CHECKED state for the item
// ... and, at the same time, clears both flags for all other items in the
// group" (CheckMenuRadioItem). The group is the items from first to last.
BOOL CheckMenuRadioItem(HMENU hMenu, UINT first, UINT last, UINT check, UINT flags) {
    if (flags & ~static_cast<UINT>(MF_BYPOSITION)) Unsupported("CheckMenuRadioItem with these flags");
    Menu* m = NeedMenu(hMenu);
    if (!m) return FALSE;
    // The range is of positions, or of commands among the menu's own items.
    size_t from = m->items.size(), to = 0;
    size_t checked = m->items.size();
    for (size_t i = 0; i < m->items.size(); ++i) {
        UINT key = (flags & MF_BYPOSITION) ? static_cast<UINT>(i) : static_cast<UINT>(m->items[i].id);
        if (IsPopup(m->items[i]) && !(flags & MF_BYPOSITION)) continue;
        if (key == first) from = i;
        if (key == last) to = i;
        if (key == check) checked = i;
    }
    if (from > to || checked < from || checked > to) {
        // By command, a group that is not among the menu's own items is
        // looked for in its submenus, as CheckMenuItem finds an item (Win32
        // does the same for CheckMenuRadioItem; the probe under another
        // Win32 showed it).
        if (!(flags & MF_BYPOSITION))
            for (const MenuItem& item : m->items)
                if (HMENU sub = SubmenuOf(item); sub && CheckMenuRadioItem(sub, first, last, check, flags)) return TRUE;
        return FALSE;
    }
    for (size_t i = from; i <= to; ++i) {
        MenuItem& item = m->items[i];
        if (i == checked)
            item.flags |= MF_CHECKED | MFT_RADIOCHECK;
        else
            item.flags &= ~static_cast<UINT>(MF_CHECKED | MFT_RADIOCHECK);
    }
    return TRUE;
}

BOOL TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd, LPTPMPARAMS lptpm) {
    if (!Scheduler::Current()) Unsupported("TrackPopupMenuEx from the test driver");
    if (lptpm) Unsupported("TrackPopupMenuEx with exclusion parameters");
    if (uFlags & ~static_cast<UINT>(TPM_RETURNCMD | TPM_NONOTIFY | TPM_CENTERALIGN | TPM_RIGHTALIGN |
                                    TPM_VCENTERALIGN | TPM_BOTTOMALIGN))
        Unsupported("TrackPopupMenuEx with these flags");
    WindowManager& wm = WM();
    Menu* m = NeedMenu(hMenu);
    Window* owner = wm.Get(hwnd);
    if (!m || !owner) return FALSE;
    if (wm.tracking) return FALSE;  // one menu at a time

    MenuTracking t;
    t.menu = hMenu;
    t.owner = hwnd;
    if (!OpenLevel(t, hMenu)) return FALSE;
    wm.tracking = &t;
    const bool notify = !(uFlags & TPM_NONOTIFY);
    if (notify) {
        SendMessageW(hwnd, WM_ENTERMENULOOP, TRUE, 0);
        SendMessageW(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), 0);
    }
    if (IsWindow(t.window) && wm.GetMenu(hMenu) && !t.done) {
        LayOut(t, t.levels.front(), x, y, uFlags, nullptr);
        SetCapture(t.window);
        wm.ModalLoop([&t] { return t.done || !IsWindow(t.window); });
        if (wm.capture && wm.capture->handle == t.window) ReleaseCapture();
    }
    CloseLevelsAfter(t, 0);
    if (IsWindow(t.window)) DestroyWindow(t.window);
    wm.tracking = nullptr;
    if (notify && IsWindow(hwnd)) SendMessageW(hwnd, WM_EXITMENULOOP, TRUE, 0);
    if (uFlags & TPM_RETURNCMD) return static_cast<BOOL>(t.chosen);
    if (t.chosen && IsWindow(hwnd)) PostMessageW(hwnd, WM_COMMAND, t.chosen, 0);
    return TRUE;
}
