/*
 * Turns shortcut text into a key code with modifier bits and keeps the links between menu items.
 * Parsing strips modifier prefixes first and gives the remainder to KeyCode, where 0 means no key.
 * Items point at each other with plain pointers both ways, so Add sets both ends and the
 * destructor undoes both.
 */
#include "platform/menu_item.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace {
std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Key names of the shortcut notation, with their virtual-key codes.
int KeyCode(const std::string& name)
{
    static const std::map<std::string, int> named = {
        {"BKSP", 0x08}, {"TAB", 0x09}, {"ENTER", 0x0D}, {"ESC", 0x1B}, {"SPACE", 0x20},
        {"PGUP", 0x21}, {"PGDN", 0x22}, {"END", 0x23}, {"HOME", 0x24}, {"LEFT", 0x25},
        {"UP", 0x26}, {"RIGHT", 0x27}, {"DOWN", 0x28}, {"INS", 0x2D}, {"DEL", 0x2E},
    };
    const std::string key = Upper(name);
    if (auto it = named.find(key); it != named.end())
        return it->second;
    // Virtual-key codes of letters and digits equal their upper-case ASCII codes, so "s" gives
    // 0x53. A lone "F" is the letter and ends here.
    if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0])))
        return key[0];
    // F1..F24: at most two digits, so that a long number is no key rather than an overflow.
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F' &&
        std::all_of(key.begin() + 1, key.end(), digit)) {
        const int n = std::stoi(key.substr(1));
        // "F12" gives 0x70 + 11 = 0x7B; "F0" and "F25" fall through to 0.
        if (n >= 1 && n <= 24)
            return 0x70 + n - 1;
    }
    return 0;
}
}  // namespace

TShortCut TextToShortCut(const std::string& text)
{
    static const std::pair<const char*, TShortCut> modifiers[] = {
        {"SHIFT+", scShift}, {"CTRL+", scCtrl}, {"ALT+", scAlt}};
    std::string rest = text;
    TShortCut shift = 0;
    // Passes repeat until one strips nothing, so modifiers may come in any order. "Ctrl+Shift+F1"
    // loses Ctrl in the first pass and Shift in the second, giving 0x4000 | 0x2000 | 0x70 =
    // 0x6070.
    for (bool found = true; found;) {
        found = false;
        for (const auto& [prefix, bit] : modifiers) {
            const std::string p(prefix);
            if (Upper(rest.substr(0, p.size())) == p) {
                shift |= bit;
                rest.erase(0, p.size());
                found = true;
            }
        }
    }
    const int key = KeyCode(rest);
    // Without a key the modifiers are dropped too, so "Ctrl+" gives 0.
    return key == 0 ? 0 : static_cast<TShortCut>(shift | key);
}

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

TMenuItem::~TMenuItem()
{
    if (parent_) {
        auto& siblings = parent_->items_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    // Children are not deleted here. Clearing their parent_ keeps a child destroyed later from
    // reaching into this item's list.
    for (TMenuItem* child : items_)
        child->parent_ = nullptr;
}

void TMenuItem::Add(TMenuItem* child)
{
    child->parent_ = this;
    items_.push_back(child);
}

void TMenuItem::Click()
{
    if (OnClick)
        OnClick();
}
