#include "device_window.h"

#include <algorithm>
#include <stdexcept>

#include "ppc/user.h"

namespace sim::frontend {

const char* const kShortcutHelp =
    "F2 rotate, F3 screenshot, F5/F6 battery -/+, F7/F8 memory -/+, F9 reboot, F10 quit";

BYTE VirtualKey(SDL_Keycode key, bool numLock) {
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<BYTE>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<BYTE>('0' + (key - SDLK_0));
    // The keypad's digits and point with Num Lock off are its arrows and
    // editing keys, as on a PC keyboard.
    if (!numLock) {
        switch (key) {
            case SDLK_KP_0: return VK_INSERT;
            case SDLK_KP_1: return VK_END;
            case SDLK_KP_2: return VK_DOWN;
            case SDLK_KP_3: return VK_NEXT;
            case SDLK_KP_4: return VK_LEFT;
            case SDLK_KP_5: return VK_CLEAR;
            case SDLK_KP_6: return VK_RIGHT;
            case SDLK_KP_7: return VK_HOME;
            case SDLK_KP_8: return VK_UP;
            case SDLK_KP_9: return VK_PRIOR;
            case SDLK_KP_PERIOD: return VK_DELETE;
            default: break;
        }
    }
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return static_cast<BYTE>(VK_NUMPAD1 + (key - SDLK_KP_1));
    // F2, F3 and F5 to F10 are the window's own (ShortcutOf); the others reach the device.
    if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<BYTE>(VK_F1 + (key - SDLK_F1));
    switch (key) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return VK_RETURN;
        case SDLK_BACKSPACE: return VK_BACK;
        case SDLK_TAB: return VK_TAB;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_ESCAPE: return VK_ESCAPE;
        case SDLK_DELETE: return VK_DELETE;
        case SDLK_INSERT: return VK_INSERT;
        case SDLK_HOME: return VK_HOME;
        case SDLK_END: return VK_END;
        case SDLK_PAGEUP: return VK_PRIOR;
        case SDLK_PAGEDOWN: return VK_NEXT;
        case SDLK_LEFT: return VK_LEFT;
        case SDLK_RIGHT: return VK_RIGHT;
        case SDLK_UP: return VK_UP;
        case SDLK_DOWN: return VK_DOWN;
        case SDLK_LSHIFT: return VK_LSHIFT;
        case SDLK_RSHIFT: return VK_RSHIFT;
        case SDLK_LCTRL: return VK_LCONTROL;
        case SDLK_RCTRL: return VK_RCONTROL;
        case SDLK_LALT: return VK_LMENU;
        case SDLK_RALT: return VK_RMENU;
        case SDLK_CAPSLOCK: return VK_CAPITAL;
        case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
        case SDLK_SCROLLLOCK: return VK_SCROLL;
        case SDLK_PAUSE: return VK_PAUSE;
        case SDLK_APPLICATION: return VK_APPS;
        // The punctuation keys, by where they sit on a US keyboard; the
        // character they make comes with the host's text (Handle).
        case SDLK_SEMICOLON: return VK_OEM_1;
        case SDLK_EQUALS: return VK_OEM_PLUS;
        case SDLK_COMMA: return VK_OEM_COMMA;
        case SDLK_MINUS: return VK_OEM_MINUS;
        case SDLK_PERIOD: return VK_OEM_PERIOD;
        case SDLK_SLASH: return VK_OEM_2;
        case SDLK_BACKQUOTE: return VK_OEM_3;
        case SDLK_LEFTBRACKET: return VK_OEM_4;
        case SDLK_BACKSLASH: return VK_OEM_5;
        case SDLK_RIGHTBRACKET: return VK_OEM_6;
        case SDLK_QUOTE: return VK_OEM_7;
        case SDLK_KP_0: return VK_NUMPAD0;
        case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
        case SDLK_KP_PLUS: return VK_ADD;
        case SDLK_KP_MINUS: return VK_SUBTRACT;
        case SDLK_KP_PERIOD: return VK_DECIMAL;
        case SDLK_KP_DIVIDE: return VK_DIVIDE;
        default:
            return 0;
    }
}

namespace {

Shortcut ShortcutOf(SDL_Keycode key) {
    switch (key) {
        case SDLK_F2:
            return Shortcut::Rotate;
        case SDLK_F3:
            return Shortcut::Screenshot;
        case SDLK_F5:
            return Shortcut::BatteryDown;
        case SDLK_F6:
            return Shortcut::BatteryUp;
        case SDLK_F7:
            return Shortcut::MemoryDown;
        case SDLK_F8:
            return Shortcut::MemoryUp;
        case SDLK_F9:
            return Shortcut::Reboot;
        case SDLK_F10:
            return Shortcut::Quit;
        default:
            return Shortcut::None;
    }
}

}  // namespace

DeviceWindow::DeviceWindow(const Device& device, int scale, const std::string& title)
    : scale_(scale < 1 ? 1 : scale), width_(device.ScreenWidth()), height_(device.ScreenHeight()) {
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width_ * scale_,
                               height_ * scale_, SDL_WINDOW_SHOWN);
    if (!window_) throw std::runtime_error(std::string("cannot open a window: ") + SDL_GetError());
    // Characters come from the host's text input, typed on its own layout.
    SDL_StartTextInput();
}

