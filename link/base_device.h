#pragma once

#include "platform/component.h"
#include "platform/menu_item.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TIniFile;

// Root of the device-link classes: caption, settings section, enabled flag, menu entries.
class TZrBaseDevice : public TComponent {
public:
    // Always owned by the application object, whatever the menu arguments.
    TZrBaseDevice(TMenuItem* menuParent, TMenuItem* secondMenuParent);
    ~TZrBaseDevice() override;

    bool Enabled = false;
    uint8_t SpareFlag = 0;
    std::string SectionName;
    std::string SpareText;
    TMenuItem* MenuParent = nullptr;
    bool InMenu = false;
    TMenuItem* MenuItem = nullptr;
    TMenuItem* SecondMenuParent = nullptr;
    bool InSecondMenu = false;
    TMenuItem* SecondMenuItem = nullptr;
    std::string Caption;
    int32_t DefaultDWord = 7372800;
    int16_t DefaultWord = 663;
    uint8_t DefaultByte = 3;
    uint8_t SpareBlock[17] = {};

    void BuildMenus();
    // Returns the new command item, or nullptr when the device has no MenuItem. The click
    // action runs on this device only while it exists.
    TMenuItem* AddMenuCommand(const std::string& caption, const std::string& shortCutText,
                              int32_t helpContext, std::function<void()> onClick);

    virtual void LoadSettings(TIniFile& ini);
    virtual void SaveSettings(TIniFile& ini);
    virtual void ReservedHook1();
    virtual void ReservedHook2();
    virtual bool CheckDevice();
    virtual void ReservedHook3();
    virtual void ReservedHook4();
    virtual void ReservedHook5();
    virtual void EnabledChanged();
    virtual void Enable();
    virtual void Disable();

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Module-level table, cleared at start and read by nothing.
extern int DeviceTableSize;
extern uint8_t DeviceTable[50];
void ClearDeviceTable();
