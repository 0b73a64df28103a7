#pragma once
// The category names the program offers: the items of the in-place category picker, in the order
// it lists them, the empty name first. The checker reports a category that is none of them. The
// names are bytes in Windows-1250, as the store holds texts ("Knji\x9Eevnost" is "Književnost").
#include <array>
#include <string_view>

inline constexpr std::array<std::string_view, 10> CategoryNames = {
    "",
    "Film",
    "Muzika",
    "Istorija",
    "Geografija",
    "Biologija",
    "Knji\x9E"
    "evnost",
    "Sport",
    "Kultura (O. Obrazovanje)",
    "Ostalo",
};

// The name is one of the picker's items, byte for byte (case counts).
constexpr bool isCategoryName(std::string_view name) {
    for (std::string_view n : CategoryNames)
        if (n == name)
            return true;
    return false;
}