DeviceWindow::~DeviceWindow() {
    if (window_) SDL_DestroyWindow(window_);
}

void DeviceWindow::SetTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

POINT DeviceWindow::DevicePoint(int x, int y) const {
    // The host grabs the mouse while a button is down, so a lift can come
    // from outside the window: it lands on the screen's edge.
    return {std::clamp(x / scale_, 0, width_ - 1), std::clamp(y / scale_, 0, height_ - 1)};
}

Shortcut DeviceWindow::Handle(const SDL_Event& event, Device& device) {
    switch (event.type) {
        case SDL_QUIT:
            return Shortcut::Quit;
        case SDL_MOUSEBUTTONDOWN: {
            if (event.button.button != SDL_BUTTON_LEFT || penDown_) break;
            POINT p = DevicePoint(event.button.x, event.button.y);
            device.PenDown(p.x, p.y);
            penDown_ = true;
            penAt_ = p;
            break;
        }
        case SDL_MOUSEMOTION: {
            // The stylus reports moves only while it touches the screen.
            if (!penDown_) break;
            POINT p = DevicePoint(event.motion.x, event.motion.y);
            device.PenMove(p.x, p.y);
            penAt_ = p;
            break;
        }
        case SDL_MOUSEBUTTONUP: {
            if (event.button.button != SDL_BUTTON_LEFT || !penDown_) break;
            POINT p = DevicePoint(event.button.x, event.button.y);
            device.PenUp(p.x, p.y);
            penDown_ = false;
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            bool down = event.type == SDL_KEYDOWN;
            if (Shortcut s = ShortcutOf(event.key.keysym.sym); s != Shortcut::None) return down ? s : Shortcut::None;
            BYTE vk = VirtualKey(event.key.keysym.sym, (event.key.keysym.mod & KMOD_NUM) != 0);
            if (!vk) break;  // a key the device has none for: its text, if any, still comes
            if (!down) {
                if (std::erase(held_, vk)) device.KeyUp(vk);
                break;
            }
            if (std::find(held_.begin(), held_.end(), vk) == held_.end()) held_.push_back(vk);
            // The host's text for this key follows it at once: the key
            // stroke carries those characters (the host's layout, dead keys
            // and all). A key with no text (Ctrl+Q, an arrow) leaves them to
            // the device's layout. An auto-repeat comes as another key-down.
            SDL_Event text;
            if (SDL_PeepEvents(&text, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
                text.type == SDL_TEXTINPUT) {
                SDL_PeepEvents(&text, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
                device.KeyDown(vk, Widen(text.text.text));
            } else {
                device.KeyDown(vk);
            }
            break;
        }
        case SDL_TEXTINPUT:
            // Text with no key of the device's (a letter beyond its layout,
            // an input method's composition): characters alone.
            device.TypeCharacters(Widen(event.text.text));
            break;
        case SDL_WINDOWEVENT:
            // Whatever covered the window is gone: draw it all again.
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                shown_.clear();
            // The user went elsewhere with the button down: no lift will come,
            // so the pen leaves the screen where it was.
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && penDown_) {
                device.PenUp(penAt_.x, penAt_.y);
                penDown_ = false;
            }
            // Nor will the keys held then come up here: they do now, so
            // that no Shift or Ctrl stays down on the device.
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                for (BYTE vk : held_) device.KeyUp(vk);
                held_.clear();
            }
            break;
        default:
            break;
    }
    return Shortcut::None;
}

bool DeviceWindow::Present(const Device& device, bool force) {
    std::vector<uint32_t> pixels = device.ScreenPixels();
    const int w = device.ScreenWidth(), h = device.ScreenHeight();
    if (!force && w == width_ && h == height_ && pixels == shown_) return false;
    if (w != width_ || h != height_) {
        width_ = w;
        height_ = h;
        SDL_SetWindowSize(window_, w * scale_, h * scale_);
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return false;
    // A window manager may refuse the size: copy what fits.
    const int sw = std::min(surface->w, w * scale_), sh = std::min(surface->h, h * scale_);
    std::vector<uint32_t> scaled(static_cast<size_t>(sw) * static_cast<size_t>(sh));
    for (int y = 0; y < sh; ++y) {
        const uint32_t* from = &pixels[static_cast<size_t>(y / scale_) * static_cast<size_t>(w)];
        uint32_t* to = &scaled[static_cast<size_t>(y) * static_cast<size_t>(sw)];
        for (int x = 0; x < sw; ++x) to[x] = from[x / scale_];
    }
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    SDL_ConvertPixels(sw, sh, SDL_PIXELFORMAT_RGB888, scaled.data(), sw * 4, surface->format->format, surface->pixels,
                      surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window_);
    shown_ = std::move(pixels);
    return true;
}

std::vector<uint32_t> DeviceWindow::WindowPixels() const {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return {};
    std::vector<uint32_t> host(static_cast<size_t>(surface->w) * static_cast<size_t>(surface->h));
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                      SDL_PIXELFORMAT_RGB888, host.data(), surface->w * 4);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    const int w = surface->w / scale_, h = surface->h / scale_;
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                host[static_cast<size_t>(y * scale_) * static_cast<size_t>(surface->w) + static_cast<size_t>(x * scale_)] &
                0xFFFFFF;
    return pixels;
}

}  // namespace sim::frontend
