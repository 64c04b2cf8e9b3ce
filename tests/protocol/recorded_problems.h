#pragma once
// The problems of a test request, read back as (code, locator) pairs.

#include <string>
#include <utility>
#include <vector>

#include "host/com/com.h"
#include "server/problems.h"

struct RecordedProblems : Problems {
    using Entries = std::vector<std::pair<std::u16string, std::u16string>>;
    Entries Read() const {
        Entries entries;
        LONG count = 0;
        Codes()->get_Count(&count);
        for (LONG i = 0; i < count; ++i) {
            BSTR code = nullptr;
            BSTR locator = nullptr;
            Codes()->get_Element(i, &code);
            Locators()->get_Element(i, &locator);
            entries.emplace_back(std::u16string(BstrView(code)), std::u16string(BstrView(locator)));
            SysFreeString(code);
            SysFreeString(locator);
        }
        return entries;
    }
};
