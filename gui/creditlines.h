#pragma once
// The credits of the about box, top to bottom, as Windows-1250 bytes. A line that is exactly one
// blank is a spacer: it only adds a little height. Lines 2, 3 and 13 name a made-up author.
#include <array>
#include <string_view>

inline constexpr std::array<std::string_view, 20> CreditLines = {
    "Autor:",
    "Petar Primerovi\xE6"
    ", Primer Softver",
    "autor@example.org     www.example.org",
    " ",
    "Kako se program dora\xF0"
    "uje i dopunjuje, molim Vas da me",
    "za bilo kakvu gre\x9A"
    "ku ili sugestiju obavestite.",
    " ",
    "",
    "",
    " ",
    "Program slu\x9E"
    "i za kreiranje Va\x9A"
    "e KVIZOMAT baze pitanja.",
    "Ako \x9E"
    "elite da se Va\x9A"
    "a pitanja na\xF0"
    "u u KVIZOMAT bazi, po\x9A"
    "aljite",
    "datoteku PITANJA_USER.DAT na adresu autor@example.org",
    " ",
    "Ukoliko Va\x9A"
    "a pitanja nisu trivijalna, bi\xE6"
    "e uneta u bazu KVIZOMATA.",
    "Autor zadr\x9E"
    "ava pravo da tekst pitanja izmeni, bez",
    "prethodne najave.",
    " ",
    "Podr\x9E"
    "ite i Vi popunjavanje baze!",
    "Potreban broj pitanja <=> NEOGRANI\xC8"
    "EN",
};
