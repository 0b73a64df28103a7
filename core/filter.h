#pragma once
// The filter's rule: a question passes when it begins with the filter text, the 26 letters a-z and
// A-Z folded together. Every other byte, the letters of Windows-1250 included, must match exactly.
// Inline, so that a pass over a level keeps several records' first bytes on their way from memory
// at once. The checker folds questions the same way when it looks for the same question twice.
#include <string_view>

inline unsigned char foldFilterByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

inline bool passesFilter(std::string_view question, std::string_view filter) {
    if (filter.size() > question.size())
        return false;
    for (size_t i = 0; i < filter.size(); ++i)
        if (foldFilterByte(static_cast<unsigned char>(question[i])) !=
            foldFilterByte(static_cast<unsigned char>(filter[i])))
            return false;
    return true;
}
