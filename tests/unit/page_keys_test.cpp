// The browser page's keys: what each name KeyboardEvent.key gives, with the modifiers held, types on
// the PC, as the window's keys do.
#include "host/web/page_keys.h"

#include <gtest/gtest.h>

#include "bios/key_codes.h"

namespace {

using host::KeyAction;
using Kind = host::KeyAction::Kind;
namespace modifier = host::page::modifier;

TEST(PageKeys, NamesAndCharactersTypeThePcsKeys) {
    struct Case {
        const char* key;
        unsigned modifiers;
        KeyAction action;
    } cases[] = {
        {"Enter", 0, host::pushKey(bios::key::enter)},
        {"Escape", 0, host::pushKey(bios::key::escape)},
        {"Backspace", 0, host::pushKey(bios::key::backspace)},
        {"Tab", 0, host::pushKey(bios::key::tab)},
        {"Tab", modifier::shift, host::pushKey(bios::key::shiftTab)},
        {"ArrowUp", 0, host::pushKey(bios::key::up)},
        {"PageDown", 0, host::pushKey(bios::key::pageDown)},
        {"Delete", 0, host::pushKey(bios::key::del)},
        {"F1", 0, host::pushKey(bios::key::function(1))},
        {"F10", 0, host::pushKey(bios::key::function(10))},
        {"F11", 0, {}}, // the PC's keyboard has none
        {"F0", 0, {}},
        {"Fx", 0, {}},
        {"a", 0, host::pushKey(bios::key::forCharacter('a'))},
        {"A", modifier::shift, host::pushKey(bios::key::forCharacter('A'))},
        {" ", 0, host::pushKey(bios::key::forCharacter(' '))},
        {"\xC3\xA9", 0, host::pushKey(bios::key::forCharacter(0x82))}, // é, code page 437's 82h
        {"\xE2\x82\xAC", 0, {}},                                       // €: the PC has no such key
        {"\xC3", 0, {}},                                               // cut-off UTF-8
        {"x", modifier::ctrl, host::controlKey('x')},
        {"X", modifier::ctrl | modifier::shift, host::controlKey('x')},
        {"c", modifier::ctrl, {Kind::ctrlBreak, 0}}, // Ctrl-C is the PC's Ctrl-Break
        {"Cancel", modifier::ctrl, {Kind::ctrlBreak, 0}},
        {"Pause", modifier::ctrl, {Kind::ctrlBreak, 0}},
        {"Pause", 0, {}},
        {"@", modifier::ctrl | modifier::alt, host::pushKey(bios::key::forCharacter('@'))}, // AltGr
        {"1", modifier::ctrl, {}},
        {"Enter", modifier::alt, {Kind::toggleFullScreen, 0}},
        {"a", modifier::meta, {}}, // the desktop's shortcuts
        {"Shift", modifier::shift, {}},
        {"Dead", 0, {}},
        {"", 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::page::actionForKey(c.key, c.modifiers), c.action) << c.key << " " << c.modifiers;
}

} // namespace
