#pragma once

#include "platform/component.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using TShortCut = uint16_t;  // virtual-key code in the low byte, modifier bits above

constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;

// Reads "Ctrl+S", "Shift+F1", "Alt+Del", "F5"...; text naming no key, "(None)" among it, gives 0.
TShortCut TextToShortCut(const std::string& text);

// A menu entry. It is owned by its parent item and listed among the parent's children.
class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;

    std::string Caption;
    TShortCut ShortCut = 0;
    int32_t HelpContext = 0;
    std::function<void()> OnClick;

    void Add(TMenuItem* child);
    const std::vector<TMenuItem*>& Items() const { return items_; }
    TMenuItem* Parent() const { return parent_; }
    // Runs the click action, if any.
    void Click();

private:
    TMenuItem* parent_ = nullptr;
    std::vector<TMenuItem*> items_;
};
