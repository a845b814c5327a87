/*
 * Checks a device that puts an item for itself into up to two menus, and the ownership and
 * shortcut parsing beneath that. The parent menus go in at construction, Caption and the two flags
 * are set afterwards, and BuildMenus reads them together; AddMenuCommand then hangs commands on
 * the item that the latest build made. Several tests declare the menus ahead of the device, so the
 * device is destroyed first and its items can be looked at after it is gone. Devices belong to the
 * global Application(), so that state is shared by the tests.
 */
#include "link/base_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Counts EnabledChanged and notes the flag each call saw.
class CountingDevice : public TZrBaseDevice {
public:
    using TZrBaseDevice::TZrBaseDevice;
    std::vector<bool> Seen;
    // Enabled is read during the call, so a notice sent before the flag changes would record the
    // old value.
    void EnabledChanged() override { Seen.push_back(Enabled); }
};

// Two parent items without an owner. As a local it must outlive the device that holds pointers to
// both.
struct Menus {
    TMenuItem first{nullptr};
    TMenuItem second{nullptr};
};

TEST(DeviceBase, BuildMenusServesOnlyTheMenusWithParentAndFlag)
{
    const struct {
        const char* name;
        bool firstParent, inMenu, secondParent, inSecondMenu;
    } cases[] = {
        {"null parents", false, true, false, true},
        {"flags off", true, false, true, false},
        {"first menu only", true, true, false, true},
        {"second menu only", false, true, true, true},
        {"both menus", true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Menus menus;
        auto device = std::make_unique<TZrBaseDevice>(c.firstParent ? &menus.first : nullptr,
                                                      c.secondParent ? &menus.second : nullptr);
        // No owner is passed in: the device registers itself with the application.
        EXPECT_EQ(device->Owner(), &Application());
        device->Caption = "RS232";
        device->InMenu = c.inMenu;
        device->InSecondMenu = c.inSecondMenu;
        device->BuildMenus();

        // A parent and its flag are both needed. With "null parents" the flags are true but first
        // and second come out false, so both item pointers must stay null.
        const bool first = c.firstParent && c.inMenu;
        const bool second = c.secondParent && c.inSecondMenu;
        // The sizes are asserted because Items()[0] is read just below and would be out of range
        // in an empty list.
        ASSERT_EQ(menus.first.Items().size(), first ? 1u : 0u);
        ASSERT_EQ(menus.second.Items().size(), second ? 1u : 0u);
        EXPECT_EQ(device->MenuItem, first ? menus.first.Items()[0] : nullptr);
        EXPECT_EQ(device->SecondMenuItem, second ? menus.second.Items()[0] : nullptr);
        if (first) {
            EXPECT_EQ(device->MenuItem->Caption, "RS232");
        }

        // Commands go under the first menu's item only.
        TMenuItem* command = device->AddMenuCommand("Порт", "(None)", 0, [] {});
        // Without a first menu item there is nowhere to put the command, so null comes back, as in
        // "second menu only".
        EXPECT_EQ(command != nullptr, first);
        if (second) {
            EXPECT_TRUE(device->SecondMenuItem->Items().empty());
        }
    }
}

TEST(DeviceBase, SecondBuildAddsNewerItemsAndKeepsOldCaptions)
{
    Menus menus;
    auto device = std::make_unique<TZrBaseDevice>(&menus.first, &menus.second);
    device->InMenu = device->InSecondMenu = true;
    device->Caption = "old";
    device->BuildMenus();
    // Kept here because the second build points MenuItem at its own new item.
    TMenuItem* const older = device->MenuItem;
    device->Caption = "new";
    // The item took the text when it was built; a later change of the device's Caption does not
    // reach it.
    EXPECT_EQ(older->Caption, "old");
    device->BuildMenus();

    ASSERT_EQ(menus.first.Items().size(), 2u);
    ASSERT_EQ(menus.second.Items().size(), 2u);
    EXPECT_EQ(menus.first.Items()[0], older);
    EXPECT_EQ(device->MenuItem, menus.first.Items()[1]);
    EXPECT_EQ(device->SecondMenuItem, menus.second.Items()[1]);
    EXPECT_EQ(device->MenuItem->Caption, "new");

    // An empty shortcut and a null action are accepted, and the command lands under the newest
    // item.
    device->AddMenuCommand("cmd", "", 0, nullptr);
    EXPECT_TRUE(older->Items().empty());
    EXPECT_EQ(device->MenuItem->Items().size(), 1u);
}

TEST(DeviceBase, AddMenuCommandMakesAnOwnedItemWithShortCutAndAction)
{
    Menus menus;
    auto device = std::make_unique<CountingDevice>(&menus.first, nullptr);
    device->InMenu = true;
    device->BuildMenus();

    // A plain pointer, so the action does not keep the device alive. It dangles once
    // device.reset() has run, which the last click relies on.
    CountingDevice* const raw = device.get();
    TMenuItem* const port = device->AddMenuCommand("Порт", "Ctrl+P", 42, [raw] { raw->Enable(); });
    TMenuItem* const none = device->AddMenuCommand("Скорость", "(None)", 0, nullptr);
    ASSERT_NE(port, nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(device->MenuItem->Items(), (std::vector<TMenuItem*>{port, none}));
    EXPECT_EQ(port->Owner(), device->MenuItem);
    EXPECT_EQ(port->Caption, "Порт");
    EXPECT_EQ(port->HelpContext, 42);
    EXPECT_EQ(port->ShortCut, scCtrl | 'P');
    EXPECT_EQ(none->ShortCut, 0);
    EXPECT_FALSE(none->OnClick);
    // An item without an action must bear a click; calling an empty std::function would throw.
    none->Click();

    port->Click();
    EXPECT_EQ(raw->Seen.size(), 1u);
    // The menus outlive the device: a later click must not reach it (the sanitizer would see it).
    device.reset();
    // Asserted first: if the item had gone with the device, port would dangle and the click below
    // would touch freed memory.
    ASSERT_EQ(menus.first.Items().size(), 1u);
    port->Click();
}

TEST(DeviceBase, EnableAndDisableAlwaysNotify)
{
    CountingDevice device(nullptr, nullptr);
    device.Enable();
    device.Enable();
    device.Disable();
    device.Disable();
    // Four calls give four notices, although the second Enable and the second Disable change
    // nothing.
    EXPECT_EQ(device.Seen, (std::vector<bool>{true, true, false, false}));
    EXPECT_FALSE(device.Enabled);
}

TEST(DeviceBase, DeviceTableIsClearedAtStart)
{
    EXPECT_EQ(DeviceTableSize, 50);
    EXPECT_TRUE(std::all_of(DeviceTable, DeviceTable + 50, [](uint8_t b) { return b == 0; }));
}

TEST(DeviceBase, TextToShortCutReadsTheShortCutNotation)
{
    // A shortcut is a key code with modifier bits or-ed in. F1 is 0x70, so F12 is 0x70 + 11 =
    // 0x7B. Letter case and the order of modifiers do not matter, and text that names no known key
    // gives 0, including a number too long for an int.
    const struct {
        const char* text;
        TShortCut expected;
    } cases[] = {
        {"Ctrl+S", scCtrl | 'S'},
        {"ctrl+s", scCtrl | 'S'},
        {"Shift+F1", scShift | 0x70},
        {"Alt+Del", scAlt | 0x2E},
        {"Shift+Ctrl+Enter", scShift | scCtrl | 0x0D},
        {"F12", 0x7B},
        {"5", '5'},
        {"(None)", 0},
        {"", 0},
        {"Ctrl+", 0},
        {"F25", 0},
        {"F99999999999", 0},
        {"Ctrl+Bogus", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextToShortCut(c.text), c.expected) << '"' << c.text << '"';
}

// Records its own destruction in a shared log.
class LoggedComponent : public TComponent {
public:
    LoggedComponent(TComponent* owner, int id, std::vector<int>& log)
        : TComponent(owner), id_(id), log_(log)
    {
    }
    // Runs before the base destructor, which destroys the owned components, so an owner's id is
    // logged ahead of those it owns.
    ~LoggedComponent() override { log_.push_back(id_); }

private:
    int id_;
    // Held by reference, so the log must be declared before the components that write to it.
    std::vector<int>& log_;
};

TEST(DeviceBase, OwnersDestroyWhatTheyOwnNewestFirst)
{
    std::vector<int> log;
    auto owner = std::make_unique<TComponent>(nullptr);
    new LoggedComponent(owner.get(), 1, log);
    auto* middle = new LoggedComponent(owner.get(), 2, log);
    auto* last = new LoggedComponent(owner.get(), 3, log);
    new LoggedComponent(last, 4, log);

    // One destroyed early leaves its owner's list.
    delete middle;
    EXPECT_EQ(owner->Components().size(), 2u);
    owner.reset();
    // 2 went early. The owner then destroys 3 before 1, and 3 takes its own child 4 along, which
    // gives 2, 3, 4, 1.
    EXPECT_EQ(log, (std::vector<int>{2, 3, 4, 1}));
}

TEST(DeviceBase, DevicesBelongToTheApplicationUntilDestroyed)
{
    Menus menus;
    auto* device = new TZrBaseDevice(&menus.first, &menus.second);
    // Bound by reference so that the second search sees the list as it stands after the delete.
    const auto& owned = Application().Components();
    EXPECT_NE(std::find(owned.begin(), owned.end(), device), owned.end());
    delete device;
    EXPECT_EQ(std::find(owned.begin(), owned.end(), device), owned.end());

    // Menu items are owned by their parent item and go with it.
    auto* head = new TMenuItem(&menus.first);
    menus.first.Add(head);
    // Given an owner but not added to Items: ownership alone is enough for head to free it.
    new TMenuItem(head);
    delete head;
    EXPECT_TRUE(menus.first.Items().empty());
}

}  // namespace
