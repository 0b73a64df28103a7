#pragma once
// Serbian number agreement: the form of a noun that goes with a count. 1, 21, 101 take the
// singular (1 pitanje, 21 bajt); 2-4, 22-24 the paucal (2 pitanja, 3 bajta); 0, 5-20 and the rest
// the plural (5 pitanja, 11 bajtova, 12 redova).
#include <string>

inline const char* agreeing(long long n, const char* one, const char* few, const char* many) {
    const long long last = (n < 0 ? -n : n) % 100;
    if (last >= 11 && last <= 14)
        return many;
    if (last % 10 == 1)
        return one;
    if (last % 10 >= 2 && last % 10 <= 4)
        return few;
    return many;
}

// The count and its noun: "1 pitanje", "4 bajta", "12 redova".
inline std::string counted(long long n, const char* one, const char* few, const char* many) {
    return std::to_string(n) + ' ' + agreeing(n, one, few, many);
}
