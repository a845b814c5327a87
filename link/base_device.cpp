/*
 * Gives a device its menu entries, its enabled switch and do-nothing hooks for derived classes to
 * override. BuildMenus has to run before AddMenuCommand, which hangs commands under the MenuItem
 * created there and returns nullptr without one. The destructor and the menu actions share the
 * alive_ flag, so a click that comes after the device is gone runs nothing.
 */
#include "link/base_device.h"

#include <cstring>

int DeviceTableSize = 0;
uint8_t DeviceTable[50];

void ClearDeviceTable()
{
    // The 50 must stay equal to the declared length of DeviceTable, or the memset would write past
    // its end.
    DeviceTableSize = 50;
    std::memset(DeviceTable, 0, static_cast<size_t>(DeviceTableSize));
}

namespace {
// Runs once at program start, as the unit initialisation did.
const bool deviceTableCleared = (ClearDeviceTable(), true);
}  // namespace

TZrBaseDevice::TZrBaseDevice(TMenuItem* menuParent, TMenuItem* secondMenuParent)
    : TComponent(&Application()), MenuParent(menuParent), SecondMenuParent(secondMenuParent)
{
}

// The flag turns false before the members and bases are torn down, so an action invoked during the
// teardown is skipped as well.
TZrBaseDevice::~TZrBaseDevice() { *alive_ = false; }

void TZrBaseDevice::BuildMenus()
{
    // Caption and the two In flags are read at this moment, so they must be set before the call.
    if (MenuParent && InMenu) {
        MenuItem = new TMenuItem(MenuParent);
        MenuItem->Caption = Caption;
        MenuParent->Add(MenuItem);
    }
    if (SecondMenuParent && InSecondMenu) {
        SecondMenuItem = new TMenuItem(SecondMenuParent);
        SecondMenuItem->Caption = Caption;
        SecondMenuParent->Add(SecondMenuItem);
    }
}

TMenuItem* TZrBaseDevice::AddMenuCommand(const std::string& caption, const std::string& shortCutText,
                                         int32_t helpContext, std::function<void()> onClick)
{
    if (!MenuItem)
        return nullptr;
    auto* item = new TMenuItem(MenuItem);
    item->Caption = caption;
    item->HelpContext = helpContext;
    item->ShortCut = TextToShortCut(shortCutText);
    if (onClick) {
        // The menu outlives the device: the action checks the device is still there.
        std::weak_ptr<bool> alive = alive_;
        item->OnClick = [alive, action = std::move(onClick)] {
            if (auto a = alive.lock(); a && *a)
                action();
        };
    }
    MenuItem->Add(item);
    return item;
}

void TZrBaseDevice::LoadSettings(TIniFile&) {}
void TZrBaseDevice::SaveSettings(TIniFile&) {}
void TZrBaseDevice::ReservedHook1() {}
void TZrBaseDevice::ReservedHook2() {}
bool TZrBaseDevice::CheckDevice() { return true; }
void TZrBaseDevice::ReservedHook3() {}
void TZrBaseDevice::ReservedHook4() {}
void TZrBaseDevice::ReservedHook5() {}
void TZrBaseDevice::EnabledChanged() {}

void TZrBaseDevice::Enable()
{
    // The flag changes before the hook runs, so an override of EnabledChanged sees the new state.
    Enabled = true;
    EnabledChanged();
}

void TZrBaseDevice::Disable()
{
    Enabled = false;
    EnabledChanged();
}
